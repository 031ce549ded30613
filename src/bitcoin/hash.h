// The hash functions of Bitcoin: SHA-256, double SHA-256, HASH160, BIP 340 tagged hashes, HMAC-SHA512.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace pelto::bitcoin {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;
using Hash256 = std::array<uint8_t, 32>;
using Hash160 = std::array<uint8_t, 20>;

Hash256 sha256(ByteView data);
// SHA-256 of a message of at most kOneBlockMessage bytes: one compression, with the processor's SHA instructions
// where it has them. A seed phrase's checksum is tested at every word of a long row of list words, and the
// library's digest calls cost more than the hashing itself there.
inline constexpr size_t kOneBlockMessage = 55;
Hash256 sha256_one_block(ByteView data);
// The same for each message, into out[i]: several at once run nearly as fast as one.
void sha256_one_block(std::span<const ByteView> messages, Hash256* out);
// SHA-256 of SHA-256: Base58Check checksums.
Hash256 sha256d(ByteView data);
// RIPEMD-160 of SHA-256: key and script hashes of addresses.
Hash160 hash160(ByteView data);
// SHA-256(SHA-256(tag) || SHA-256(tag) || data), as BIP 340 defines it.
Hash256 tagged_hash(std::string_view tag, ByteView data);
std::array<uint8_t, 64> hmac_sha512(ByteView key, ByteView data);

// Lower-case hexadecimal text of the bytes.
std::string to_hex(ByteView data);
// The bytes of an even-length hexadecimal text (either case); false on any other character.
bool from_hex(std::string_view text, Bytes& out);

}  // namespace pelto::bitcoin
