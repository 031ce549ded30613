/*
 * Checks the library's hashing, address, extended-key and taproot routines against fixed known
 * answers and against each other. The hash tests feed the single-block SHA-256 paths (one message,
 * batches, pre-padded word blocks, packed phrase numbers) and compare each digest with the
 * library's general sha256, so a wrong lane, byte order or padding shows up as a mismatch. The
 * address tests decode text, turn it into a script, encode it back, and check which networks
 * accept it. The extended-key tests parse serialized public keys, derive a child and compare its
 * encoding, and they expect malformed keys and child-number texts to be refused with the listed
 * messages.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bitcoin/address.h"
#include "bitcoin/base58.h"
#include "bitcoin/bech32.h"
#include "bitcoin/bip32.h"
#include "bitcoin/hash.h"
#include "bitcoin/script.h"
#include "bitcoin/seed_lists.h"

namespace pelto::bitcoin {
namespace {

// Records a test failure that shows the text when it is not valid hex, but still returns whatever
// `out` holds, so the calling test keeps running.
Bytes hex(std::string_view text) {
  Bytes out;
  EXPECT_TRUE(from_hex(text, out)) << text;
  return out;
}

// Copies each character as one byte with no terminator, so ascii("") is an empty message.
Bytes ascii(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(Hashes, KnownAnswers) {
  EXPECT_EQ(to_hex(sha256(ascii("abc"))), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // The empty input checks the combined hash on a zero-length message.
  EXPECT_EQ(to_hex(hash160(ascii(""))), "b472a266d0bd89c13706a4132ccfb16f7c3b9fcb");
  // RFC 4231 test case 2.
  auto mac = hmac_sha512(ascii("Jefe"), ascii("what do ya want for nothing?"));
  EXPECT_EQ(to_hex(mac),
            "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0e6fdcaeab1a3"
            "4d4a6b4b636e070a38bce737");
  // A key longer than the block is hashed first (RFC 4231 test case 6).
  auto long_key = hmac_sha512(Bytes(131, 0xaa), ascii("Test Using Larger Than Block-Size Key - Hash Key First"));
  // Only the first 32 hex characters are compared, which is the first 16 bytes of the 64-byte MAC.
  EXPECT_EQ(to_hex(long_key).substr(0, 32), "80b24263c7c1a3ebb71493c1dd7be8b4");
}

// The one-block digest, with the processor's SHA instructions where it has them and several messages at once,
// answers as the library's digest does, for every length it takes and batches of every size.
TEST(Hashes, OneBlockDigestMatchesTheLibrarys) {
  EXPECT_EQ(to_hex(sha256_one_block(ascii("abc"))), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  std::vector<Bytes> messages;
  // The length runs from 0 to kOneBlockMessage inclusive, so both the empty message and the
  // largest one-block message are covered. The byte pattern length*31 + i*7, truncated to 8 bits,
  // gives each length different content: length 2 holds bytes 62 and 69.
  for (size_t length = 0; length <= kOneBlockMessage; ++length) {
    Bytes m(length);
    for (size_t i = 0; i < length; ++i) m[i] = static_cast<uint8_t>(length * 31 + i * 7);
    messages.push_back(m);
    EXPECT_EQ(sha256_one_block(m), sha256(m)) << length;
  }
  for (size_t batch = 1; batch <= 9; ++batch) {
    // Takes the last `batch` messages, which are the longest ones. The views point into
    // `messages`, so that vector must not change while they are in use.
    std::vector<ByteView> views(messages.end() - static_cast<ptrdiff_t>(batch), messages.end());
    std::vector<Hash256> out(batch);
    // The batch call writes one digest per view into `out`, in the same order as `views`.
    sha256_one_block(views, out.data());
    for (size_t i = 0; i < batch; ++i) EXPECT_EQ(out[i], sha256(views[i])) << batch << " at " << i;
  }
  // A longer message is no single block: the library hashes it.
  const Bytes longer(100, 0x61);
  // 100 bytes cannot fit in one 64-byte block, so this checks the fall-back to the general hash.
  EXPECT_EQ(sha256_one_block(longer), sha256(longer));
}

// Turns the eight 32-bit state words into 32 digest bytes, most significant byte first. Byte `at`
// is word at/4 shifted right by 24 - 8*(at%4): at = 5 takes word 1 shifted right by 16, which is
// that word's second-highest byte.
Hash256 digest_bytes(const Sha256Words& words) {
  Hash256 out;
  for (size_t at = 0; at < out.size(); ++at) out[at] = static_cast<uint8_t>(words[at / 4] >> (24 - 8 * (at % 4)));
  return out;
}

// A message padded into its block as words, over whatever the block held, hashes as the library hashes the
// message, for every length a block takes, with the processor's SHA instructions (where it has them) and
// without, in batches that fill their lanes and batches that do not.
TEST(Hashes, PaddedBlocksHashAsTheLibraryDoesOnEitherPath) {
  std::vector<Bytes> messages;
  std::vector<Sha256Block> blocks;
  for (size_t length = 0; length <= kOneBlockMessage; ++length) {
    Bytes& m = messages.emplace_back(length);
    Sha256Block& block = blocks.emplace_back();
    // Every word starts as a non-zero pattern, so any byte the padding step fails to overwrite
    // changes the hash and the test fails.
    block.fill(0xA5A5A5A5);
    for (size_t i = 0; i < length; ++i) {
      m[i] = static_cast<uint8_t>(length * 29 + i * 11);
      // Puts byte i big-endian into word i/4. The mask clears that byte's 8-bit slot before the
      // OR: i = 5 lands in word 1 at shift 16. Bytes past the message keep the 0xA5 fill.
      block[i / 4] = (block[i / 4] & ~(0xFFu << (24 - 8 * (i % 4)))) | uint32_t{m[i]} << (24 - 8 * (i % 4));
    }
    // After this call the block must equal the standard padded form of the message, because the
    // digests below are compared with sha256 of the bare message.
    pad_one_block(block, length);
  }
  // Every batch starts at block 0, so blocks[i] always pairs with messages[i], whose length is i.
  // The three sizes are the whole set, 7 and 1.
  for (size_t batch : {blocks.size(), size_t{7}, size_t{1}}) {
    const std::span<const Sha256Block> some(blocks.data(), batch);
    std::vector<Sha256Words> fast(batch), portable(batch);
    sha256_of_blocks(some, fast.data());
    sha256_of_blocks_portably(some, portable.data());
    for (size_t i = 0; i < batch; ++i) {
      EXPECT_EQ(digest_bytes(fast[i]), sha256(messages[i])) << "length " << i << " of a batch of " << batch;
      EXPECT_EQ(digest_bytes(portable[i]), sha256(messages[i])) << "length " << i << " of a batch of " << batch;
    }
  }
}

// A phrase's list numbers made bit by bit from its entropy and the first bits of the library's hash of it.
std::vector<uint16_t> phrase_numbers(const Bytes& entropy) {
  // Only hash[0] is read below, because at most 256/32 = 8 checksum bits are ever needed.
  const Hash256 hash = sha256(entropy);
  // The checksum adds one bit per 32 bits of entropy. 16 bytes give 128 + 4 = 132 bits, which is
  // 12 numbers of 11 bits; 32 bytes give 264 bits, which is 24 numbers.
  const size_t entropy_bits = 8 * entropy.size(), bits = entropy_bits + entropy_bits / 32;
  std::vector<uint16_t> numbers(bits / 11, 0);
  for (size_t i = 0; i < bits; ++i) {
    // Bits below entropy_bits come from the entropy. The checksum bits after them come from the
    // first hash byte, taken from its top bit down.
    const uint8_t byte = i < entropy_bits ? entropy[i / 8] : hash[0];
    const size_t at = i < entropy_bits ? i % 8 : i - entropy_bits;
    // Shifts each bit in at the bottom of number i/11, so every number fills most significant bit
    // first and ends below 2048.
    numbers[i / 11] = static_cast<uint16_t>(numbers[i / 11] << 1 | ((byte >> (7 - at)) & 1));
  }
  return numbers;
}

// Writes `times` copies of `word`, each followed by a space, then `last`. For example ("zoo", 23,
// "vote") gives 24 words.
std::string repeated_word(const std::string& word, size_t times, const std::string& last) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += word + " ";
  return out + last;
}

// A phrase of each length, packed straight into the block its checksum is the hash of, hashes as the library
// hashes its entropy on either path, and its checksum holds until one of its bits is changed: the standard's
// English test vectors, and entropy of the lengths they lack.
TEST(Hashes, PackedPhrasesHashAsTheLibraryDoesAndTheirChecksumsHold) {
  // The entropy strings hold 32, 40, 48, 56 and 64 hex characters, which is 16 to 32 bytes. That
  // gives phrases of 12, 15, 18, 21 and 24 numbers.
  const struct {
    std::string entropy, phrase;  // phrase: empty where the standard has no vector
  } cases[] = {
      {std::string(32, '0'), repeated_word("abandon", 11, "about")},
      {"7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f",
       "legal winner thank year wave sausage worth useful legal winner thank yellow"},
      {"9e885d952ad362caeb4efe34a8e91bd2",
       "ozone drill grab fiber curtain grace pudding thank cruise elder eight picnic"},
      {"0123456789abcdeffedcba98765432100f1e2d3c", ""},
      {std::string(48, '0'), repeated_word("abandon", 17, "agent")},
      {std::string(56, 'f'), ""},
      {"68a79eaca2324873eacc50cb9c6eca8cc68ea5d936f98787c60c7ebc74e6ce7c",
       "hamster diagram private dutch cause delay private meat slide toddler razor book happy fancy gospel tennis "
       "maple dilemma loan word shrug inflict delay length"},
      {std::string(64, 'f'), repeated_word("zoo", 23, "vote")},
  };
  for (const auto& c : cases) {
    const Bytes entropy = hex(c.entropy);
    std::vector<uint16_t> numbers = phrase_numbers(entropy);
    if (!c.phrase.empty()) {
      std::string words;
      // Joins the English list's word for each number with single spaces. The index is safe
      // because phrase_numbers keeps every number below 2048.
      for (uint16_t n : numbers) words += (words.empty() ? "" : " ") + seed_lists::words_of(seed_lists::kEnglish)[n];
      EXPECT_EQ(words, c.phrase);
    }
    Sha256Block block;
    // The block starts as all ones, so pack_phrase must write every word the hash depends on,
    // padding included.
    block.fill(0xFFFFFFFF);
    // The checks below require the packed block to hash exactly as the entropy alone does, and the
    // returned checksum to hold the bits that were split off.
    const seed_lists::PhraseChecksum checksum = seed_lists::pack_phrase(numbers.data(), numbers.size(), block);
    Sha256Words fast, portable;
    sha256_of_blocks(std::span<const Sha256Block>(&block, 1), &fast);
    sha256_of_blocks_portably(std::span<const Sha256Block>(&block, 1), &portable);
    const Hash256 expected = sha256(entropy);
    EXPECT_EQ(digest_bytes(fast), expected) << c.entropy;
    EXPECT_EQ(digest_bytes(portable), expected) << c.entropy;
    // One checksum bit per three words: 12 words give 4 bits and 24 words give 8, the same as
    // entropy_bits / 32.
    EXPECT_EQ(checksum.bits, numbers.size() / 3) << c.entropy;
    // The checksum value is the top `bits` bits of the first hash byte; with 4 bits it is
    // expected[0] >> 4.
    EXPECT_EQ(checksum.value, expected[0] >> (8 - checksum.bits)) << c.entropy;
    EXPECT_TRUE(seed_lists::checksum_holds(numbers.data(), numbers.size())) << c.entropy;
    // The lowest bit of the last number is always the last checksum bit, since every length has at
    // least 4 checksum bits. Flipping it must therefore break the check.
    numbers.back() ^= 1;
    EXPECT_FALSE(seed_lists::checksum_holds(numbers.data(), numbers.size())) << c.entropy;
  }
}

TEST(Base58, RoundTripAndFailures) {
  // The genesis coinbase address: version 0 and a key hash.
  auto payload = base58check_decode("1A1zP1eP5QGefi2DMPTfTL5SLmv7DivfNa");
  ASSERT_TRUE(payload.ok());
  EXPECT_EQ(to_hex(*payload), "0062e907b15cbf27d5425399ebf6f0fb50ebb88f18");
  EXPECT_EQ(base58check_encode(*payload), "1A1zP1eP5QGefi2DMPTfTL5SLmv7DivfNa");
  // Each leading zero byte becomes a '1', and 0xff = 255 = 4*58 + 23 encodes as the alphabet's
  // characters 4 and 23, '5' and 'Q'. That gives "115Q".
  EXPECT_EQ(base58_encode(hex("0000ff")), "115Q");
  // Only the last character differs from the valid address, so the decode succeeds and the
  // checksum comparison fails.
  EXPECT_EQ(base58check_decode("1A1zP1eP5QGefi2DMPTfTL5SLmv7DivfNb").error(), "base58check checksum mismatch");
  // '0' is not in the base58 alphabet, so decoding stops before any checksum is read.
  EXPECT_EQ(base58check_decode("1A1zP1eP5QGefi2DMPTfTL5SLmv7Div0Na").error(), "invalid base58 character");
  // A single '1' decodes to one zero byte, which is shorter than the 4-byte checksum alone.
  EXPECT_EQ(base58check_decode("1").error(), "base58check data is too short");
  // 1001 characters is over the decoder's length cap, so the text is refused with that message.
  EXPECT_EQ(base58check_decode(std::string(1001, '1')).error(), "base58 text is too long");
}

struct SegwitCase {
  // The expected output script as hex.
  const char* address;
  const char* script;  // empty: invalid
};

TEST(SegwitAddresses, Bip350ValidAndInvalid) {
  const SegwitCase cases[] = {
      {"BC1QW508D6QEJXTDG4Y5R3ZARVARY0C5XW7KV8F3T4", "0014751e76e8199196d454941c45d1b3a323f1433bd6"},
      {"tb1qrp33g0q5c5txsp9arysrx4k6zdkfs4nce4xj0gdcccefvpysxf3q0sl5k7",
       "00201863143c14c5166804bd19203356da136c985678cd4d27a1b8c6329604903262"},
      {"bc1pw508d6qejxtdg4y5r3zarvary0c5xw7kw508d6qejxtdg4y5r3zarvary0c5xw7kt5nd6y",
       "5128751e76e8199196d454941c45d1b3a323f1433bd6751e76e8199196d454941c45d1b3a323f1433bd6"},
      {"BC1SW50QGDZ25J", "6002751e"},
      {"bc1zw508d6qejxtdg4y5r3zarvaryvaxxpcs", "5210751e76e8199196d454941c45d1b3a323"},
      {"tb1qqqqqp399et2xygdj5xreqhjjvcmzhxw4aywxecjdzew6hylgvsesrxh6hy",
       "0020000000c4a5cad46221b2a187905e5266362b99d5e91c6ce24d165dab93e86433"},
      {"tb1pqqqqp399et2xygdj5xreqhjjvcmzhxw4aywxecjdzew6hylgvsesf3hn0c",
       "5120000000c4a5cad46221b2a187905e5266362b99d5e91c6ce24d165dab93e86433"},
      {"bc1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vqzk5jj0",
       "512079be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"},
      {"tc1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vq5zuyut", ""},
      {"bc1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vqh2y7hd", ""},
      {"tb1z0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vqglt7rf", ""},
      {"BC1S0XLXVLHEMJA6C4DQV22UAPCTQUPFHLXM9H8Z3K2E72Q4K9HCZ7VQ54WELL", ""},
      {"bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kemeawh", ""},
      {"tb1q0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vq24jc47", ""},
      {"bc1p38j9r5y49hruaue7wxjce0updqjuyyx0kh56v8s25huc6995vvpql3jow4", ""},
      {"BC130XLXVLHEMJA6C4DQV22UAPCTQUPFHLXM9H8Z3K2E72Q4K9HCZ7VQ7ZWS8R", ""},
      {"bc1pw5dgrnzv", ""},
      {"bc1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7v8n0nx0muaewav253zgeav", ""},
      {"BC1QR508D6QEJXTDG4Y5R3ZARVARYV98GJ9P", ""},
      {"tb1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vq47Zagq", ""},
      {"bc1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7v07qwwzcrf", ""},
      {"tb1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vpggkg4j", ""},
      {"bc1gmk9yu", ""},
      // BIP 173: a version 0 address with a Bech32m checksum's counterpart, and an over-long string.
      {"bc1zw508d6qejxtdg4y5r3zarvaryvg6kdaj", ""},
      {"bc10w508d6qejxtdg4y5r3zarvary0c5xw7kw508d6qejxtdg4y5r3zarvary0c5xw7kw5rljs90", ""},
  };
  for (const auto& c : cases) {
    auto a = decode_address(c.address);
    // Only the first character is tested, because an empty script string marks an address that
    // must be refused.
    if (*c.script == '\0') {
      EXPECT_FALSE(a.ok()) << c.address;
      continue;
    }
    ASSERT_TRUE(a.ok()) << c.address << ": " << a.error();
    EXPECT_EQ(to_hex(script_for_address(*a)), c.script) << c.address;
    // Written back in lower case, and the script gives the same address on its network.
    std::string lower;
    // The expected text is the input in lower case, because mixed-case input such as "BC1Q..."
    // must decode and come back lower case.
    for (char ch : std::string_view(c.address)) lower.push_back(static_cast<char>(std::tolower(ch)));
    EXPECT_EQ(a->text, lower);
    // Only the "bc" prefix maps to mainnet; every "tb" case is re-encoded for testnet.
    Network net = a->hrp == "bc" ? Network::Mainnet : Network::Testnet;
    // Encoding the decoded address's script again must give the same text, which proves the
    // script-to-address step is the exact inverse.
    EXPECT_EQ(*encode_address(script_for_address(*a), net), lower);
  }
}

TEST(Addresses, NetworkMembership) {
  // Encodes a fixed witness script on regtest and checks that it starts "bcrt1q", so the regtest
  // prefix is tested without a hard-coded regtest string.
  const std::string regtest_address =
      *encode_address(hex("0014751e76e8199196d454941c45d1b3a323f1433bd6"), Network::Regtest);
  EXPECT_EQ(regtest_address.substr(0, 7), "bcrt1qw");
  struct Case {
    const char* address;
    // The networks on which the address must be accepted.
    bool main, test, signet, regtest;
  } cases[] = {
      {"1A1zP1eP5QGefi2DMPTfTL5SLmv7DivfNa", true, false, false, false},
      {"3J98t1WpEZ73CNmQviecrnyiWrnqRhWNLy", true, false, false, false},
      {"mkpZhYtJu2r87Js3pDiWJDmPte2NRZ8bJV", false, true, true, true},
      {"2Mww8dCYPUpKHofjgcXcBCEGmniw9CoaiD2", false, true, true, true},
      {"bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu", true, false, false, false},
      {"tb1q6rz28mcfaxtmd6v789l9rrlrusdprr9pqcpvkl", false, true, true, false},
      {regtest_address.c_str(), false, false, false, true},
  };
  for (const auto& c : cases) {
    auto a = decode_address(c.address);
    ASSERT_TRUE(a.ok()) << c.address << ": " << a.error();
    EXPECT_EQ(address_on_network(*a, Network::Mainnet), c.main) << c.address;
    EXPECT_EQ(address_on_network(*a, Network::Testnet), c.test) << c.address;
    EXPECT_EQ(address_on_network(*a, Network::Signet), c.signet) << c.address;
    EXPECT_EQ(address_on_network(*a, Network::Regtest), c.regtest) << c.address;
  }
  EXPECT_EQ(parse_address_for_network("tb1q6rz28mcfaxtmd6v789l9rrlrusdprr9pqcpvkl", Network::Mainnet).error(),
            "address belongs to another network");
  // A leading space makes the text invalid; the decoder does not trim input.
  EXPECT_FALSE(decode_address(" 1A1zP1eP5QGefi2DMPTfTL5SLmv7DivfNa").ok());
  EXPECT_FALSE(decode_address("").ok());
  // This script matches no template that has an address form, so encoding fails with that exact
  // message.
  EXPECT_EQ(encode_address(hex("6a0401020304"), Network::Mainnet).error(), "script has no address form");
  // The Electrum protocol's own example: the script of the genesis block's address.
  EXPECT_EQ(electrum_script_hash(hex("76a91462e907b15cbf27d5425399ebf6f0fb50ebb88f1888ac")),
            "8b01df4e368ea28f8dc0423bcf7a4923e3a12d307c875e47a0cfbf90b5c39161");
}

// BIP 32 test vectors 1 and 2: every public (unhardened) step from a published extended public key.
TEST(Bip32, PublicDerivationVectors) {
  struct Case {
    const char* parent;
    uint32_t index;
    const char* child;
  } cases[] = {
      {"xpub68Gmy5EdvgibQVfPdqkBBCHxA5htiqg55crXYuXoQRKfDBFA1WEjWgP6LHhwBZeNK1VTsfTFUHCdrfp1bgwQ9xv5ski8PX9rL2dZXvgGDnw",
       1, "xpub6ASuArnXKPbfEwhqN6e3mwBcDTgzisQN1wXN9BJcM47sSikHjJf3UFHKkNAWbWMiGj7Wf5uMash7SyYq527Hqck2AxYysAA7xmALppuCkwQ"},
      {"xpub6D4BDPcP2GT577Vvch3R8wDkScZWzQzMMUm3PWbmWvVJrZwQY4VUNgqFJPMM3No2dFDFGTsxxpG5uJh7n7epu4trkrX7x7DogT5Uv6fcLW5",
       2, "xpub6FHa3pjLCk84BayeJxFW2SP4XRrFd1JYnxeLeU8EqN3vDfZmbqBqaGJAyiLjTAwm6ZLRQUMv1ZACTj37sR62cfN7fe5JnJ7dh8zL4fiyLHV"},
      {"xpub6FHa3pjLCk84BayeJxFW2SP4XRrFd1JYnxeLeU8EqN3vDfZmbqBqaGJAyiLjTAwm6ZLRQUMv1ZACTj37sR62cfN7fe5JnJ7dh8zL4fiyLHV",
       1000000000, "xpub6H1LXWLaKsWFhvm6RVpEL9P4KfRZSW7abD2ttkWP3SSQvnyA8FSVqNTEcYFgJS2UaFcxupHiYkro49S8yGasTvXEYBVPamhGW6cFJodrTHy"},
      {"xpub661MyMwAqRbcFW31YEwpkMuc5THy2PSt5bDMsktWQcFF8syAmRUapSCGu8ED9W6oDMSgv6Zz8idoc4a6mr8BDzTJY47LJhkJ8UB7WEGuduB",
       0, "xpub69H7F5d8KSRgmmdJg2KhpAK8SR3DjMwAdkxj3ZuxV27CprR9LgpeyGmXUbC6wb7ERfvrnKZjXoUmmDznezpbZb7ap6r1D3tgFxHmwMkQTPH"},
      {"xpub6ASAVgeehLbnwdqV6UKMHVzgqAG8Gr6riv3Fxxpj8ksbH9ebxaEyBLZ85ySDhKiLDBrQSARLq1uNRts8RuJiHjaDMBU4Zn9h8LZNnBC5y4a",
       1, "xpub6DF8uhdarytz3FWdA8TvFSvvAh8dP3283MY7p2V4SeE2wyWmG5mg5EwVvmdMVCQcoNJxGoWaU9DCWh89LojfZ537wTfunKau47EL2dhHKon"},
      {"xpub6ERApfZwUNrhLCkDtcHTcxd75RbzS1ed54G1LkBUHQVHQKqhMkhgbmJbZRkrgZw4koxb5JaHWkY4ALHY2grBGRjaDMzQLcgJvLJuZZvRcEL",
       2, "xpub6FnCn6nSzZAw5Tw7cgR9bi15UV96gLZhjDstkXXxvCLsUXBGXPdSnLFbdpq8p9HmGsApME5hQTZ3emM2rnY5agb9rXpVGyy3bdW6EEgAtqt"},
  };
  for (const auto& c : cases) {
    // Dereferences the decode result without a check, so every parent string must be a valid
    // base58check key.
    auto parent = parse_ext_pubkey_bytes(*base58check_decode(c.parent));
    ASSERT_TRUE(parent.ok());
    auto child = derive_child(*parent, c.index);
    ASSERT_TRUE(child.ok());
    EXPECT_EQ(encode_ext_pubkey(*child), c.child);
  }
  // Reuses the fourth case's parent and asks for index kHardened. BIP 32 public derivation cannot
  // take hardened steps, so it must be refused.
  auto master = parse_ext_pubkey_bytes(*base58check_decode(cases[3].parent));
  EXPECT_EQ(derive_child(*master, kHardened).error(), "hardened child step in bip32 path");
}

TEST(Bip32, RefusesMalformedKeys) {
  const Bytes good = *base58check_decode(
      "xpub69H7F5d8KSRgmmdJg2KhpAK8SR3DjMwAdkxj3ZuxV27CprR9LgpeyGmXUbC6wb7ERfvrnKZjXoUmmDznezpbZb7ap6r1D3tgFxHmwMkQTPH");
  ASSERT_TRUE(parse_ext_pubkey_bytes(good).ok());
  // Copies the valid serialized key, sets the byte at `at` to `value`, and parses the result, so
  // each check changes exactly one byte.
  auto with = [&](size_t at, uint8_t value) {
    Bytes b = good;
    b[at] = value;
    return parse_ext_pubkey_bytes(b);
  };
  // Offset 45 is the first byte of the public key: 4 version + 1 depth + 4 fingerprint + 4 child
  // number + 32 chain code.
  EXPECT_EQ(with(45, 0x04).error(), "the public key is not a valid point");        // wrong prefix
  EXPECT_EQ(with(45, 0x00).error(), "the key holds private key material");        // a private key's slot
  // Offset 4 is the depth. Zero declares a master key, yet this key still carries a parent
  // fingerprint and child number.
  EXPECT_EQ(with(4, 0).error(), "a master key cannot have a parent or a child number");  // depth 0, parent set
  // Dropping the last byte must fail the length check.
  EXPECT_FALSE(parse_ext_pubkey_bytes(Bytes(good.begin(), good.end() - 1)).ok());
}

TEST(Bip32, ChildNumbers) {
  struct Case {
    const char* text;
    // The expected child number.
    int64_t value;  // -1: refused
  } cases[] = {{"0", 0}, {"84'", 84 + 0x80000000LL}, {"84h", 84 + 0x80000000LL}, {"2147483647", 2147483647},
               {"2147483648", -1}, {"84H", -1}, {"", -1}, {"'", -1}, {"-1", -1}, {"1x", -1}, {"99999999999999999999", -1}};
  for (const auto& c : cases) {
    auto n = parse_child_number(c.text);
    if (c.value < 0) {
      EXPECT_FALSE(n.ok()) << c.text;
    } else {
      ASSERT_TRUE(n.ok()) << c.text;
      EXPECT_EQ(*n, static_cast<uint32_t>(c.value)) << c.text;
    }
  }
}

TEST(Taproot, Bip86KeyPathTweak) {
  // BIP 86: internal key and output key of m/86'/0'/0'/0/0 and /0/1.
  struct Case {
    const char* internal;
    const char* output;
  } cases[] = {{"cc8a4bc64d897bddc5fbc2f670f7a8ba0b386779106cf1223c6fc5d7cd6fc115",
                "a60869f0dbcf1dc659c9cecbaf8050135ea9e8cdc487053f1dc6880949dc684c"},
               {"83dfe85a3151d2517290da461fe2815591ef69f2b18a2ce63f01697a8b313145",
                "a82f29944d65b86ae6b5e5cc75e294ead6c59391a1edc5e016e3498c67fc7bbb"}};
  for (const auto& c : cases) {
    XOnlyKey internal;
    Bytes b = hex(c.internal);
    // The hex must decode to exactly the size of XOnlyKey, since the copy writes past nothing and
    // leaves nothing unset only then.
    std::copy(b.begin(), b.end(), internal.begin());
    // std::nullopt means no script tree, so only the key-path tweak is applied to the internal
    // key.
    auto out = taproot_tweak(internal, std::nullopt);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(to_hex(out->output_key), c.output);
  }
}

}  // namespace
}  // namespace pelto::bitcoin
