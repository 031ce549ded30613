/*
 * Reads and writes the two key/value tables, preferences and db_meta, through two shared runners.
 * lookup_text answers the first row's text or none, and run_statement binds its values in order to
 * ?1, ?2 and runs an insert-or-update or a delete. Each prepare, step or run failure comes back
 * through sqlite_error.
 */
#include "db/meta.h"

#include "db/pool.h"

namespace pelto::db {
namespace {

constexpr std::string_view kReadPreference = "SELECT value FROM preferences WHERE key = ?1";
// On a key that already has a row, excluded.updated_at is the time computed for the attempted
// insert, so the update restamps the row even when the new value equals the old one.
constexpr std::string_view kWritePreference =
    "INSERT INTO preferences (key, value, updated_at) VALUES (?1, ?2, strftime('%Y-%m-%dT%H:%M:%fZ','now')) "
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at";
constexpr std::string_view kGetMeta = "SELECT value FROM db_meta WHERE key = ?1";
constexpr std::string_view kSetMeta =
    "INSERT INTO db_meta (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value";
constexpr std::string_view kDeleteMeta = "DELETE FROM db_meta WHERE key = ?1";

// Runs a one-value lookup: the text of the first row's first column, or none.
Result<std::optional<std::string>> lookup_text(Connection& conn, std::string_view sql, std::string_view key) {
  auto stmt = conn.prepare(sql);
  if (!stmt.ok()) return sqlite_error(stmt.error());
  stmt->bind(1, key);
  auto row = stmt->step();
  if (!row.ok()) return sqlite_error(row.error());
  // A key with no row gives an empty optional, not a failure.
  if (!*row) return std::optional<std::string>();
  return std::optional<std::string>(stmt->column_text(0));
}

// Values bind to ?1, ?2, … in argument order, so write_preference passes key then value. A
// statement that changes no row, such as deleting a key that is absent, still ends without
// failure.
template <class... A>
Status run_statement(Connection& conn, std::string_view sql, A&&... values) {
  auto stmt = conn.prepare(sql);
  if (!stmt.ok()) return sqlite_error(stmt.error());
  stmt->bind_all(std::forward<A>(values)...);
  auto done = stmt->run();
  if (!done.ok()) return sqlite_error(done.error());
  return {};
}

}  // namespace

Result<std::optional<std::string>> read_preference(Connection& conn, std::string_view key) {
  return lookup_text(conn, kReadPreference, key);
}

Status write_preference(Connection& conn, std::string_view key, std::string_view value) {
  return run_statement(conn, kWritePreference, key, value);
}

Result<std::optional<std::string>> get_db_meta(Connection& conn, std::string_view key) {
  return lookup_text(conn, kGetMeta, key);
}

Status set_db_meta(Connection& conn, std::string_view key, std::string_view value) {
  return run_statement(conn, kSetMeta, key, value);
}

Status delete_db_meta(Connection& conn, std::string_view key) { return run_statement(conn, kDeleteMeta, key); }

// Takes columns 0 and 1 of the row the statement currently stands on, so the caller must already
// have stepped onto a row.
std::pair<std::string, std::string> map_string_pair_row(const Statement& row) {
  return {row.column_text(0), row.column_text(1)};
}

}  // namespace pelto::db
