// Coin selection: the four strategies the user chooses between, over the wallet's spendable coins. Every
// strategy asks the quick coverage test (covers_amount_and_fee) while it grows a run of coins; they differ
// in which coins they consider and in what order. Everything here is pure. Orders are total (equal amounts
// by id), so the result never depends on the reading order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/coins/store.h"
#include "features/spending/script_types.h"
#include "util/result.h"

namespace pelto::spending {

enum class Optimization { Tax, Privacy, Fee, Fragmentation };

// "tax", "privacy", "fee" or "fragmentation"; anything else (other letter case included) is none.
std::optional<Optimization> optimization_from_name(std::string_view name);
std::string_view optimization_name(Optimization optimization);

// True for a coin whose stored amount can be spent: above 0 and at most 21 million BTC.
bool is_plausible_amount(int64_t amount_sats);

struct CoinSelection {
  std::vector<std::string> selected_ids;  // in the order the strategy added them
  std::vector<std::string> script_types;  // distinct, ascending
  uint64_t total_amount_sats = 0;
  bool single_script_type = false;
  size_t coin_count() const { return selected_ids.size(); }
};

// One candidate per coin with a plausible amount, in the given order; the script type comes from the coin's
// address text, given one per coin ("unknown" where there is none). Never fails.
std::vector<CoinCandidate> coin_candidates(const std::vector<Utxo>& coins,
                                           const std::vector<std::optional<std::string>>& addresses);

// Highest cost per satoshi first, only coins with a cost basis (ties: earlier acquisition date, then id).
// Fails with the "needs cost basis" text when no candidate has a basis, and with the "can't cover" text
// when those that have one cannot pay.
Result<CoinSelection> select_lowest_tax(const std::vector<CoinCandidate>& candidates, const std::vector<Utxo>& coins,
                                        uint64_t amount_sats, double fee_rate);
// The lowest-tax strategy's refusal when no spendable coin has a cost basis, counting the spendable coins.
std::string needs_cost_basis_text(size_t spendable_coins);
// privacy = false: largest first. privacy = true: the script type group that pays with the most coins (then
// the larger total, then the smaller name), without its largest coin when the rest still pays, then the
// smallest single coin that pays alone, else largest first.
std::optional<CoinSelection> select_by_size(const std::vector<CoinCandidate>& candidates, uint64_t amount_sats,
                                            double fee_rate, bool privacy);
// Smallest first.
std::optional<CoinSelection> select_smallest_first(const std::vector<CoinCandidate>& candidates, uint64_t amount_sats,
                                                   double fee_rate);

// Helpers shared by the strategies.
std::vector<CoinCandidate> sort_by_amount_desc(std::vector<CoinCandidate> candidates);
std::vector<CoinCandidate> filter_by_script_type(const std::vector<CoinCandidate>& ordered, std::string_view script_type);
// The shortest leading run that covers, or none (the empty run is never tested).
std::optional<std::vector<CoinCandidate>> greedy_select(const std::vector<CoinCandidate>& ordered, uint64_t amount_sats,
                                                        double fee_rate);
CoinSelection selection_result(const std::vector<CoinCandidate>& chosen);

}  // namespace pelto::spending
