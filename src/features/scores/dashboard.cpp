/*
 * Builds the privacy dashboard from the database. It counts active wallets and loads every unspent
 * coin of non-archived wallets. dashboard_coin_sections then tallies those coins into a script
 * mix, address reuse and a consolidation level, working only on the coin vector with no database
 * access. Last, the first enabled Electrum node is described as the sync source, and a failure
 * there degrades to an unconfigured answer instead of failing the dashboard.
 */
#include "features/scores/dashboard.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>

#include "features/scores/query.h"
#include "features/spending/script_types.h"

namespace pelto::scores {
namespace {

constexpr std::string_view kActiveWallets = "SELECT COUNT(*) FROM wallets WHERE archived = 0";
// The LEFT JOIN keeps coins that have no address row, with a NULL address. The outpoint is built
// as "txid:vout" so the reuse tally can tell coins apart.
constexpr std::string_view kUnspentCoins =
    "SELECT a.address, u.amount_sats, u.txid || ':' || u.vout FROM utxos u JOIN wallets w ON w.id = u.wallet_id LEFT JOIN addresses a ON "
    "a.id = u.address_id WHERE u.spent = 0 AND w.archived = 0";
// The default node wins; among equals, the oldest one wins.
constexpr std::string_view kSyncSource =
    "SELECT label, host, port, use_tls, last_connected_at FROM node_configs WHERE kind = 'electrum' AND enabled = 1 "
    "ORDER BY is_default DESC, created_at ASC LIMIT 1";
// Coins below this count as small in the consolidation check.
constexpr uint64_t kSmallCoinSats = 10000;

// Sums that cannot wrap: the total of real coins is far below this, and a damaged row saturates.
uint64_t add_saturating(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// to_chars with precision 0 rounds to a whole number, so 83.6 gives "84"; if it fails, "0" is
// shown.
std::string whole_percent(double value) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 0);
  return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

// A failed prepare, a failed step and an empty result all return the same not-configured object.
Json sync_source(db::Connection& conn) {
  Json none{{"configured", false}, {"label", nullptr}, {"host", nullptr}, {"port", nullptr}, {"use_tls", false},
            {"last_connected_at", nullptr},
            {"note", "No Electrum server configured, so wallets can't sync. Add one in Node Ops."}};
  auto stmt = conn.prepare(kSyncSource);
  if (!stmt.ok()) return none;
  auto row = stmt->step();
  if (!row.ok() || !*row) return none;
  return Json{{"configured", true},
              {"label", stmt->column_text(0)},
              {"host", stmt->column_text(1)},
              {"port", stmt->column_int(2)},
              {"use_tls", stmt->column_int(3) != 0},
              {"last_connected_at", json_or_null(stmt->column_opt_text(4))},
              {"note",
               "Wallet sync asks this Electrum server about your addresses, so the server operator can see which "
               "addresses are yours. On hardware you run yourself, that stays on your network."}};
}

}  // namespace

// The total, largest, small count and script mix count every coin given, including duplicates.
// Only the reuse tally drops repeats of the same (address, outpoint). Coins with no address are
// filed under "unknown" and left out of reuse.
Json dashboard_coin_sections(const std::vector<DashboardCoin>& coins) {
  struct Tally {
    int64_t count = 0;
    uint64_t sats = 0;
  };
  uint64_t total = 0, largest = 0;
  int64_t small = 0;
  std::map<std::string, Tally> by_script;
  std::map<std::string, Tally> by_address;
  std::set<std::pair<std::string, std::string>> seen;  // (address, outpoint): a coin watched twice counts once
  for (const auto& coin : coins) {
    total = add_saturating(total, coin.amount_sats);
    largest = std::max(largest, coin.amount_sats);
    if (coin.amount_sats < kSmallCoinSats) ++small;
    std::string script = coin.address ? std::string(spending::classify_address_script(*coin.address)) : "unknown";
    auto& s = by_script[script];
    ++s.count, s.sats = add_saturating(s.sats, coin.amount_sats);
    // emplace reports true only the first time a pair is seen, so a repeated pair adds nothing to
    // by_address.
    if (coin.address && seen.emplace(*coin.address, coin.outpoint).second) {
      auto& a = by_address[*coin.address];
      ++a.count, a.sats = add_saturating(a.sats, coin.amount_sats);
    }
  }

  // Count descending, then the name in byte order (the maps are already in byte order).
  std::vector<std::pair<std::string, Tally>> scripts(by_script.begin(), by_script.end());
  std::stable_sort(scripts.begin(), scripts.end(), [](const auto& a, const auto& b) { return a.second.count > b.second.count; });
  Json mix = Json::array();
  for (const auto& [script, t] : scripts) mix.push_back(Json{{"script", script}, {"count", t.count}, {"sats", t.sats}});

  std::vector<std::pair<std::string, Tally>> reused;
  int64_t reused_coins = 0;
  uint64_t reused_sats = 0;
  // An address counts as reused when it holds more than one distinct coin.
  for (const auto& [address, t] : by_address)
    if (t.count > 1) {
      reused.emplace_back(address, t);
      reused_coins += t.count;
      reused_sats = add_saturating(reused_sats, t.sats);
    }
  const int64_t reused_addresses = static_cast<int64_t>(reused.size());
  std::stable_sort(reused.begin(), reused.end(), [](const auto& a, const auto& b) { return a.second.count > b.second.count; });
  // Only the top five are listed; reused_addresses was counted before the trim, so it still
  // reports every reused address.
  if (reused.size() > 5) reused.resize(5);
  Json worst = Json::array();
  for (const auto& [address, t] : reused) worst.push_back(Json{{"address", address}, {"coins", t.count}, {"sats", t.sats}});

  const int64_t n = static_cast<int64_t>(coins.size());
  // Both shares are percentages, and a zero total or zero count gives 0 rather than dividing by
  // zero.
  const double largest_share = total == 0 ? 0 : 100.0 * static_cast<double>(largest) / static_cast<double>(total);
  const double small_share = n == 0 ? 0 : 100.0 * static_cast<double>(small) / static_cast<double>(n);
  std::string level, detail;
  // The checks run in order, so fragmentation wins over concentration. Example: 12 coins with 6
  // under 10000 sats is a 50% small share and reads as fragmented even if one coin holds 90% of
  // the total.
  if (n < 2) {
    level = "n/a", detail = "Fewer than two coins, so there is nothing to compare.";
  } else if (n >= 10 && small_share >= 50) {
    level = "fragmented";
    detail = std::to_string(small) + " of " + std::to_string(n) + " coins are under " + std::to_string(kSmallCoinSats) +
             " sats. Spending them takes many inputs, which links them together and costs more in fees.";
  } else if (largest_share >= 80) {
    level = "concentrated";
    detail = "One coin holds " + whole_percent(largest_share) +
             "% of the total. Most spends will move most of your balance in one transaction.";
  } else {
    level = "balanced", detail = "No single coin dominates and small coins are not piling up.";
  }
  return Json{{"utxo_count", n},
              {"total_sats", total},
              {"script_mix", std::move(mix)},
              {"reuse",
               {{"reused_addresses", reused_addresses},
                {"coins_on_reused_addresses", reused_coins},
                {"sats_on_reused_addresses", reused_sats},
                {"worst", std::move(worst)}}},
              {"consolidation",
               {{"level", level},
                {"largest_share_pct", largest_share},
                {"small_coin_share_pct", small_share},
                {"detail", detail}}}};
}

Result<Json> privacy_dashboard(db::Connection& conn) {
  const int64_t wallets = PELTO_TRY(count(conn, kActiveWallets));
  std::vector<DashboardCoin> coins;
  {
    auto stmt = PELTO_TRY(conn.prepare(kUnspentCoins));
    while (PELTO_TRY(stmt.step())) {
      int64_t amount = stmt.column_int(1);
      // Negative stored amounts are clamped to 0 before the unsigned conversion so they cannot
      // wrap into huge values.
      coins.push_back({stmt.column_opt_text(0), static_cast<uint64_t>(std::max<int64_t>(amount, 0)), stmt.column_text(2)});
    }
  }
  Json answer{{"wallet_count", wallets}};
  Json sections = dashboard_coin_sections(coins);  // kept alive: items() only refers to it
  // The section keys are moved in after wallet_count, and sync_source is added last.
  for (auto& [key, value] : sections.items()) answer[key] = std::move(value);
  answer["sync_source"] = sync_source(conn);
  return answer;
}

}  // namespace pelto::scores
