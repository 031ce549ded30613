/*
 * Implements BIP 32 extended public keys on libsecp256k1. It covers validating points, reading and
 * writing the 78-byte serialisation, fingerprints, unhardened child derivation and the text form
 * of child numbers. All curve work shares one context that secp_context creates on first use.
 * derive_child accepts a parent from parse_ext_pubkey_bytes or from an earlier derivation, and the
 * child's depth and parent fingerprint link it back to that parent.
 */
#include "bitcoin/bip32.h"

#include <cstring>

#include "bitcoin/base58.h"
#include "bitcoin/secp.h"
#include <secp256k1_extrakeys.h>

namespace pelto::bitcoin {

const secp256k1_context* secp_context() {
  // A function-local static is initialised once, even with several threads, and the context is
  // kept for the life of the program.
  static const secp256k1_context* ctx = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
  return ctx;
}

namespace {

uint32_t read_be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

void write_be32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

}  // namespace

bool is_valid_pubkey(ByteView key) {
  // Whatever the library would parse, only prefix 2 or 3 passes for 33 bytes and only prefix 4 for
  // 65 bytes.
  if (key.size() == 33 && key[0] != 2 && key[0] != 3) return false;
  if (key.size() == 65 && key[0] != 4) return false;
  if (key.size() != 33 && key.size() != 65) return false;
  secp256k1_pubkey pk;
  return secp256k1_ec_pubkey_parse(secp_context(), &pk, key.data(), key.size()) == 1;
}

bool is_valid_xonly(ByteView key) {
  if (key.size() != 32) return false;
  secp256k1_xonly_pubkey pk;
  return secp256k1_xonly_pubkey_parse(secp_context(), &pk, key.data()) == 1;
}

// Layout: version (4 bytes, big-endian), depth (1), parent fingerprint (4), child number (4,
// big-endian), chain code (32), key (33).
Result<ExtPubKey> parse_ext_pubkey_bytes(ByteView p) {
  if (p.size() != 78) return fail("an extended key is 78 bytes long");
  ExtPubKey k;
  k.version = read_be32(p.data());
  k.depth = p[4];
  std::memcpy(k.parent_fingerprint.data(), p.data() + 5, 4);
  k.child_number = read_be32(p.data() + 9);
  std::memcpy(k.chain_code.data(), p.data() + 13, 32);
  std::memcpy(k.key.data(), p.data() + 45, 33);
  // A private extended key stores a zero byte before its 32-byte secret in this slot.
  if (k.key[0] == 0) return fail("the key holds private key material");
  if (!is_valid_pubkey(k.key)) return fail("the public key is not a valid point");
  if (k.depth == 0 && (k.child_number != 0 || k.parent_fingerprint != Fingerprint{}))
    return fail("a master key cannot have a parent or a child number");
  return k;
}

std::array<uint8_t, 78> serialize_ext_pubkey(const ExtPubKey& k) {
  std::array<uint8_t, 78> out;
  write_be32(out.data(), k.version);
  out[4] = k.depth;
  std::memcpy(out.data() + 5, k.parent_fingerprint.data(), 4);
  write_be32(out.data() + 9, k.child_number);
  std::memcpy(out.data() + 13, k.chain_code.data(), 32);
  std::memcpy(out.data() + 45, k.key.data(), 33);
  return out;
}

std::string encode_ext_pubkey(const ExtPubKey& key) { return base58check_encode(serialize_ext_pubkey(key)); }

Fingerprint key_fingerprint(const PubKey& key) {
  Hash160 h = hash160(key);
  return {h[0], h[1], h[2], h[3]};
}

Result<ExtPubKey> derive_child(const ExtPubKey& parent, uint32_t index) {
  if (index & kHardened) return fail("hardened child step in bip32 path");
  // The child's depth is stored in one byte, so a parent at depth 255 can have no child.
  if (parent.depth == 255) return fail("derivation is deeper than 255 steps");
  uint8_t data[37];
  std::memcpy(data, parent.key.data(), 33);
  write_be32(data + 33, index);
  // The 33-byte parent key followed by the big-endian index is hashed with the chain code as the
  // HMAC key. The left 32 bytes are the tweak and the right 32 bytes become the child's chain
  // code.
  auto I = hmac_sha512(parent.chain_code, ByteView(data, 37));
  const secp256k1_context* ctx = secp_context();
  secp256k1_pubkey pk;
  if (!secp256k1_ec_pubkey_parse(ctx, &pk, parent.key.data(), 33)) return fail("the public key is not a valid point");
  // Child = parent + IL*G. The fixed-base multiplication of pubkey_create plus one point addition is
  // quicker than tweak_add's general multiplication. A tweak at or above the curve order, or a child at
  // infinity, makes the index unusable (BIP 32); a zero tweak (which create refuses) keeps the parent point.
  secp256k1_pubkey tweak_point;
  if (secp256k1_ec_pubkey_create(ctx, &tweak_point, I.data())) {
    const secp256k1_pubkey* points[2] = {&pk, &tweak_point};
    secp256k1_pubkey sum;  // combine clears its output first, so it must not alias an input
    if (!secp256k1_ec_pubkey_combine(ctx, &sum, points, 2)) return fail("this child index gives no valid key");
    pk = sum;
  } else if (!secp256k1_ec_pubkey_tweak_add(ctx, &pk, I.data())) {
    return fail("this child index gives no valid key");
  }
  ExtPubKey child;
  child.version = parent.version;
  child.depth = static_cast<uint8_t>(parent.depth + 1);
  child.parent_fingerprint = key_fingerprint(parent.key);
  child.child_number = index;
  std::memcpy(child.chain_code.data(), I.data() + 32, 32);
  size_t len = 33;
  secp256k1_ec_pubkey_serialize(ctx, child.key.data(), &len, &pk, SECP256K1_EC_COMPRESSED);
  return child;
}

Result<uint32_t> parse_child_number(std::string_view step) {
  bool hardened = false;
  if (!step.empty() && (step.back() == '\'' || step.back() == 'h')) {
    hardened = true;
    step.remove_suffix(1);
  }
  if (step.empty()) return fail("a path step is empty");
  uint64_t v = 0;
  for (char c : step) {
    if (c < '0' || c > '9') return fail("a path step is not a number");
    v = v * 10 + uint64_t(c - '0');
    // Checked after every digit, so v stops below 2^31 and cannot overflow; leading zeros are
    // accepted. Example: "2147483647h" gives 0xFFFFFFFF, while "2147483648" fails.
    if (v >= kHardened) return fail("a path step is 2^31 or larger");
  }
  return static_cast<uint32_t>(v) | (hardened ? kHardened : 0);
}

}  // namespace pelto::bitcoin
