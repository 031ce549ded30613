/*
 * Checks the spending helpers that size and price a transaction from address strings. The first
 * group tests classify_address_script, which picks a script type from an address prefix. It also
 * tests covers_amount_and_fee and fee_for_vbytes, which turn per-type input sizes and a fee rate
 * into a rounded-up, saturating fee that must fit within the coin value. The second group tests
 * estimate_vbytes, which sums per-type sizes of PSBT inputs and outputs for one network, along
 * with parse_psbt_address and dust_limit_sats.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "bitcoin/psbt.h"
#include "bitcoin/secret_screen.h"
#include "features/spending/script_types.h"

namespace pelto::spending {
namespace {

TEST(ClassifyAddressScript, PrefixTable) {
  // wpkh42 has 42 characters and wsh62 has 62, on either side of the 45-character length that
  // splits bc1q-style addresses into p2wpkh and p2wsh.
  const std::string wpkh42 = "bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4";
  const std::string wsh62 = "bc1qrp33g0q5c5txsp9arysrx4k6zdkfs4nce4xj0gdcccefvpysxf3qccfmv3";
  struct Case {
    std::string text;
    std::string_view type;
  } cases[] = {
      {"BC1P0XLXVLHEMJA6C4DQV22UAPCTQUPFHLXM9H8Z3K2E72Q4K9HCZ7VQZK5JJ0", "p2tr"},  // capitals
      {"bc1p", "p2tr"},
      {"tb1pabc", "p2tr"},
      {"bcrt1p", "p2tr"},
      {wpkh42, "p2wpkh"},
      {wsh62, "p2wsh"},
      {"bcrt1q" + std::string(38, 'x'), "p2wpkh"},  // 44 characters, under 45
      {"bcrt1q" + std::string(39, 'x'), "p2wsh"},   // 45 characters
      {"bcrt1q" + std::string(58, 'x'), "p2wsh"},
      {"tb1q", "p2wpkh"},
      {"bcrt", "unknown"},
      {"bcrt1", "unknown"},
      {"tb1z", "unknown"},
      {"1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN2", "p2pkh"},
      {"mipcBbFg9gMiCh81Kj8tqqdgoZub1ZJRfn", "p2pkh"},
      {"n1", "p2pkh"},
      {"Mx", "p2pkh"},
      {"3J98t1WpEZ73CNmQviecrnyiWrnqRhWNLy", "p2sh"},
      {"2N", "p2sh"},
      {"4abc", "unknown"},
      {"", "unknown"},
  };
  // Prefixes alone decide the type, so a bare "bc1p" or "tb1q" still classifies. "bcrt1" with no
  // witness letter, the letter "z" or a leading "4" give unknown. "1", "m", "n" and "M" map to
  // p2pkh, and "3" and "2" map to p2sh.
  for (const auto& c : cases) EXPECT_EQ(classify_address_script(c.text), c.type) << c.text;
}

TEST(CoversAmountAndFee, QuickSizesAndRounding) {
  // 72.5 matches the 10.5 overhead plus two 31-vbyte p2wpkh outputs from the size table below, and
  // the one coin adds its 68-vbyte input.
  const std::vector<CoinCandidate> one_wpkh{{"a", "p2wpkh", 100'000}};
  // 10 x (72.5 + 68) = 1405; at 1 sat/vB 140.5 rounds up to 141.
  EXPECT_TRUE(covers_amount_and_fee(one_wpkh, 100'000 - 1405, 10));
  // One satoshi short of the full fee fails, so the fee is charged whole against the coin value.
  EXPECT_FALSE(covers_amount_and_fee(one_wpkh, 100'000 - 1404, 10));
  EXPECT_TRUE(covers_amount_and_fee(one_wpkh, 100'000 - 141, 1));
  EXPECT_FALSE(covers_amount_and_fee(one_wpkh, 100'000 - 140, 1));

  // Each script type's input size: p2tr 57.5, p2wsh 105, p2pkh 148, anything else 91.
  struct Case {
    const char* type;
    uint64_t fee_at_2;
  } cases[] = {{"p2tr", 260}, {"p2wsh", 355}, {"p2pkh", 441}, {"p2sh", 327}, {"unknown", 327}};
  // At 2 sat/vB, p2tr gives (72.5 + 57.5) x 2 = 260 and p2pkh gives (72.5 + 148) x 2 = 441, while
  // p2sh and unknown both fall back to 91.
  for (const auto& c : cases) {
    const std::vector<CoinCandidate> coin{{"a", c.type, 10'000}};
    EXPECT_TRUE(covers_amount_and_fee(coin, 10'000 - c.fee_at_2, 2)) << c.type;
    // Asking one satoshi more than value minus fee fails, so each row pins the exact fee.
    EXPECT_FALSE(covers_amount_and_fee(coin, 10'000 - c.fee_at_2 + 1, 2)) << c.type;
  }
}

TEST(CoversAmountAndFee, EmptyListNegativeAndHugeRates) {
  EXPECT_TRUE(covers_amount_and_fee({}, 0, 0));
  // A negative rate charges no fee, so an empty list still covers a zero amount.
  EXPECT_TRUE(covers_amount_and_fee({}, 0, -1));
  EXPECT_FALSE(covers_amount_and_fee({}, 1, 0));
  // Even 0.01 sat/vB fails with no coins, since 72.5 x 0.01 = 0.725 rounds up to a 1-satoshi fee.
  EXPECT_FALSE(covers_amount_and_fee({}, 0, 0.01));

  const std::vector<CoinCandidate> coin{{"a", "p2wpkh", 5'000}};
  EXPECT_TRUE(covers_amount_and_fee(coin, 5'000, -5));
  // A NaN rate, like a negative one, charges nothing, so the full value is spendable.
  EXPECT_TRUE(covers_amount_and_fee(coin, 5'000, std::numeric_limits<double>::quiet_NaN()));
  // Huge or infinite rates clamp the fee to the 64-bit maximum, so no amount is covered.
  EXPECT_FALSE(covers_amount_and_fee(coin, 0, 1e300));
  EXPECT_FALSE(covers_amount_and_fee(coin, 0, std::numeric_limits<double>::infinity()));
  // The amount alone near the 64-bit end never wraps into a small number.
  const std::vector<CoinCandidate> big{{"a", "p2wpkh", std::numeric_limits<uint64_t>::max()}};
  // The fee of 141 plus (max - 10) would wrap to 130 in unsigned arithmetic, and the check must
  // still report failure.
  EXPECT_FALSE(covers_amount_and_fee(big, std::numeric_limits<uint64_t>::max() - 10, 1));
}

TEST(FeeForVbytes, RoundsUpAndSaturates) {
  EXPECT_EQ(fee_for_vbytes(140.5, 1), 141u);
  EXPECT_EQ(fee_for_vbytes(177.5, 10), 1775u);
  EXPECT_EQ(fee_for_vbytes(100, 0), 0u);
  EXPECT_EQ(fee_for_vbytes(100, -3), 0u);
  // 100 x 1e300 cannot fit, so the result clamps to the uint64_t maximum.
  EXPECT_EQ(fee_for_vbytes(100, 1e300), std::numeric_limits<uint64_t>::max());
}

}  // namespace
}  // namespace pelto::spending

namespace pelto::bitcoin {
namespace {

constexpr const char* kWpkh = "bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4";
constexpr const char* kWsh = "bc1qrp33g0q5c5txsp9arysrx4k6zdkfs4nce4xj0gdcccefvpysxf3qccfmv3";
constexpr const char* kTr = "bc1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vqzk5jj0";
constexpr const char* kPkh = "1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN2";
constexpr const char* kSh = "3J98t1WpEZ73CNmQviecrnyiWrnqRhWNLy";
constexpr const char* kV2 = "bc1zw508d6qejxtdg4y5r3zarvaryvaxxpcs";  // witness v2, 16-byte program
constexpr const char* kTestWpkh = "tb1qw508d6qejxtdg4y5r3zarvary0c5xw7kxpjzsx";

// Builds an input or output carrying only an address, with every other field zero, empty or unset.
PsbtInput in(const char* address) { return PsbtInput{"", 0, 0, address, std::nullopt}; }
PsbtOutput out(const char* address) { return PsbtOutput{address, 0, std::nullopt}; }

// Expected sizes add a 10.5-vbyte overhead to the size of each input (p2wpkh 68, p2pkh 148, p2wsh
// 105, p2tr 57.5, p2sh 91) and each output (p2wpkh 31, p2tr and p2wsh 43, p2sh 32, p2pkh 34). A
// witness v2 input and output together add 140.
TEST(EstimateVbytes, SizeTable) {
  struct Case {
    const char* name;
    std::vector<PsbtInput> inputs;
    std::vector<PsbtOutput> outputs;
    double vbytes;
  } cases[] = {
      {"wpkh in, wpkh and tr out", {in(kWpkh)}, {out(kWpkh), out(kTr)}, 10.5 + 68 + 31 + 43},
      {"pkh in, sh out", {in(kPkh)}, {out(kSh)}, 10.5 + 148 + 32},
      {"wsh and tr in, wsh out", {in(kWsh), in(kTr)}, {out(kWsh)}, 10.5 + 105 + 57.5 + 43},
      {"sh in, pkh out", {in(kSh)}, {out(kPkh)}, 10.5 + 91 + 34},
      {"other witness program", {in(kV2)}, {out(kV2)}, 10.5 + 100 + 40},
      {"nothing", {}, {}, 10.5},
  };
  for (const auto& c : cases) {
    auto size = estimate_vbytes(c.inputs, c.outputs, Network::Mainnet);
    // ASSERT ends the test on a failed estimate, so the dereference below never reads an error
    // result.
    ASSERT_TRUE(size.ok()) << c.name << ": " << size.error();
    EXPECT_DOUBLE_EQ(*size, c.vbytes) << c.name;
  }
}

TEST(EstimateVbytes, AddressOfAnotherNetworkFails) {
  // A testnet address fails on Mainnet, and the error repeats the rejected text.
  EXPECT_EQ(estimate_vbytes({in(kTestWpkh)}, {out(kWpkh)}, Network::Mainnet).error(),
            std::string("invalid address: ") + kTestWpkh);
  EXPECT_EQ(estimate_vbytes({in(kWpkh)}, {out("nonsense")}, Network::Mainnet).error(), "invalid address: nonsense");
  // A key given for an address is not repeated.
  EXPECT_EQ(parse_psbt_address("5HueCGU8rMjxEXxiPuD5BDku4MkFqeZyd4dZ1jvhTVqvbTLvyTJ", Network::Mainnet).error(),
            std::string("invalid address: ") + bitcoin::kNotShownInput);
  // Signet shares testnet's prefix; regtest has its own.
  EXPECT_TRUE(parse_psbt_address(kTestWpkh, Network::Signet).ok());
  EXPECT_FALSE(parse_psbt_address(kTestWpkh, Network::Regtest).ok());
}

TEST(DustLimit, PerScriptType) {
  struct Case {
    const char* address;
    uint64_t dust;
  } cases[] = {{kPkh, 546}, {kSh, 540}, {kWpkh, 294}, {kWsh, 330}, {kTr, 330}};
  // Dereferencing assumes each address parses on Mainnet, and p2wsh and p2tr share the 330 limit.
  for (const auto& c : cases) EXPECT_EQ(dust_limit_sats(*parse_psbt_address(c.address, Network::Mainnet)), c.dust) << c.address;
}

}  // namespace
}  // namespace pelto::bitcoin
