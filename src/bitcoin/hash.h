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
// A message of at most kOneBlockMessage bytes already padded into its one block, as the sixteen big-endian
// words SHA-256 reads it in: a caller that makes many short messages out of numbers writes them here
// directly. The digest comes back as the eight words of the hash state, first word first.
using Sha256Block = std::array<uint32_t, 16>;
using Sha256Words = std::array<uint32_t, 8>;
// Pads the message in the block's first `bytes` bytes (at most kOneBlockMessage) as SHA-256 does: a 1 bit,
// zeros, and the message's length in bits; whatever stood after the message is overwritten.
inline void pad_one_block(Sha256Block& block, size_t bytes) {
  const size_t word = bytes / 4, shift = 24 - 8 * (bytes % 4);
  // The message's bytes of its last word kept, the 1 bit after them.
  const uint32_t kept = bytes % 4 == 0 ? 0 : block[word] & ~((uint32_t{1} << (shift + 8)) - 1);
  block[word] = kept | uint32_t{0x80} << shift;
  for (size_t i = word + 1; i < 15; ++i) block[i] = 0;
  block[15] = static_cast<uint32_t>(bytes * 8);
}
// SHA-256 of each block, into out[i], with the processor's SHA instructions where it has them.
void sha256_of_blocks(std::span<const Sha256Block> blocks, Sha256Words* out);
// The same without them, as on a processor that lacks them.
void sha256_of_blocks_portably(std::span<const Sha256Block> blocks, Sha256Words* out);
// Whether this processor has the SHA instructions that sha256_of_blocks uses.
bool has_sha_instructions();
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
