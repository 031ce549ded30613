/*
 * Checks block headers and merkle proofs for a light client. parse_block_header hashes the 80 raw
 * bytes and picks out the merkle root, time and bits. check_header_work decodes the bits with
 * compact_target and compares them with the network's floor from difficulty_floor, then compares
 * the header hash with the target. Both comparisons use 32-byte big-endian arrays, whose
 * lexicographic order is numeric order. check_merkle_proof climbs a branch with
 * merkle_root_from_branch and compares the result with the header's root.
 */
#include "bitcoin/block_header.h"

#include <algorithm>
#include <cstdio>

namespace pelto::bitcoin {
namespace {

uint32_t read_u32(const uint8_t* p) {
  // Header fields are little-endian.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

std::string bits_text(uint32_t bits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08x", bits);
  return buf;
}

// The header hash as a big-endian number, to compare with a target.
Hash256 hash_as_number(const Hash256& hash) {
  Hash256 n = hash;
  std::reverse(n.begin(), n.end());
  return n;
}

}  // namespace

Result<BlockHeader> parse_block_header(ByteView raw) {
  if (raw.size() != 80) return fail("block header of wrong size");
  BlockHeader h;
  h.hash = sha256d(raw);
  // Bytes 36 to 67 are the merkle root, 68 to 71 the time and 72 to 75 the bits. The other fields
  // enter only through the hash.
  std::copy(raw.begin() + 36, raw.begin() + 68, h.merkle_root.begin());
  h.time = static_cast<int64_t>(read_u32(raw.data() + 68));
  h.bits = read_u32(raw.data() + 72);
  return h;
}

std::optional<Hash256> compact_target(uint32_t bits) {
  const uint32_t exponent = bits >> 24;
  const uint32_t mantissa = bits & 0x007fffff;
  if (mantissa == 0) return std::nullopt;                // zero (or negative zero)
  if (bits & 0x00800000) return std::nullopt;            // negative
  if (exponent > 34 || (mantissa > 0xff && exponent > 33) || (mantissa > 0xffff && exponent > 32))
    return std::nullopt;                                 // beyond 256 bits
  Hash256 target{};
  // Byte k of the mantissa (0 the least significant) has significance exponent - 3 + k.
  for (int k = 0; k < 3; ++k) {
    const int significance = static_cast<int>(exponent) - 3 + k;
    const auto byte = static_cast<uint8_t>(mantissa >> (8 * k));
    // Mantissa bytes that would fall below the target's lowest byte are dropped, as a right shift
    // would drop them.
    if (significance < 0 || byte == 0) continue;
    if (significance > 31) return std::nullopt;
    // Example: bits 0x1d00ffff have exponent 29 and mantissa 0x00ffff. The two 0xff bytes have
    // significance 26 and 27 and land at indexes 5 and 4, and the zero top byte is skipped.
    target[static_cast<size_t>(31 - significance)] = byte;
  }
  // A mantissa whose remaining bytes were all shifted out leaves zero, which is refused as no
  // target.
  if (std::all_of(target.begin(), target.end(), [](uint8_t b) { return b == 0; })) return std::nullopt;
  return target;
}

Status check_header_work(const BlockHeader& header, Network network, uint32_t height) {
  const std::string where = "block header at height " + std::to_string(height);
  auto target = compact_target(header.bits);
  if (!target) return fail(where + " states invalid bits " + bits_text(header.bits));
  const uint32_t floor_bits = difficulty_floor(network, height);
  auto floor = compact_target(floor_bits);
  // std::array compares from index 0, which holds the most significant byte here, so > is a
  // numeric comparison.
  if (!floor || *target > *floor)
    return fail(where + " states bits " + bits_text(header.bits) + ", easier than this network allows there (" +
                bits_text(floor_bits) + ")");
  if (hash_as_number(header.hash) > *target) return fail(where + " does not meet its own proof-of-work target");
  return {};
}

Result<Hash256> merkle_root_from_branch(const Hash256& txid, const std::vector<Hash256>& branch, uint64_t position) {
  // The size test runs before the shift because shifting a 64-bit value by 64 is undefined. Any
  // position with bits beyond the branch's levels is refused; for example, position 8 with three
  // hashes fails.
  if (branch.size() > 64 || (branch.size() < 64 && position >> branch.size() != 0))
    return fail("merkle position outside the branch");
  Hash256 node = txid;
  uint8_t pair[64];
  for (size_t level = 0; level < branch.size(); ++level) {
    // Bit `level` of the position tells whether the node is a right child, in which case the
    // sibling goes first in the 64 hashed bytes. Example: position 5 (binary 101) with three
    // hashes puts the node right, then left, then right.
    const bool right = (position >> level) & 1;
    const Hash256& left_half = right ? branch[level] : node;
    const Hash256& right_half = right ? node : branch[level];
    std::copy(left_half.begin(), left_half.end(), pair);
    std::copy(right_half.begin(), right_half.end(), pair + 32);
    node = sha256d(ByteView(pair, sizeof pair));
  }
  return node;
}

Status check_merkle_proof(const Hash256& txid, size_t stripped_size, const MerkleProof& proof,
                          const BlockHeader& header, uint32_t height) {
  // 64 bytes is the size of two hashes.
  if (stripped_size == 64) return fail("a 64-byte transaction cannot be proven");
  if (proof.block_height != height) return fail("its proof names block " + std::to_string(proof.block_height));
  auto root = PELTO_TRY(merkle_root_from_branch(txid, proof.branch, proof.position));
  if (root != header.merkle_root) return fail("its proof does not lead to the block's merkle root");
  return {};
}

std::string reversed_hex(const Hash256& hash) { return to_hex(hash_as_number(hash)); }

bool from_reversed_hex(std::string_view text, Hash256& out) {
  Bytes raw;
  if (text.size() != 64 || !from_hex(text, raw)) return false;
  std::reverse_copy(raw.begin(), raw.end(), out.begin());
  return true;
}

}  // namespace pelto::bitcoin
