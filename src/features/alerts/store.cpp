/*
 * Keeps the alert events shown to the user and the per-wallet balance thresholds in SQLite. Each
 * function prepares its statement on the caller's connection, binds parameters by position, and
 * then either runs it once or steps through its rows into a JSON array or a vector. PELTO_TRY and
 * PELTO_CHECK hand any failure from prepare, step or run straight back to the caller. No state is
 * kept between calls; the connection is all they share.
 */
#include "features/alerts/store.h"

#include "util/uuid.h"

namespace pelto::alerts {
namespace {

// OR IGNORE skips, without error, a row that breaks any uniqueness rule of the table, so the
// caller learns of a duplicate only through a change count of 0.
constexpr const char* kInsertEvent =
    "INSERT OR IGNORE INTO alert_events (id, kind, wallet_id, list_id, ref_id, message) VALUES (?1,?2,?3,?4,?5,?6)";
// Both listings select the same seven columns in the same order, which list_alert_events reads by
// index. Rows come newest first, at most 100 of them.
constexpr const char* kListUnread =
    "SELECT id, kind, wallet_id, list_id, message, created_at, read_at FROM alert_events WHERE read_at IS NULL "
    "ORDER BY created_at DESC LIMIT 100";
constexpr const char* kListAll =
    "SELECT id, kind, wallet_id, list_id, message, created_at, read_at FROM alert_events "
    "ORDER BY created_at DESC LIMIT 100";
// Stamps the current UTC time with fractional seconds, and only on rows not read yet.
constexpr const char* kMarkAllRead =
    "UPDATE alert_events SET read_at = strftime('%Y-%m-%dT%H:%M:%fZ','now') WHERE read_at IS NULL";
// COALESCE keeps a read time that is already set, so marking an event twice keeps the first time.
constexpr const char* kMarkOneRead =
    "UPDATE alert_events SET read_at = COALESCE(read_at, strftime('%Y-%m-%dT%H:%M:%fZ','now')) WHERE id = ?1";
// The inner join drops thresholds whose wallet is archived or has no wallets row.
constexpr const char* kActiveBalanceAlerts =
    "SELECT b.wallet_id, b.threshold_sats, b.is_above, w.name FROM balance_alerts b JOIN wallets w ON w.id = "
    "b.wallet_id WHERE w.archived = 0";
constexpr const char* kSetAbove = "UPDATE balance_alerts SET is_above = ?2 WHERE wallet_id = ?1";
constexpr const char* kListBalanceAlerts = "SELECT wallet_id, threshold_sats, is_above FROM balance_alerts";
// ON CONFLICT(wallet_id) needs a unique index on wallet_id. On a conflict, both the threshold and
// the state are replaced.
constexpr const char* kUpsertBalanceAlert =
    "INSERT INTO balance_alerts (wallet_id, threshold_sats, is_above) VALUES (?1,?2,?3) "
    "ON CONFLICT(wallet_id) DO UPDATE SET threshold_sats = excluded.threshold_sats, is_above = excluded.is_above";
constexpr const char* kDeleteBalanceAlert = "DELETE FROM balance_alerts WHERE wallet_id = ?1";

}  // namespace

Result<int64_t> insert_alert_event(db::Connection& conn, std::string_view kind,
                                   const std::optional<std::string>& wallet_id,
                                   const std::optional<std::string>& list_id,
                                   const std::optional<std::string>& ref_id, const std::string& message) {
  auto stmt = PELTO_TRY(conn.prepare(kInsertEvent));
  // A fresh id is drawn on each call and bound to ?1; the other values bind to ?2 through ?6 in
  // order.
  stmt.bind_all(new_uuid_v4(), kind, wallet_id, list_id, ref_id, message);
  PELTO_CHECK(stmt.run());
  // changes() counts the rows the last statement touched: 1 when the event was added, 0 when it
  // was ignored.
  return conn.changes();
}

Result<Json> list_alert_events(db::Connection& conn, bool include_read) {
  auto stmt = PELTO_TRY(conn.prepare(include_read ? kListAll : kListUnread));
  Json out = Json::array();
  while (PELTO_TRY(stmt.step())) {
    Json e = Json::object();
    e["id"] = stmt.column_text(0);
    e["kind"] = stmt.column_text(1);
    // A NULL column becomes JSON null instead of an empty string.
    e["wallet_id"] = json_or_null(stmt.column_opt_text(2));
    e["list_id"] = json_or_null(stmt.column_opt_text(3));
    e["message"] = stmt.column_text(4);
    e["created_at"] = stmt.column_text(5);
    e["read_at"] = json_or_null(stmt.column_opt_text(6));
    out.push_back(std::move(e));
  }
  return out;
}

Status mark_alert_events_read(db::Connection& conn, const std::optional<std::vector<std::string>>& ids) {
  // A missing list marks every unread event. An empty list marks nothing.
  if (!ids) {
    auto stmt = PELTO_TRY(conn.prepare(kMarkAllRead));
    return stmt.run();
  }
  for (const auto& id : *ids) {
    // Ids unknown to the table update no row and are not errors. The first failure stops the loop,
    // and events marked before it stay read.
    auto stmt = PELTO_TRY(conn.prepare(kMarkOneRead));
    stmt.bind(1, id);
    PELTO_CHECK(stmt.run());
  }
  return {};
}

Result<std::vector<BalanceAlertRow>> active_balance_alerts(db::Connection& conn) {
  auto stmt = PELTO_TRY(conn.prepare(kActiveBalanceAlerts));
  std::vector<BalanceAlertRow> out;
  while (PELTO_TRY(stmt.step()))
    out.push_back({stmt.column_text(0), stmt.column_int(1), stmt.column_int(2) != 0, stmt.column_text(3)});
  return out;
}

Status set_balance_alert_state(db::Connection& conn, std::string_view wallet_id, bool is_above) {
  auto stmt = PELTO_TRY(conn.prepare(kSetAbove));
  // Binds wallet_id to ?1 and is_above to ?2. A wallet with no threshold row updates nothing.
  stmt.bind_all(wallet_id, is_above);
  return stmt.run();
}

Result<Json> list_balance_alert_rows(db::Connection& conn) {
  auto stmt = PELTO_TRY(conn.prepare(kListBalanceAlerts));
  Json out = Json::array();
  while (PELTO_TRY(stmt.step())) {
    Json a = Json::object();
    a["wallet_id"] = stmt.column_text(0);
    a["threshold_sats"] = stmt.column_int(1);
    a["is_above"] = stmt.column_int(2) != 0;
    out.push_back(std::move(a));
  }
  return out;
}

Status upsert_balance_alert(db::Connection& conn, std::string_view wallet_id, int64_t threshold_sats, bool is_above) {
  auto stmt = PELTO_TRY(conn.prepare(kUpsertBalanceAlert));
  stmt.bind_all(wallet_id, threshold_sats, is_above);
  return stmt.run();
}

Status delete_balance_alert(db::Connection& conn, std::string_view wallet_id) {
  auto stmt = PELTO_TRY(conn.prepare(kDeleteBalanceAlert));
  stmt.bind(1, wallet_id);
  return stmt.run();
}

}  // namespace pelto::alerts
