/*
 * Tests the block-header helpers. They decode compact difficulty bits into a 256-bit target and
 * check a header's bits against a minimum difficulty that depends on network and height. They also
 * fold a merkle branch into a root and check a transaction's proof against one header. Most cases
 * use synthetic 80-byte headers that are zero except for the bits field, so a check on them can
 * only fail for the reason under test.
 */
#include "bitcoin/block_header.h"

#include <gtest/gtest.h>

namespace pelto::bitcoin {
namespace {

// Hex decoding for fixtures. A bad string marks the test failed but still returns whatever `out`
// holds, so the test keeps running.
Bytes unhex(std::string_view text) {
  Bytes out;
  EXPECT_TRUE(from_hex(text, out));
  return out;
}

// A header that states `bits` and nothing else of note.
BlockHeader header_with_bits(uint32_t bits) {
  Bytes raw(80, 0);
  // Stores `bits` little-endian in bytes 72..75, the bits field of an 80-byte header; for example,
  // 0x1d00ffff becomes ff ff 00 1d.
  for (int i = 0; i < 4; ++i) raw[72 + i] = static_cast<uint8_t>(bits >> (8 * i));
  // Dereferences without a check, so it relies on an all-zero 80-byte header always parsing.
  return *parse_block_header(raw);
}

// The top byte of compact bits gives the target's length in bytes and the low three bytes give the
// mantissa. For 0x1d00ffff, the length 29 puts the mantissa 00ffff after three zero bytes of the
// 32. For 0x01123456, the length 1 keeps only 0x12. For 0x22000001, the length 34 still fits
// because the mantissa's two leading zero bytes fall off. For 0x23000001 or 0x21010000, the value
// reaches 2^256 and is refused.
TEST(BlockHeaders, CompactBitsDecodeAndRefuseSignZeroAndOverflow) {
  struct Case {
    uint32_t bits;
    const char* target;  // big-endian hexadecimal, or "" when refused
  } cases[] = {
      {0x1d00ffff, "00000000ffff0000000000000000000000000000000000000000000000000000"},
      {0x207fffff, "7fffff0000000000000000000000000000000000000000000000000000000000"},
      {0x170ffff0, "0000000000000000000ffff00000000000000000000000000000000000000000"},
      {0x01123456, "0000000000000000000000000000000000000000000000000000000000000012"},
      {0x22000001, "0100000000000000000000000000000000000000000000000000000000000000"},
      {0x2100ffff, "ffff000000000000000000000000000000000000000000000000000000000000"},
      {0x04923456, ""},  // sign bit with a mantissa: negative
      {0x01003456, ""},  // shifted out to zero
      {0x1d000000, ""},  // zero
      {0x23000001, ""},  // beyond 256 bits
      {0x22000100, ""},
      {0x21010000, ""},
      {0xff123456, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    auto target = compact_target(c.bits);
    if (*c.target == '\0') {
      EXPECT_FALSE(target);
    } else {
      ASSERT_TRUE(target);
      EXPECT_EQ(to_hex(*target), c.target);
    }
  }
}

TEST(BlockHeaders, TheFloorStepsWithHeightAndRefusesEasierBits) {
  // The mainnet genesis header meets its own target and the floor at height 0.
  auto genesis = parse_block_header(unhex(
      "0100000000000000000000000000000000000000000000000000000000000000000000003ba3edfd7a7b12b27ac72c3e67768f617fc81b"
      "c3888a51323a9fb8aa4b1e5e4a29ab5f49ffff001d1dac2b7c"));
  ASSERT_TRUE(genesis);
  EXPECT_EQ(reversed_hex(genesis->hash), genesis_hash(Network::Mainnet));
  EXPECT_EQ(reversed_hex(genesis->merkle_root), "4a5e1e4baab89f3a32518a88c31bc87f618f76673e2cc77ab2127b7afdeda33b");
  EXPECT_EQ(genesis->time, 1231006505);
  // Height 0 lies in the first step on both networks, so the genesis bits 0x1d00ffff meet the
  // floor on mainnet and testnet alike.
  EXPECT_TRUE(check_header_work(*genesis, Network::Mainnet, 0).ok());
  EXPECT_TRUE(check_header_work(*genesis, Network::Testnet, 0).ok());
  // From height 300,000 the mainnet floor is harder than 0x1d00ffff, so the same genesis header is
  // refused by the floor check, not by its hash.
  EXPECT_NE(check_header_work(*genesis, Network::Mainnet, 300'000).error().find("easier than this network allows"),
            std::string::npos);

  // At each step's boundary the step's own bits pass the floor (these made-up headers then fail only on
  // their work), while the bits of the step below are refused.
  struct Case {
    Network network;
    uint32_t height;
    uint32_t bits;
    bool within_floor;
  } cases[] = {
      {Network::Mainnet, 299'999, 0x1d00ffff, true},  {Network::Mainnet, 300'000, 0x1d00ffff, false},
      {Network::Mainnet, 300'000, 0x1a00ffff, true},  {Network::Mainnet, 399'999, 0x1a00ffff, true},
      {Network::Mainnet, 400'000, 0x1a00ffff, false}, {Network::Mainnet, 400'000, 0x1900ffff, true},
      {Network::Mainnet, 599'999, 0x1900ffff, true},  {Network::Mainnet, 600'000, 0x1900ffff, false},
      {Network::Mainnet, 600'000, 0x1800ffff, true},  {Network::Mainnet, 839'999, 0x1800ffff, true},
      {Network::Mainnet, 840'000, 0x1800ffff, false}, {Network::Mainnet, 840'000, 0x170ffff0, true},
      {Network::Mainnet, 840'000, 0x170fffef, true},  {Network::Mainnet, 840'000, 0x170ffff1, false},
      {Network::Mainnet, 4'000'000, 0x1d00ffff, false},
      {Network::Testnet, 2'500'000, 0x1d00ffff, true}, {Network::Testnet, 2'500'000, 0x1d01ffff, false},
      {Network::Signet, 200'000, 0x1e0377ae, true},   {Network::Signet, 200'000, 0x1e0377af, false},
      {Network::Regtest, 5, 0x207fffff, true},        {Network::Regtest, 5, 0x2100ffff, false},
  };
  // On mainnet the floor steps at 300,000, 400,000, 600,000 and 840,000. At 840,000, 0x170fffef is
  // a smaller and therefore harder target than the floor 0x170ffff0, so it passes, while
  // 0x170ffff1 is easier and is refused.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.height) + " " + std::to_string(c.bits));
    auto checked = check_header_work(header_with_bits(c.bits), c.network, c.height);
    if (c.within_floor) {
      // A made-up header's hash is not below its target. The only other acceptable result is
      // therefore the own-target failure, which proves the floor check passed first.
      EXPECT_TRUE(checked.ok() || checked.error().find("does not meet its own proof-of-work target") != std::string::npos)
          << checked.error();
    } else {
      ASSERT_FALSE(checked.ok());
      EXPECT_NE(checked.error().find("easier than this network allows there"), std::string::npos) << checked.error();
    }
  }
  // Bits that do not decode are reported with their hexadecimal value rather than as an easier
  // target.
  EXPECT_NE(check_header_work(header_with_bits(0x04923456), Network::Regtest, 1).error().find("invalid bits 0x04923456"),
            std::string::npos);
}

// The position's bits choose, level by level, whether the running hash is the left or right input.
// A branch of n hashes therefore admits positions 0 to 2^n - 1 only.
TEST(BlockHeaders, MerkleBranchesMustFitTheirPosition) {
  Hash256 leaf{};
  leaf[0] = 7;
  // A block of one transaction: the txid is the root, and no other position exists.
  EXPECT_EQ(*merkle_root_from_branch(leaf, {}, 0), leaf);
  // With an empty branch, position 1 would need a level that does not exist.
  EXPECT_FALSE(merkle_root_from_branch(leaf, {}, 1).ok());
  Hash256 sibling{};
  sibling[0] = 9;
  auto left = merkle_root_from_branch(leaf, {sibling}, 0);
  auto right = merkle_root_from_branch(leaf, {sibling}, 1);
  ASSERT_TRUE(left.ok() && right.ok());
  // Swapping left and right changes the hash, so positions 0 and 1 lead to different roots.
  EXPECT_NE(*left, *right);
  EXPECT_FALSE(merkle_root_from_branch(leaf, {sibling}, 2).ok());
  // A branch of 65 hashes is refused even at position 0.
  EXPECT_FALSE(merkle_root_from_branch(leaf, std::vector<Hash256>(65, sibling), 0).ok());
}

TEST(BlockHeaders, AProofMustNameTheBlockReachItsRootAndNotBeForA64ByteTransaction) {
  Hash256 a{}, b{};
  a[0] = 1;
  b[0] = 2;
  // The easiest regtest bits keep the header valid apart from its merkle root, which the next line
  // sets.
  BlockHeader header = header_with_bits(0x207fffff);
  header.merkle_root = *merkle_root_from_branch(a, {b}, 0);
  // Height 7, branch {b}, position 0: exactly the path that produced `header.merkle_root` above.
  const MerkleProof proof{7, {b}, 0};
  EXPECT_TRUE(check_merkle_proof(a, 200, proof, header, 7).ok());
  struct Case {
    Hash256 txid;
    size_t size;
    MerkleProof proof;
    uint32_t height;
    const char* says;
  } cases[] = {
      {a, 64, proof, 7, "a 64-byte transaction cannot be proven"},
      {a, 200, proof, 8, "its proof names block 7"},
      {a, 200, {7, {b}, 1}, 7, "its proof does not lead to the block's merkle root"},
      {b, 200, proof, 7, "its proof does not lead to the block's merkle root"},
      {a, 200, {7, {b}, 2}, 7, "merkle position outside the branch"},
  };
  for (const auto& c : cases) {
    auto checked = check_merkle_proof(c.txid, c.size, c.proof, header, c.height);
    ASSERT_FALSE(checked.ok()) << c.says;
    EXPECT_EQ(checked.error(), c.says);
  }
}

}  // namespace
}  // namespace pelto::bitcoin
