/*
 * Builds Bitcoin scripts byte by byte: data and number pushes, the standard output scripts,
 * multisig and tapscript multi_a bodies, compact sizes, and the BIP 341 leaf, branch and tweak
 * hashes. Every script builder relies on push_data and push_number. The segwit and taproot
 * wrappers all go through witness_program_script. taproot_tweak works on the process's shared
 * libsecp256k1 context and needs no other setup.
 */
#include "bitcoin/script.h"

#include <algorithm>
#include <cstring>

#include <secp256k1_extrakeys.h>

#include "bitcoin/secp.h"

namespace pelto::bitcoin {
namespace {

constexpr uint8_t OP_0 = 0x00, OP_PUSHDATA1 = 0x4c, OP_PUSHDATA2 = 0x4d, OP_1 = 0x51, OP_DUP = 0x76,
                  OP_EQUAL = 0x87, OP_EQUALVERIFY = 0x88, OP_HASH160 = 0xa9, OP_CHECKSIG = 0xac,
                  OP_CHECKMULTISIG = 0xae, OP_CHECKSIGADD = 0xba, OP_NUMEQUAL = 0x9c;

// Picks the push form by length: under 76 bytes a single length byte (a 20-byte hash gives 0x14
// and the bytes), up to 255 OP_PUSHDATA1 and one length byte, otherwise OP_PUSHDATA2 with a
// two-byte little-endian length.
void push_data(Bytes& s, ByteView data) {
  if (data.size() < OP_PUSHDATA1) {
    s.push_back(static_cast<uint8_t>(data.size()));
  } else if (data.size() <= 0xff) {
    s.push_back(OP_PUSHDATA1);
    s.push_back(static_cast<uint8_t>(data.size()));
  } else {
    s.push_back(OP_PUSHDATA2);
    s.push_back(static_cast<uint8_t>(data.size() & 0xff));
    s.push_back(static_cast<uint8_t>(data.size() >> 8));
  }
  s.insert(s.end(), data.begin(), data.end());
}

// A number as the shortest push: OP_0, OP_1..OP_16, or a minimal little-endian script number.
void push_number(Bytes& s, uint32_t n) {
  if (n == 0) {
    s.push_back(OP_0);
    return;
  }
  if (n <= 16) {
    s.push_back(static_cast<uint8_t>(OP_1 + n - 1));
    return;
  }
  Bytes num;
  // Collects n's bytes least significant first, so 300 gives 2c 01.
  for (uint32_t v = n; v; v >>= 8) num.push_back(static_cast<uint8_t>(v & 0xff));
  // A top bit set would read as a negative script number, so a zero byte is appended. For example,
  // 128 becomes 80 00 and is pushed as 02 80 00.
  if (num.back() & 0x80) num.push_back(0);
  push_data(s, num);
}

}  // namespace

Bytes witness_program_script(int version, ByteView program) {
  Bytes s;
  // Versions 1 to 16 map onto OP_1..OP_16, so version 1 (taproot) starts the script with 0x51.
  s.push_back(version == 0 ? OP_0 : static_cast<uint8_t>(OP_1 + version - 1));
  push_data(s, program);
  return s;
}

Bytes p2pkh_script(const Hash160& h) {
  Bytes s{OP_DUP, OP_HASH160};
  push_data(s, h);
  s.push_back(OP_EQUALVERIFY);
  s.push_back(OP_CHECKSIG);
  return s;
}

Bytes p2sh_script(const Hash160& h) {
  Bytes s{OP_HASH160};
  push_data(s, h);
  s.push_back(OP_EQUAL);
  return s;
}

Bytes p2wpkh_script(const Hash160& h) { return witness_program_script(0, h); }
Bytes p2wsh_script(const Hash256& h) { return witness_program_script(0, h); }
Bytes p2tr_script(const XOnlyKey& k) { return witness_program_script(1, k); }
Bytes p2sh_of(ByteView redeem_script) { return p2sh_script(hash160(redeem_script)); }
Bytes p2wsh_of(ByteView witness_script) { return p2wsh_script(sha256(witness_script)); }

Bytes pk_script(ByteView key) {
  Bytes s;
  push_data(s, key);
  s.push_back(OP_CHECKSIG);
  return s;
}

Bytes pkh_script(ByteView key) { return p2pkh_script(hash160(key)); }

Bytes multisig_script(uint32_t threshold, const std::vector<Bytes>& keys) {
  Bytes s;
  push_number(s, threshold);
  for (const Bytes& k : keys) push_data(s, k);
  push_number(s, static_cast<uint32_t>(keys.size()));
  s.push_back(OP_CHECKMULTISIG);
  return s;
}

Bytes multi_a_script(uint32_t threshold, const std::vector<XOnlyKey>& keys) {
  Bytes s;
  for (size_t i = 0; i < keys.size(); ++i) {
    push_data(s, keys[i]);
    // The first key starts the count with OP_CHECKSIG, and each later OP_CHECKSIGADD adds its
    // result to it. OP_NUMEQUAL then compares the total with the threshold.
    s.push_back(i == 0 ? OP_CHECKSIG : OP_CHECKSIGADD);
  }
  push_number(s, threshold);
  s.push_back(OP_NUMEQUAL);
  return s;
}

void append_compact_size(Bytes& out, uint64_t n) {
  auto little_endian = [&](int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
  };
  // Values under 0xfd take one byte. Larger ones take a marker and then 2, 4 or 8 little-endian
  // bytes, so 300 is written fd 2c 01.
  if (n < 0xfd) {
    out.push_back(static_cast<uint8_t>(n));
  } else if (n <= 0xffff) {
    out.push_back(0xfd);
    little_endian(2);
  } else if (n <= 0xffffffff) {
    out.push_back(0xfe);
    little_endian(4);
  } else {
    out.push_back(0xff);
    little_endian(8);
  }
}

Hash256 tap_leaf_hash(ByteView script, uint8_t leaf_version) {
  // The hashed data is the leaf version byte, then the script's length as a compact size, then the
  // script.
  Bytes data{leaf_version};
  append_compact_size(data, script.size());
  data.insert(data.end(), script.begin(), script.end());
  return tagged_hash("TapLeaf", data);
}

Hash256 tap_branch_hash(const Hash256& a, const Hash256& b) {
  uint8_t data[64];
  // Ordering the children makes the result independent of argument order. When a equals b, b is
  // copied first, which gives the same bytes.
  const bool a_first = std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
  std::memcpy(data, (a_first ? a : b).data(), 32);
  std::memcpy(data + 32, (a_first ? b : a).data(), 32);
  return tagged_hash("TapBranch", ByteView(data, 64));
}

std::optional<TaprootOutput> taproot_tweak(const XOnlyKey& internal_key, const std::optional<Hash256>& merkle_root) {
  const secp256k1_context* ctx = secp_context();
  secp256k1_xonly_pubkey p;
  if (!secp256k1_xonly_pubkey_parse(ctx, &p, internal_key.data())) return std::nullopt;
  Bytes data(internal_key.begin(), internal_key.end());
  // With no merkle root only the internal key is hashed, which gives a key-path-only output.
  if (merkle_root) data.insert(data.end(), merkle_root->begin(), merkle_root->end());
  Hash256 tweak = tagged_hash("TapTweak", data);
  secp256k1_pubkey q;
  if (!secp256k1_xonly_pubkey_tweak_add(ctx, &q, &p, tweak.data())) return std::nullopt;
  secp256k1_xonly_pubkey qx;
  TaprootOutput out;
  // The tweaked point's y parity is lost when it returns to x-only form, so it is kept here for
  // control blocks.
  if (!secp256k1_xonly_pubkey_from_pubkey(ctx, &qx, &out.parity, &q)) return std::nullopt;
  secp256k1_xonly_pubkey_serialize(ctx, out.output_key.data(), &qx);
  return out;
}

XOnlyKey xonly_of(const PubKey& key) {
  XOnlyKey x;
  // Byte 0 is the compressed key's prefix byte. The next 32 bytes are the x coordinate.
  std::memcpy(x.data(), key.data() + 1, 32);
  return x;
}

}  // namespace pelto::bitcoin
