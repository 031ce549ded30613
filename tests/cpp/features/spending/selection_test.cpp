/*
 * Checks coin selection on small fixed coin lists: which coins each strategy picks, in what order,
 * and when none can pay. Fragmentation goes through select_smallest_first; Fee and Privacy go
 * through select_by_size, with a flag set for Privacy. Lowest-tax selection works from each coin's
 * recorded cost basis and date, and refuses with messages that count the coins. Strategy names are
 * parsed exactly.
 */
#include <gtest/gtest.h>

#include "features/spending/selection.h"

namespace pelto::spending {
namespace {

// Builds a candidate from an id, a script type and an amount in sats.
CoinCandidate c(const char* id, const char* type, uint64_t amount) { return {id, type, amount}; }

// Sets only the id, cost and date of a lot; every other field keeps its default.
Utxo lot(const char* id, std::optional<double> cost, std::optional<std::string> date) {
  Utxo u;
  u.id = id;
  u.acquisition_cost_fiat = cost;
  u.acquisition_date = std::move(date);
  return u;
}

std::vector<std::string> ids(const std::optional<CoinSelection>& s) {
  return s ? s->selected_ids : std::vector<std::string>{"<none>"};
}

TEST(CoinSelection, FeeFragmentationAndPrivacyOrders) {
  using V = std::vector<std::string>;
  const std::vector<CoinCandidate> three{c("b", "p2wpkh", 50'000), c("a", "p2wpkh", 50'000), c("z", "p2wpkh", 20'000)};
  const std::vector<CoinCandidate> mixed{c("t", "p2tr", 2'000'000), c("w1", "p2wpkh", 300'000),
                                         c("w2", "p2wpkh", 300'000), c("w3", "p2wpkh", 300'000)};
  const std::vector<CoinCandidate> no_group{c("p", "p2tr", 400'000), c("q", "p2wpkh", 350'000),
                                            c("r", "p2wpkh", 100'000)};
  const std::vector<CoinCandidate> equal_groups{c("x", "p2wpkh", 100'000), c("y", "p2tr", 100'000)};
  const std::vector<CoinCandidate> single{c("s1", "p2wpkh", 900'000), c("s2", "p2wpkh", 120'000),
                                          c("s3", "p2wpkh", 110'000), c("s4", "p2wpkh", 90'000)};
  struct Case {
    const char* name;
    std::vector<CoinCandidate> coins;
    uint64_t amount;
    Optimization strategy;
    V want;
  } cases[] = {
      // Equal amounts go by id, the smaller first.
      {"fee: largest first, ties by id", three, 60'000, Optimization::Fee, V{"a", "b"}},
      {"fee: one coin when it pays", three, 40'000, Optimization::Fee, V{"a"}},
      {"fragmentation: smallest first", three, 60'000, Optimization::Fragmentation, V{"z", "a"}},
      {"fee: cannot pay", three, 130'000, Optimization::Fee, V{"<none>"}},
      {"no coins", {}, 1, Optimization::Fragmentation, V{"<none>"}},
      // The p2wpkh group wins (more coins), drops its largest, no single coin pays, the rest pays.
      {"privacy: biggest group, largest dropped", mixed, 500'000, Optimization::Privacy, V{"w2", "w3"}},
      {"privacy: the one group that pays", no_group, 420'000, Optimization::Privacy, V{"q", "r"}},
      // No single type pays: all coins form the list, and the selection mixes types.
      {"privacy: mixed types", {c("p", "p2tr", 300'000), c("q", "p2wpkh", 300'000), c("s", "p2sh", 50'000)},
       550'000, Optimization::Privacy, V{"p", "q"}},
      {"privacy: equal groups, smaller name", equal_groups, 50'000, Optimization::Privacy, V{"y"}},
      // The smallest coin that pays alone, though larger ones exist.
      {"privacy: smallest single coin", single, 100'000, Optimization::Privacy, V{"s3"}},
  };
  for (const auto& t : cases) {
    // Fee and Privacy differ only in the flag passed to select_by_size.
    std::optional<CoinSelection> got =
        t.strategy == Optimization::Fragmentation ? select_smallest_first(t.coins, t.amount, 5)
                                                  : select_by_size(t.coins, t.amount, 5, t.strategy == Optimization::Privacy);
    EXPECT_EQ(ids(got), t.want) << t.name;
  }

  auto privacy = select_by_size(no_group, 420'000, 5, true);
  ASSERT_TRUE(privacy);
  EXPECT_EQ(privacy->script_types, (std::vector<std::string>{"p2wpkh"}));
  EXPECT_TRUE(privacy->single_script_type);
  // Largest first: t gives 2,000,000, which is short of 2,500,000; one more 300,000 coin gives
  // 2,300,000, still short; the next gives 2,600,000. The picked coins are of two types.
  auto spread = select_by_size(mixed, 2'500'000, 1, false);
  ASSERT_TRUE(spread);
  EXPECT_EQ(spread->script_types, (std::vector<std::string>{"p2tr", "p2wpkh"}));
  EXPECT_FALSE(spread->single_script_type);
  EXPECT_EQ(spread->total_amount_sats, 2'600'000u);
}

// A lot counts as having basis only when it has both a cost and a date. cost-only has no date, so
// the 400,000 case counts 4 coins with basis (cheap, dear, old, young: 300,000 sats together,
// short of 400,000) and 2 without.
TEST(CoinSelection, TaxTakesHighestCostPerSatAndRefusesWithCounts) {
  const std::vector<CoinCandidate> candidates{c("cheap", "p2wpkh", 100'000), c("dear", "p2wpkh", 100'000),
                                              c("old", "p2wpkh", 50'000), c("young", "p2wpkh", 50'000),
                                              c("cost-only", "p2wpkh", 900'000), c("none", "p2wpkh", 900'000)};
  const std::vector<Utxo> coins{lot("cheap", 10, "2020-01-01"),   lot("dear", 60, "2021-01-01"),
                                lot("old", 15, "2019-05-01"),     lot("young", 15, "2022-05-01"),
                                lot("cost-only", 500, std::nullopt), lot("none", std::nullopt, std::nullopt)};
  // dear 0.0006/sat, old and young 0.0003/sat (earlier date first), cheap 0.0001/sat.
  auto s = select_lowest_tax(candidates, coins, 180'000, 2);
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(s->selected_ids, (std::vector<std::string>{"dear", "old", "young"}));

  // Equal cost per sat and equal dates: the smaller id.
  auto tie = select_lowest_tax({c("k2", "p2tr", 1'000), c("k1", "p2tr", 1'000)},
                               {lot("k2", 1, "2020-01-01"), lot("k1", 1, "2020-01-01")}, 500, 1);
  ASSERT_TRUE(tie.ok());
  EXPECT_EQ(tie->selected_ids, (std::vector<std::string>{"k1"}));

  EXPECT_EQ(select_lowest_tax(candidates, coins, 400'000, 2).error(),
            "the 4 coin(s) with cost basis can't cover this amount plus fee; 2 coin(s) have no basis recorded. Add "
            "basis on the Coins page or lower the amount.");
  // Neither of these two coins has both cost and date, so the message counts all spendable coins
  // rather than the shortfall.
  EXPECT_EQ(select_lowest_tax({candidates[4], candidates[5]}, coins, 1, 1).error(),
            "\"Lowest tax impact\" needs cost basis, and none of this wallet's 2 spendable coin(s) has one. Add it on "
            "the Coins page.");
  // With no coins at all, the same message reports 0.
  EXPECT_EQ(select_lowest_tax({}, {}, 1, 1).error(),
            "\"Lowest tax impact\" needs cost basis, and none of this wallet's 0 spendable coin(s) has one. Add it on "
            "the Coins page.");
}

TEST(CoinSelection, StrategyNamesAreExact) {
  EXPECT_EQ(optimization_from_name("privacy"), Optimization::Privacy);
  EXPECT_EQ(optimization_from_name("fragmentation"), Optimization::Fragmentation);
  // Matching is case-sensitive, and an empty name yields no strategy.
  EXPECT_FALSE(optimization_from_name("Fee"));
  EXPECT_FALSE(optimization_from_name(""));
}

}  // namespace
}  // namespace pelto::spending
