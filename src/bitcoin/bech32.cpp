/*
 * Implements the Bech32 and Bech32m checksum over 5-bit values, and builds segwit address encoding
 * and decoding on it. Both directions feed polymod the expanded human-readable part followed by
 * the data values. Encoding appends six zero values and turns the remainder, XORed with the
 * variant's constant, into six checksum characters. Decoding accepts a string when the remainder
 * equals either constant, and the remainder that matches picks the variant. Segwit programs move
 * between 8-bit bytes and 5-bit values through convert_bits, with the witness version as the first
 * 5-bit value.
 */
#include "bitcoin/bech32.h"

namespace pelto::bitcoin {
namespace {

constexpr char kCharset[] = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";
constexpr uint32_t kBech32Const = 1;
constexpr uint32_t kBech32mConst = 0x2bc830a3;

uint32_t polymod(const std::vector<uint8_t>& values) {
  static constexpr uint32_t kGen[5] = {0x3b6a57b2, 0x26508e6d, 0x1ea119fa, 0x3d4233dd, 0x2a1462b3};
  uint32_t chk = 1;
  for (uint8_t v : values) {
    uint32_t top = chk >> 25;
    // Shifts the 30-bit state left by one 5-bit value; the five bits pushed out at the top select
    // which generator values are XORed in.
    chk = (chk & 0x1ffffff) << 5 ^ v;
    for (int i = 0; i < 5; ++i)
      if ((top >> i) & 1) chk ^= kGen[i];
  }
  return chk;
}

// Example: "bc" expands to {3, 3, 0, 2, 3}, that is the high three bits of each character, a zero,
// then the low five bits of each.
std::vector<uint8_t> hrp_expand(std::string_view hrp) {
  std::vector<uint8_t> out;
  out.reserve(hrp.size() * 2 + 1);
  for (char c : hrp) out.push_back(static_cast<uint8_t>(c) >> 5);
  out.push_back(0);
  for (char c : hrp) out.push_back(static_cast<uint8_t>(c) & 31);
  return out;
}

int charset_value(char c) {
  for (int i = 0; i < 32; ++i)
    if (kCharset[i] == c) return i;
  return -1;
}

// Regroups bits; with pad false the leftover must be fewer than `from` bits and all zero.
bool convert_bits(const uint8_t* in, size_t n, int from, int to, bool pad, std::vector<uint8_t>& out) {
  uint32_t acc = 0;
  int bits = 0;
  const uint32_t maxv = (1u << to) - 1;
  for (size_t i = 0; i < n; ++i) {
    if (in[i] >> from) return false;
    acc = (acc << from) | in[i];
    bits += from;
    while (bits >= to) {
      bits -= to;
      out.push_back(static_cast<uint8_t>((acc >> bits) & maxv));
    }
  }
  if (pad) {
    if (bits) out.push_back(static_cast<uint8_t>((acc << (to - bits)) & maxv));
  } else if (bits >= from || ((acc << (to - bits)) & maxv)) {
    return false;
  }
  return true;
}

}  // namespace

std::string bech32_encode(Bech32Variant variant, std::string_view hrp, const std::vector<uint8_t>& values) {
  std::vector<uint8_t> enc = hrp_expand(hrp);
  enc.insert(enc.end(), values.begin(), values.end());
  // Six zero values hold the checksum's place so that the remainder can be turned into it.
  enc.insert(enc.end(), 6, 0);
  uint32_t mod = polymod(enc) ^ (variant == Bech32Variant::Bech32 ? kBech32Const : kBech32mConst);
  std::string out(hrp);
  out.push_back('1');
  for (uint8_t v : values) out.push_back(kCharset[v]);
  // Checksum characters come from the remainder 5 bits at a time, most significant first.
  for (int i = 0; i < 6; ++i) out.push_back(kCharset[(mod >> (5 * (5 - i))) & 31]);
  return out;
}

Result<Bech32Data> bech32_decode(std::string_view text) {
  if (text.size() > 90) return fail("bech32 string is too long");
  bool lower = false, upper = false;
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (u < 33 || u > 126) return fail("invalid bech32 character");
    if (c >= 'a' && c <= 'z') lower = true;
    if (c >= 'A' && c <= 'Z') upper = true;
  }
  if (lower && upper) return fail("bech32 string mixes upper and lower case");
  // The last '1' is the separator, since the human-readable part may itself contain '1' and the
  // data charset has no '1'.
  size_t sep = text.rfind('1');
  if (sep == std::string_view::npos || sep == 0) return fail("bech32 string has no human-readable part");
  // At least six characters must follow the separator to hold the checksum.
  if (sep + 7 > text.size()) return fail("bech32 checksum is too short");
  Bech32Data out;
  for (size_t i = 0; i < sep; ++i) {
    char c = text[i];
    out.hrp.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  std::vector<uint8_t> values;
  for (size_t i = sep + 1; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    int v = charset_value(c);
    if (v < 0) return fail("invalid bech32 data character");
    values.push_back(static_cast<uint8_t>(v));
  }
  // The checksum is checked over the lower-case forms, so an all upper-case string decodes exactly
  // like its lower-case form.
  std::vector<uint8_t> check = hrp_expand(out.hrp);
  check.insert(check.end(), values.begin(), values.end());
  uint32_t mod = polymod(check);
  if (mod == kBech32Const) {
    out.variant = Bech32Variant::Bech32;
  } else if (mod == kBech32mConst) {
    out.variant = Bech32Variant::Bech32m;
  } else {
    return fail("bech32 checksum mismatch");
  }
  // Drops the six checksum values; the length check above guarantees at least six exist.
  out.data.assign(values.begin(), values.end() - 6);
  return out;
}

Result<WitnessProgram> decode_segwit_address(std::string_view text) {
  Bech32Data d = PELTO_TRY(bech32_decode(text));
  if (d.data.empty()) return fail("segwit address has no witness version");
  WitnessProgram wp;
  wp.hrp = d.hrp;
  wp.version = d.data[0];
  // The first value is a 5-bit number from 0 to 31, and only 0 to 16 are witness versions.
  if (wp.version > 16) return fail("invalid witness version");
  if (!convert_bits(d.data.data() + 1, d.data.size() - 1, 5, 8, false, wp.program))
    return fail("invalid padding in witness program");
  if (wp.program.size() < 2 || wp.program.size() > 40) return fail("invalid witness program length");
  if (wp.version == 0 && wp.program.size() != 20 && wp.program.size() != 32)
    return fail("invalid witness program length for witness version 0");
  Bech32Variant want = wp.version == 0 ? Bech32Variant::Bech32 : Bech32Variant::Bech32m;
  if (d.variant != want)
    return fail(wp.version == 0 ? "witness version 0 must use bech32" : "witness version 1 and above must use bech32m");
  return wp;
}

Result<std::string> encode_segwit_address(std::string_view hrp, int version, ByteView program) {
  if (version < 0 || version > 16) return fail("invalid witness version");
  if (program.size() < 2 || program.size() > 40 || (version == 0 && program.size() != 20 && program.size() != 32))
    return fail("invalid witness program length");
  std::vector<uint8_t> values{static_cast<uint8_t>(version)};
  // With padding and byte input no value is too wide and leftover bits are padded, so the
  // conversion cannot fail and its result is not checked.
  convert_bits(program.data(), program.size(), 8, 5, true, values);
  return bech32_encode(version == 0 ? Bech32Variant::Bech32 : Bech32Variant::Bech32m, hrp, values);
}

}  // namespace pelto::bitcoin
