// Block headers as a light client checks them: the header's own proof of work against the target its
// compact bits state, a difficulty floor per network and height, and merkle branches that tie a
// transaction to the header's merkle root.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bitcoin/hash.h"
#include "bitcoin/network.h"
#include "util/result.h"

namespace pelto::bitcoin {

struct BlockHeader {
  Hash256 hash{};         // double SHA-256 of the 80 bytes, internal byte order
  Hash256 merkle_root{};  // internal byte order
  uint32_t bits = 0;
  int64_t time = 0;       // Unix time
};

// The fields of an 80-byte header; any other size is refused.
Result<BlockHeader> parse_block_header(ByteView raw);

// The 256-bit target that compact `bits` state, big-endian; none for a negative (sign bit with a
// non-zero mantissa), zero or overflowing encoding.
std::optional<Hash256> compact_target(uint32_t bits);

// Fails with a description when the header's bits do not decode, are easier than the network's floor
// at `height`, or its hash does not meet the target they state (checked in that order).
Status check_header_work(const BlockHeader& header, Network network, uint32_t height);

// The merkle root that `txid` (internal byte order) at `position` reaches through `branch` (sibling hashes
// from the leaf up, internal byte order). Fails when `position` lies outside the branch's range.
Result<Hash256> merkle_root_from_branch(const Hash256& txid, const std::vector<Hash256>& branch, uint64_t position);

// A server's proof that a transaction is in a block: the block's height, the merkle branch and the
// transaction's position in the block.
struct MerkleProof {
  uint64_t block_height = 0;
  std::vector<Hash256> branch;
  uint64_t position = 0;
};

// Fails with the reason when `proof` does not put the transaction with `txid` (internal byte order), whose
// serialisation without witness data is `stripped_size` bytes, into the block of `header` at `height`. A
// 64-byte transaction is refused: it could pose as an inner node of the tree.
Status check_merkle_proof(const Hash256& txid, size_t stripped_size, const MerkleProof& proof,
                          const BlockHeader& header, uint32_t height);

// A hash in the usual reversed hexadecimal form (as txids and block hashes are written) and back.
std::string reversed_hex(const Hash256& hash);
bool from_reversed_hex(std::string_view text, Hash256& out);

}  // namespace pelto::bitcoin
