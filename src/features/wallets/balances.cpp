// Balances by the wallet balance rule, the portfolio summary and wallets shown from an imported snapshot.
#include <map>

#include "features/wallets/wallet.h"
#include "features/wallets/handlers.h"

namespace pelto {

namespace {

#define PELTO_BALANCE_SELECT                                                                             \
  "SELECT w.id, w.custody_type, w.risk_level, w.source_type, w.manual_balance_sats, w.last_synced_at, "  \
  "(SELECT balance_sats FROM wallet_snapshots s WHERE s.wallet_id = w.id) AS snapshot_sats "            \
  "FROM wallets w "
constexpr const char* kBalancesActive = PELTO_BALANCE_SELECT "WHERE w.archived = 0 ORDER BY w.created_at ASC";
constexpr const char* kBalancesAll = PELTO_BALANCE_SELECT "ORDER BY w.created_at ASC";
#undef PELTO_BALANCE_SELECT

// Added up here rather than by SQL's SUM, which fails whole on a damaged amount near the 64-bit limit.
// "+u.spent" keeps the planner on the wallet index: left to itself it walks idx_utxos_spent, which holds
// nearly every coin, once per wallet (a second for 50 wallets and 100,000 coins).
constexpr const char* kUnspentAmounts = "SELECT amount_sats FROM utxos u WHERE u.wallet_id = ?1 AND +u.spent = 0";

constexpr const char* kSnapshotWallets =
    "SELECT w.id, w.name, s.balance_sats, s.as_of FROM wallets w "
    "JOIN wallet_snapshots s ON s.wallet_id = w.id "
    "WHERE w.archived = 0 AND w.last_synced_at IS NULL AND s.balance_sats BETWEEN 0 AND ?1 "
    "AND NOT EXISTS (SELECT 1 FROM utxos u WHERE u.wallet_id = w.id AND +u.spent = 0) "
    "ORDER BY w.created_at ASC";

constexpr const char* kTooLarge = "wallet balances are too large to add up";

// Column positions of the balance query.
enum BalanceColumn { kId, kCustody, kRisk, kSource, kManual, kLastSynced, kSnapshot };

Status add_checked(int64_t& sum, int64_t amount) {
  if (__builtin_add_overflow(sum, amount, &sum)) return fail(kTooLarge);
  return {};
}

Result<int64_t> unspent_sats(db::Connection& conn, const std::string& wallet_id) {
  auto stmt = PELTO_TRY(conn.prepare(kUnspentAmounts));
  stmt.bind(1, wallet_id);
  int64_t sum = 0;
  while (PELTO_TRY(stmt.step())) PELTO_CHECK(add_checked(sum, stmt.column_int(0)));
  return sum;
}

// The wallet balance rule: a manual wallet counts its hand-entered figure; any other its unspent coins;
// a never-synced wallet without coins its imported snapshot when that is a plausible amount.
Result<WalletBalance> read_wallet_balance_row(db::Connection& conn, const db::Statement& row) {
  WalletBalance b{row.column_text(kId), row.column_text(kCustody), row.column_text(kRisk), 0, false};
  if (row.column_text(kSource) == "manual") {
    b.balance_sats = row.column_opt_int(kManual).value_or(0);
    return b;
  }
  int64_t unspent = PELTO_TRY(unspent_sats(conn, b.wallet_id));
  if (unspent != 0) {
    b.balance_sats = unspent;
    return b;
  }
  if (row.is_null(kLastSynced) && !row.is_null(kSnapshot)) {
    int64_t snapshot = row.column_int(kSnapshot);
    if (snapshot >= 0 && snapshot <= kMaxSnapshotSats) {
      b.balance_sats = snapshot;
      b.is_snapshot = true;
    }
  }
  return b;
}

struct Group {
  int64_t total_sats = 0;
  int64_t wallet_count = 0;
};

Json write_groups(const std::map<std::string, Group>& groups, const char* key) {
  Json out = Json::array();
  for (const auto& [name, g] : groups) {  // std::map orders by byte order of the key text
    Json entry = Json::object();
    entry[key] = name;
    entry["total_sats"] = g.total_sats;
    entry["wallet_count"] = g.wallet_count;
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace

Result<std::vector<WalletBalance>> query_wallet_balances(db::Connection& conn, bool include_archived) {
  auto stmt = PELTO_TRY(conn.prepare(include_archived ? kBalancesAll : kBalancesActive));
  std::vector<WalletBalance> out;
  while (PELTO_TRY(stmt.step())) out.push_back(PELTO_TRY(read_wallet_balance_row(conn, stmt)));
  return out;
}

Result<Json> handle_list_wallet_balances(AppState& state, Args& args) {
  bool include_archived = PELTO_TRY(args.opt_boolean("includeArchived")).value_or(false);
  auto conn = PELTO_TRY(state.connection_from_state());
  auto balances = PELTO_TRY(query_wallet_balances(*conn, include_archived));
  Json out = Json::array();
  for (const WalletBalance& b : balances) {
    Json entry = Json::object();
    entry["wallet_id"] = b.wallet_id;
    entry["balance_sats"] = b.balance_sats;
    entry["is_snapshot"] = b.is_snapshot;
    out.push_back(std::move(entry));
  }
  return out;
}

Result<Json> handle_portfolio_summary(AppState& state, Args&) {
  auto conn = PELTO_TRY(state.connection_from_state());
  auto balances = PELTO_TRY(query_wallet_balances(*conn, false));
  int64_t total = 0;
  std::map<std::string, Group> by_custody;
  std::map<std::string, Group> by_risk;
  for (const WalletBalance& b : balances) {
    PELTO_CHECK(add_checked(total, b.balance_sats));
    Group& custody = by_custody[b.custody_type];
    PELTO_CHECK(add_checked(custody.total_sats, b.balance_sats));
    Group& risk = by_risk[b.risk_level];
    PELTO_CHECK(add_checked(risk.total_sats, b.balance_sats));
    ++custody.wallet_count;
    ++risk.wallet_count;
  }
  Json out = Json::object();
  out["total_sats"] = total;
  out["wallet_count"] = static_cast<int64_t>(balances.size());
  out["by_custody_type"] = write_groups(by_custody, "custody_type");
  out["by_risk_level"] = write_groups(by_risk, "risk_level");
  return out;
}

Result<Json> handle_snapshot_wallets(AppState& state, Args&) {
  auto conn = PELTO_TRY(state.connection_from_state());
  auto stmt = PELTO_TRY(conn->prepare(kSnapshotWallets));
  stmt.bind(1, kMaxSnapshotSats);
  Json out = Json::array();
  while (PELTO_TRY(stmt.step())) {
    Json entry = Json::object();
    entry["wallet_id"] = stmt.column_text(0);
    entry["name"] = stmt.column_text(1);
    entry["balance_sats"] = stmt.column_int(2);
    entry["as_of"] = stmt.column_text(3);
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace pelto
