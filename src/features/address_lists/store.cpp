/*
 * SQL text and thin wrappers for the `address_lists` and `saved_addresses` tables, all built on
 * three helpers (`run`, `text_of`, `int_of`) that prepare a statement, bind values as ?1, ?2… in
 * order and step it. Commands use the single-row readers and writers directly. The check path
 * reads `saved_addresses_for_check`, writes its findings with `record_check` in one immediate
 * transaction, and the alert evaluation then reads `used_saved_addresses_not_alerted` and
 * `list_low_states` and writes back `low_alerted`. Timestamps are made by SQLite as UTC text with
 * milliseconds, never by C++.
 */
#include "features/address_lists/store.h"

#include "bitcoin/network.h"
#include "util/uuid.h"

namespace pelto::address_lists {
namespace {

// The one column order that `read_saved_address_row` reads by index; a column added here needs a
// matching index there. The macro is undefined right after its two uses.
#define PELTO_SAVED_ROW \
  "SELECT id, address, label, position, given_out_at, used_at, received_sats, device_checked_at, created_at FROM saved_addresses"
constexpr const char* kSavedById = PELTO_SAVED_ROW " WHERE id = ?1";
// Unused rows first, then used ones, because `used_at IS NOT NULL` is 0 for unused and 1 for used;
// within each group by position.
constexpr const char* kSavedOfList = PELTO_SAVED_ROW " WHERE list_id = ?1 ORDER BY used_at IS NOT NULL, position";
#undef PELTO_SAVED_ROW
constexpr const char* kLists = "SELECT id, name, network, low_at, last_checked_at FROM address_lists ORDER BY created_at";
constexpr const char* kInsertList = "INSERT INTO address_lists (id, name, network) VALUES (?1,?2,?3)";
constexpr const char* kUpdateList = "UPDATE address_lists SET name = ?2, low_at = ?3 WHERE id = ?1";
constexpr const char* kDeleteList = "DELETE FROM address_lists WHERE id = ?1";
constexpr const char* kDeleteSaved = "DELETE FROM saved_addresses WHERE id = ?1";
constexpr const char* kSetLabel = "UPDATE saved_addresses SET label = ?2 WHERE id = ?1";
// ?2 is the bool: true stamps the current UTC time, false clears the stamp.
constexpr const char* kSetChecked =
    "UPDATE saved_addresses SET device_checked_at = CASE WHEN ?2 THEN strftime('%Y-%m-%dT%H:%M:%fZ','now') ELSE NULL "
    "END WHERE id = ?1";
constexpr const char* kListNetwork = "SELECT network FROM address_lists WHERE id = ?1";
constexpr const char* kListName = "SELECT name FROM address_lists WHERE id = ?1";
constexpr const char* kUnusedCount = "SELECT COUNT(*) FROM saved_addresses WHERE list_id = ?1 AND used_at IS NULL";
// COALESCE answers 0 for a list with no addresses instead of NULL.
constexpr const char* kHighestPosition = "SELECT COALESCE(MAX(position), 0) FROM saved_addresses WHERE list_id = ?1";
// Searches every list, not one; LIMIT 1 picks any one holder when several hold the address.
constexpr const char* kListHolding =
    "SELECT l.name FROM saved_addresses s JOIN address_lists l ON l.id = s.list_id WHERE s.address = ?1 LIMIT 1";
constexpr const char* kInsertSaved = "INSERT INTO saved_addresses (id, list_id, address, position) VALUES (?1,?2,?3,?4)";
// Lowest position that is neither used nor given out; the join drops rows whose list no longer
// exists.
constexpr const char* kNextFresh =
    "SELECT s.id FROM saved_addresses s JOIN address_lists l ON l.id = s.list_id WHERE s.list_id = ?1 AND "
    "s.used_at IS NULL AND s.given_out_at IS NULL ORDER BY s.position LIMIT 1";
constexpr const char* kGiveOut =
    "UPDATE saved_addresses SET given_out_at = strftime('%Y-%m-%dT%H:%M:%fZ','now') WHERE id = ?1";
constexpr const char* kForCheck =
    "SELECT s.id, s.address, l.network FROM saved_addresses s JOIN address_lists l ON l.id = s.list_id";
// The `used_at IS NULL` condition makes this change a row only on its first use, so
// `conn.changes()` afterwards counts first-time uses.
constexpr const char* kMarkUsed =
    "UPDATE saved_addresses SET used_at = COALESCE(used_at, strftime('%Y-%m-%dT%H:%M:%fZ','now')), received_sats = ?2 "
    "WHERE id = ?1 AND used_at IS NULL";
// Unlike the mark, this runs for already used rows too, so the amount tracks the latest check.
constexpr const char* kRefreshReceived = "UPDATE saved_addresses SET received_sats = ?2 WHERE id = ?1";
constexpr const char* kListNetworks = "SELECT id, network FROM address_lists";
constexpr const char* kStampChecked =
    "UPDATE address_lists SET last_checked_at = strftime('%Y-%m-%dT%H:%M:%fZ','now') WHERE id = ?1";
constexpr const char* kUsedNotAlerted =
    "SELECT s.id, s.list_id, l.name, s.address, s.label, s.received_sats FROM saved_addresses s "
    "JOIN address_lists l ON l.id = s.list_id WHERE s.used_at IS NOT NULL AND NOT EXISTS "
    "(SELECT 1 FROM alert_events e WHERE e.kind = 'saved_used' AND e.ref_id = s.id)";
// LEFT JOIN keeps lists with no addresses; for them `s.id IS NOT NULL` makes the sum 0 and
// COUNT(s.id) is 0. Example: one used, one given out and one fresh address give fresh 1, total 3.
constexpr const char* kLowStates =
    "SELECT l.id, l.name, l.low_at, l.low_alerted, "
    "COALESCE(SUM(s.id IS NOT NULL AND s.used_at IS NULL AND s.given_out_at IS NULL), 0), COUNT(s.id) "
    "FROM address_lists l LEFT JOIN saved_addresses s ON s.list_id = l.id GROUP BY l.id";
constexpr const char* kSetLowAlerted = "UPDATE address_lists SET low_alerted = ?2 WHERE id = ?1";

// Prepares, binds every value in order from ?1, and steps once; a prepare failure returns early.
template <class... A>
Status run(db::Connection& conn, const char* sql, A&&... values) {
  auto stmt = PELTO_TRY(conn.prepare(sql));
  stmt.bind_all(std::forward<A>(values)...);
  return stmt.run();
}

// First column of the first row, or none when the query finds no row.
Result<std::optional<std::string>> text_of(db::Connection& conn, const char* sql, std::string_view value) {
  auto stmt = PELTO_TRY(conn.prepare(sql));
  stmt.bind(1, value);
  if (!PELTO_TRY(stmt.step())) return std::optional<std::string>();
  return std::optional<std::string>(stmt.column_text(0));
}

// Answers 0 when there is no row, so an unknown list reads as an empty one.
Result<int64_t> int_of(db::Connection& conn, const char* sql, std::string_view value) {
  auto stmt = PELTO_TRY(conn.prepare(sql));
  stmt.bind(1, value);
  if (!PELTO_TRY(stmt.step())) return int64_t{0};
  return stmt.column_int(0);
}

}  // namespace

// Indices follow `PELTO_SAVED_ROW`: 0 id through 8 created_at; nullable columns read as optionals.
Result<SavedAddress> read_saved_address_row(const db::Statement& row) {
  SavedAddress a;
  a.id = row.column_text(0);
  a.address = row.column_text(1);
  a.label = row.column_opt_text(2);
  a.position = row.column_int(3);
  a.given_out_at = row.column_opt_text(4);
  a.used_at = row.column_opt_text(5);
  a.received_sats = row.column_opt_int(6);
  a.device_checked_at = row.column_opt_text(7);
  a.created_at = row.column_text(8);
  return a;
}

Json write_saved_address(const SavedAddress& a) {
  Json j = Json::object();
  j["id"] = a.id;
  j["address"] = a.address;
  j["label"] = json_or_null(a.label);
  j["position"] = a.position;
  j["given_out_at"] = json_or_null(a.given_out_at);
  j["used_at"] = json_or_null(a.used_at);
  j["received_sats"] = json_or_null(a.received_sats);
  j["device_checked_at"] = json_or_null(a.device_checked_at);
  j["created_at"] = a.created_at;
  // Derived, not stored: used wins over given out, and fresh is neither.
  j["state"] = a.state();
  return j;
}

Result<SavedAddress> load_saved_address(db::Connection& conn, std::string_view id) {
  auto stmt = PELTO_TRY(conn.prepare(kSavedById));
  stmt.bind(1, id);
  // A missing id becomes the `db::kNoRows` failure rather than an empty answer.
  if (!PELTO_TRY(stmt.step())) return fail(db::kNoRows);
  return read_saved_address_row(stmt);
}

Result<Json> list_address_lists(db::Connection& conn) {
  struct ListRow {
    std::string id, name, network;
    int64_t low_at;
    std::optional<std::string> last_checked_at;
  };
  std::vector<ListRow> lists;
  {
    auto stmt = PELTO_TRY(conn.prepare(kLists));
    while (PELTO_TRY(stmt.step()))
      lists.push_back({stmt.column_text(0), stmt.column_text(1), stmt.column_text(2), stmt.column_int(3),
                       stmt.column_opt_text(4)});
  }
  Json out = Json::array();
  for (const auto& l : lists) {
    auto stmt = PELTO_TRY(conn.prepare(kSavedOfList));
    stmt.bind(1, l.id);
    int64_t fresh = 0, given_out = 0, used = 0;
    Json addresses = Json::array();
    while (PELTO_TRY(stmt.step())) {
      SavedAddress a = PELTO_TRY(read_saved_address_row(stmt));
      const std::string state = a.state();
      (state == "used" ? used : state == "given_out" ? given_out : fresh) += 1;
      addresses.push_back(write_saved_address(a));
    }
    Json j = Json::object();
    j["id"] = l.id;
    j["name"] = l.name;
    j["network"] = l.network;
    j["low_at"] = l.low_at;
    j["last_checked_at"] = json_or_null(l.last_checked_at);
    j["fresh"] = fresh;
    j["given_out"] = given_out;
    j["used"] = used;
    // Low only when the list holds at least one address and fresh is at most `low_at`; with low_at
    // 3, fresh 3 is low and fresh 4 is not; an empty list is never low. This matches the rule
    // `evaluate_alerts` applies.
    j["low"] = !addresses.empty() && fresh <= l.low_at;
    j["addresses"] = std::move(addresses);
    out.push_back(std::move(j));
  }
  return out;
}

Status insert_address_list(db::Connection& conn, std::string_view id, std::string_view name, std::string_view network) {
  return run(conn, kInsertList, id, name, network);
}
Status update_list_settings(db::Connection& conn, std::string_view id, std::string_view name, int64_t low_at) {
  return run(conn, kUpdateList, id, name, low_at);
}
Status delete_address_list(db::Connection& conn, std::string_view id) { return run(conn, kDeleteList, id); }
Status delete_saved_address(db::Connection& conn, std::string_view id) { return run(conn, kDeleteSaved, id); }
Status set_saved_label(db::Connection& conn, std::string_view id, const std::optional<std::string>& label) {
  return run(conn, kSetLabel, id, label);
}
Status set_saved_checked(db::Connection& conn, std::string_view id, bool checked) {
  return run(conn, kSetChecked, id, checked);
}

Result<std::optional<std::string>> list_network(db::Connection& conn, std::string_view list_id) {
  return text_of(conn, kListNetwork, list_id);
}
Result<std::optional<std::string>> list_name(db::Connection& conn, std::string_view list_id) {
  return text_of(conn, kListName, list_id);
}
Result<int64_t> unused_count(db::Connection& conn, std::string_view list_id) { return int_of(conn, kUnusedCount, list_id); }
Result<int64_t> highest_position(db::Connection& conn, std::string_view list_id) {
  return int_of(conn, kHighestPosition, list_id);
}
Result<std::optional<std::string>> list_holding(db::Connection& conn, std::string_view address) {
  return text_of(conn, kListHolding, address);
}
Status insert_saved_address(db::Connection& conn, std::string_view list_id, std::string_view address, int64_t position) {
  // Each insert gets a new random id; the caller picks the position.
  return run(conn, kInsertSaved, new_uuid_v4(), list_id, address, position);
}

Result<std::optional<std::string>> next_fresh_address(db::Connection& conn, std::string_view list_id) {
  return text_of(conn, kNextFresh, list_id);
}
Status mark_given_out(db::Connection& conn, std::string_view id) { return run(conn, kGiveOut, id); }

Result<std::vector<SavedForCheck>> saved_addresses_for_check(db::Connection& conn) {
  auto stmt = PELTO_TRY(conn.prepare(kForCheck));
  std::vector<SavedForCheck> out;
  while (PELTO_TRY(stmt.step())) out.push_back({stmt.column_text(0), stmt.column_text(1), stmt.column_text(2)});
  return out;
}

// Nothing commits until the last step, so any failure returns before the commit. Example: three
// used addresses of which one was already marked give a result of 2, while all three get their
// amount refreshed.
Result<int64_t> record_check(db::Connection& conn, const std::vector<CheckedAddress>& used,
                             std::optional<bitcoin::Network> looked_up) {
  auto tx = PELTO_TRY(db::Transaction::begin(conn, db::Transaction::Kind::Immediate));
  int64_t newly_used = 0;
  for (const auto& u : used) {
    PELTO_CHECK(run(conn, kMarkUsed, u.id, u.received_sats));
    // Read right after the mark and before the refresh, which would otherwise overwrite the change
    // count.
    newly_used += conn.changes();
    PELTO_CHECK(run(conn, kRefreshReceived, u.id, u.received_sats));
  }
  std::vector<std::string> stamped;
  {
    // The matching ids are collected first and the stamps run after this statement is finished.
    auto lists = PELTO_TRY(conn.prepare(kListNetworks));
    while (PELTO_TRY(lists.step())) {
      // With no network looked up every list is stamped; otherwise only lists whose stored network
      // parses to the one asked.
      if (!looked_up || bitcoin::parse_network(lists.column_text(1)) == *looked_up) stamped.push_back(lists.column_text(0));
    }
  }
  for (const auto& id : stamped) PELTO_CHECK(run(conn, kStampChecked, id));
  PELTO_CHECK(tx->commit());
  return newly_used;
}

Result<std::vector<UsedSavedAddress>> used_saved_addresses_not_alerted(db::Connection& conn) {
  auto stmt = PELTO_TRY(conn.prepare(kUsedNotAlerted));
  std::vector<UsedSavedAddress> out;
  while (PELTO_TRY(stmt.step())) {
    out.push_back({stmt.column_text(0), stmt.column_text(1), stmt.column_text(2), stmt.column_text(3),
                   stmt.column_opt_text(4), stmt.column_opt_int(5)});
  }
  return out;
}

Result<std::vector<ListLowState>> list_low_states(db::Connection& conn) {
  auto stmt = PELTO_TRY(conn.prepare(kLowStates));
  std::vector<ListLowState> out;
  while (PELTO_TRY(stmt.step())) {
    // `low_alerted` is stored as an integer; any nonzero value reads as true.
    out.push_back({stmt.column_text(0), stmt.column_text(1), stmt.column_int(2), stmt.column_int(3) != 0,
                   stmt.column_int(4), stmt.column_int(5)});
  }
  return out;
}

// Written by the alert evaluation: true after a list's low alert, false once it is no longer low.
Status set_low_alerted(db::Connection& conn, std::string_view id, bool low_alerted) {
  return run(conn, kSetLowAlerted, id, low_alerted);
}

}  // namespace pelto::address_lists
