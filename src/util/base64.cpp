/*
 * Encodes bytes three at a time into four alphabet symbols. Decoding feeds six bits per symbol
 * into an accumulator and emits a byte whenever eight bits are ready. The decoder strips padding
 * first, then rejects impossible lengths, foreign characters, stray low bits and a wrong number of
 * '='.
 */
#include "util/base64.h"

#include <array>

namespace pelto {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int symbol_value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::string describe_char(unsigned char c) {
  // Printable ASCII is quoted as is; any other byte is shown as two hex digits, so 0x0a becomes
  // "byte 0x0a".
  if (c >= 0x21 && c < 0x7f) return std::string("'") + static_cast<char>(c) + "'";
  static constexpr char kHex[] = "0123456789abcdef";
  return std::string("byte 0x") + kHex[c >> 4] + kHex[c & 15];
}

}  // namespace

std::string base64_encode(std::span<const uint8_t> bytes, Base64Padding padding) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t n = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  // One leftover byte yields two symbols and "=="; two leftover bytes yield three symbols and "=".
  size_t rest = bytes.size() - i;
  if (rest > 0) {
    uint32_t n = uint32_t{bytes[i]} << 16;
    if (rest == 2) n |= uint32_t{bytes[i + 1]} << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    if (rest == 2) out += kAlphabet[(n >> 6) & 63];
    if (padding == Base64Padding::Required) out.append(3 - rest, '=');
  }
  return out;
}

Result<std::vector<uint8_t>> base64_decode(std::string_view text, Base64Padding padding) {
  size_t body = text.size();
  if (padding == Base64Padding::Required) {
    if (text.size() % 4 != 0) return fail("invalid length " + std::to_string(text.size()));
    while (body > 0 && text.size() - body < 2 && text[body - 1] == '=') --body;
  }
  // A lone symbol in the last group holds six bits, less than a byte; with Required, at most two
  // '=' are stripped above.
  if (body % 4 == 1) return fail("invalid length " + std::to_string(text.size()));
  std::vector<uint8_t> out;
  out.reserve(body / 4 * 3 + 2);
  uint32_t acc = 0;
  int bits = 0;
  for (size_t i = 0; i < body; ++i) {
    int v = symbol_value(static_cast<unsigned char>(text[i]));
    if (v < 0) {
      return fail("invalid character " + describe_char(static_cast<unsigned char>(text[i])) + " at offset " +
                  std::to_string(i));
    }
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>(acc >> bits));
      // Keeps only the bits not yet emitted, so acc is zero after each full group of four symbols.
      acc &= (1u << bits) - 1;
    }
  }
  // "QQ==" passes, but "QR==" leaves 1 in the four unused bits of R and fails.
  if (acc != 0) return fail("invalid last character at offset " + std::to_string(body - 1) + " (non-zero unused bits)");
  // Two symbols in the last group need "==" and three need "="; an '=' left in the body has
  // already failed as a foreign character.
  if (padding == Base64Padding::Required && body % 4 != 0 && text.size() - body != 4 - body % 4) {
    return fail("invalid padding");
  }
  return out;
}

}  // namespace pelto
