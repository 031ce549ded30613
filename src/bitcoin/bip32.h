// BIP 32 extended public keys: parsing, writing and public (unhardened) child derivation.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "bitcoin/hash.h"
#include "util/result.h"

namespace pelto::bitcoin {

inline constexpr uint32_t kHardened = 0x80000000u;
using PubKey = std::array<uint8_t, 33>;  // compressed SEC1 point
using Fingerprint = std::array<uint8_t, 4>;

// Version bytes of plain extended keys.
inline constexpr uint32_t kXpubVersion = 0x0488B21E;
inline constexpr uint32_t kTpubVersion = 0x043587CF;
inline constexpr uint32_t kXprvVersion = 0x0488ADE4;
inline constexpr uint32_t kTprvVersion = 0x04358394;

struct ExtPubKey {
  uint32_t version = kXpubVersion;
  uint8_t depth = 0;
  Fingerprint parent_fingerprint{};
  uint32_t child_number = 0;
  std::array<uint8_t, 32> chain_code{};
  PubKey key{};
};

// The 78-byte serialisation of a key, any version. Checks the length, the point, and that a depth-0 key
// has neither a parent fingerprint nor a child number; the version is the caller's to check.
Result<ExtPubKey> parse_ext_pubkey_bytes(ByteView payload);
std::array<uint8_t, 78> serialize_ext_pubkey(const ExtPubKey& key);
// The Base58Check text of the key.
std::string encode_ext_pubkey(const ExtPubKey& key);

// CKDpub: the child at an unhardened index. Fails for a hardened index, at depth 255, or (with
// negligible chance) when the tweak is out of range.
Result<ExtPubKey> derive_child(const ExtPubKey& parent, uint32_t index);

// First 4 bytes of HASH160 of the compressed key: the fingerprint BIP 32 gives a key.
Fingerprint key_fingerprint(const PubKey& key);

// One BIP 32 child number: a decimal index below 2^31, hardened when it ends in "'" or "h". The message on
// failure describes the step without repeating it.
Result<uint32_t> parse_child_number(std::string_view step);

// True when the bytes are a valid compressed (33) or uncompressed (65) public key.
bool is_valid_pubkey(ByteView key);
// True when the 32 bytes are the x coordinate of a point on the curve.
bool is_valid_xonly(ByteView key);

}  // namespace pelto::bitcoin
