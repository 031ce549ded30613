/*
 * Builds coin candidates from a wallet's Utxo rows and picks coins for a payment by several
 * orderings, each cut by greedy_select at the shortest prefix whose quick test pays amount plus
 * fee. The lowest-tax path keeps only coins with cost basis, ordered by highest cost per sat;
 * select_by_size takes the largest first or, for privacy, prefers a single script type and a
 * single sufficient coin; select_smallest_first goes smallest first. Each result passes through
 * selection_result, which keeps ids in chosen order and reduces script types to a sorted distinct
 * list.
 */
#include "features/spending/selection.h"

#include <algorithm>
#include <map>
#include <span>

#include "bitcoin/network.h"

namespace pelto::spending {

namespace {

// Ties on amount go to the smaller id so the order, and thus the selection, does not depend on
// input order.
bool larger_first(const CoinCandidate& a, const CoinCandidate& b) {
  if (a.amount_sats != b.amount_sats) return a.amount_sats > b.amount_sats;
  return a.id < b.id;
}

bool covers_alone(const CoinCandidate& coin, uint64_t amount_sats, double fee_rate) {
  return covers_amount_and_fee(std::span(&coin, 1), amount_sats, fee_rate);
}

}  // namespace

std::optional<Optimization> optimization_from_name(std::string_view name) {
  if (name == "tax") return Optimization::Tax;
  if (name == "privacy") return Optimization::Privacy;
  if (name == "fee") return Optimization::Fee;
  if (name == "fragmentation") return Optimization::Fragmentation;
  return std::nullopt;
}

std::string_view optimization_name(Optimization optimization) {
  switch (optimization) {
    case Optimization::Tax: return "tax";
    case Optimization::Privacy: return "privacy";
    case Optimization::Fee: return "fee";
    case Optimization::Fragmentation: return "fragmentation";
  }
  // Reached only by a value outside the four enumerators.
  return "fee";
}

std::string needs_cost_basis_text(size_t spendable_coins) {
  return "\"Lowest tax impact\" needs cost basis, and none of this wallet's " + std::to_string(spendable_coins) +
         " spendable coin(s) has one. Add it on the Coins page.";
}

bool is_plausible_amount(int64_t amount_sats) { return amount_sats > 0 && amount_sats <= bitcoin::kMaxMoneySats; }

// addresses must be index-aligned with coins and at least as long; a missing address makes the
// coin "unknown", sized at 91 vB. Coins failing is_plausible_amount are skipped, so the result can
// be shorter than coins and its positions no longer match.
std::vector<CoinCandidate> coin_candidates(const std::vector<Utxo>& coins,
                                           const std::vector<std::optional<std::string>>& addresses) {
  std::vector<CoinCandidate> candidates;
  candidates.reserve(coins.size());
  for (size_t i = 0; i < coins.size(); ++i) {
    const Utxo& coin = coins[i];
    if (!is_plausible_amount(coin.amount_sats)) continue;
    const std::optional<std::string>& address = addresses[i];
    candidates.push_back(CoinCandidate{coin.id, std::string(address ? classify_address_script(*address) : "unknown"),
                                       static_cast<uint64_t>(coin.amount_sats)});
  }
  return candidates;
}

std::vector<CoinCandidate> sort_by_amount_desc(std::vector<CoinCandidate> candidates) {
  std::sort(candidates.begin(), candidates.end(), larger_first);
  return candidates;
}

std::vector<CoinCandidate> filter_by_script_type(const std::vector<CoinCandidate>& ordered, std::string_view script_type) {
  std::vector<CoinCandidate> group;
  for (const auto& c : ordered)
    if (c.script_type == script_type) group.push_back(c);
  return group;
}

// Example at 2 sat/vB for 100,000 sats over two p2wpkh coins of 80,000 and 30,000: after the
// first, 140.5 vB gives a 281-sat fee and a 100,281 need, unmet; after the second, 208.5 vB gives
// 417 and 100,417, met by 110,000, so both are returned.
std::optional<std::vector<CoinCandidate>> greedy_select(const std::vector<CoinCandidate>& ordered, uint64_t amount_sats,
                                                        double fee_rate) {
  // The quick test of a run is its total against 72.5 vB plus each coin's size; both grow one coin at a
  // time, so the test is kept running rather than asked again over the whole run.
  uint64_t total = 0;
  double size = kQuickTxAllowanceVbytes;
  for (size_t n = 0; n < ordered.size(); ++n) {
    total = saturating_add(total, ordered[n].amount_sats);
    size += quick_input_vbytes(ordered[n].script_type);
    if (pays_amount_and_fee(total, size, amount_sats, fee_rate)) {
      return std::vector<CoinCandidate>(ordered.begin(), ordered.begin() + static_cast<long>(n + 1));
    }
  }
  return std::nullopt;
}

CoinSelection selection_result(const std::vector<CoinCandidate>& chosen) {
  CoinSelection s;
  for (const auto& c : chosen) {
    s.selected_ids.push_back(c.id);
    s.script_types.push_back(c.script_type);
    s.total_amount_sats = saturating_add(s.total_amount_sats, c.amount_sats);
  }
  // Sorted and deduplicated, so single_script_type is true only when every chosen coin shares one
  // type; an empty choice gives false.
  std::sort(s.script_types.begin(), s.script_types.end());
  s.script_types.erase(std::unique(s.script_types.begin(), s.script_types.end()), s.script_types.end());
  s.single_script_type = s.script_types.size() == 1;
  return s;
}

Result<CoinSelection> select_lowest_tax(const std::vector<CoinCandidate>& candidates, const std::vector<Utxo>& coins,
                                        uint64_t amount_sats, double fee_rate) {
  // Keys view the ids inside coins, so coins must outlive this map; only coins with cost basis are
  // entered, and candidates without a match are left out of the ordering.
  std::map<std::string_view, const Utxo*> by_id;
  for (const Utxo& coin : coins)
    if (has_cost_basis(coin)) by_id.emplace(coin.id, &coin);
  struct Lot {
    const CoinCandidate* candidate;
    double cost_per_sat;
    std::string_view date;
  };
  std::vector<Lot> lots;
  for (const auto& c : candidates) {
    auto it = by_id.find(c.id);
    if (it == by_id.end()) continue;
    const double cost = *it->second->acquisition_cost_fiat;
    lots.push_back({&c, c.amount_sats == 0 ? 0.0 : cost / static_cast<double>(c.amount_sats),
                    *it->second->acquisition_date});
  }
  if (lots.empty()) return fail(needs_cost_basis_text(candidates.size()));
  // Highest cost per sat first: 50,000 sats bought for 20 (0.0004 each) comes before 50,000 bought
  // for 10 (0.0002); equal costs go to the earlier date, then the smaller id.
  std::stable_sort(lots.begin(), lots.end(), [](const Lot& a, const Lot& b) {
    if (a.cost_per_sat > b.cost_per_sat) return true;
    if (b.cost_per_sat > a.cost_per_sat) return false;
    if (a.date != b.date) return a.date < b.date;
    return a.candidate->id < b.candidate->id;
  });
  std::vector<CoinCandidate> ordered;
  for (const auto& lot : lots) ordered.push_back(*lot.candidate);
  auto chosen = greedy_select(ordered, amount_sats, fee_rate);
  if (!chosen) {
    return fail("the " + std::to_string(lots.size()) + " coin(s) with cost basis can't cover this amount plus fee; " +
                std::to_string(candidates.size() - lots.size()) +
                " coin(s) have no basis recorded. Add basis on the Coins page or lower the amount.");
  }
  return selection_result(*chosen);
}

std::optional<CoinSelection> select_by_size(const std::vector<CoinCandidate>& candidates, uint64_t amount_sats,
                                            double fee_rate, bool privacy) {
  std::vector<CoinCandidate> largest_first = sort_by_amount_desc(candidates);
  if (!privacy) {
    auto chosen = greedy_select(largest_first, amount_sats, fee_rate);
    if (!chosen) return std::nullopt;
    return selection_result(*chosen);
  }

  // Each distinct script type forms a group of its coins, largest first; a group counts only if it
  // alone passes the quick test, and the group with most coins wins, ties going to the larger
  // total. With no such group the mixed list is used.
  std::vector<std::string> types;
  for (const auto& c : candidates) types.push_back(c.script_type);
  std::sort(types.begin(), types.end());
  types.erase(std::unique(types.begin(), types.end()), types.end());
  std::optional<std::vector<CoinCandidate>> best;
  uint64_t best_total = 0;
  for (const auto& type : types) {
    auto group = filter_by_script_type(largest_first, type);
    if (!covers_amount_and_fee(group, amount_sats, fee_rate)) continue;
    uint64_t total = 0;
    for (const auto& c : group) total = saturating_add(total, c.amount_sats);
    if (!best || group.size() > best->size() || (group.size() == best->size() && total > best_total)) {
      best = std::move(group);
      best_total = total;
    }
  }
  std::vector<CoinCandidate> working = best ? std::move(*best) : std::move(largest_first);

  // The largest coin is dropped when the rest still pass the quick test.
  if (working.size() >= 2 &&
      covers_amount_and_fee(std::span(working).subspan(1), amount_sats, fee_rate)) {
    working.erase(working.begin());
  }
  // Walking from the smallest coin upward, the first that covers amount plus fee alone is taken by
  // itself: for 100,000 sats at 2 sat/vB, p2wpkh coins of 300,000, 120,000 and 50,000 lose the
  // 300,000 above, then give the 120,000 coin (need 100,281).
  for (auto it = working.rbegin(); it != working.rend(); ++it) {
    if (covers_alone(*it, amount_sats, fee_rate)) return selection_result({*it});
  }
  // Otherwise the largest coins of the working list are taken until the quick test passes.
  auto chosen = greedy_select(working, amount_sats, fee_rate);
  if (!chosen) return std::nullopt;
  return selection_result(*chosen);
}

std::optional<CoinSelection> select_smallest_first(const std::vector<CoinCandidate>& candidates, uint64_t amount_sats,
                                                   double fee_rate) {
  std::vector<CoinCandidate> ordered = candidates;
  // Smallest first with ids breaking ties, so small coins are spent before larger ones.
  std::sort(ordered.begin(), ordered.end(), [](const CoinCandidate& a, const CoinCandidate& b) {
    if (a.amount_sats != b.amount_sats) return a.amount_sats < b.amount_sats;
    return a.id < b.id;
  });
  auto chosen = greedy_select(ordered, amount_sats, fee_rate);
  if (!chosen) return std::nullopt;
  return selection_result(*chosen);
}

}  // namespace pelto::spending
