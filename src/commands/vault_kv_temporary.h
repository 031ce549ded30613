// TEMPORARY: minimal readers and writers of db_meta and preferences for the vault until the shared
// key/value access functions are on main; then every call here switches to them and this file goes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite.h"
#include "util/result.h"

namespace pelto::vault_kv_temporary {

inline Result<std::optional<std::string>> get_db_meta(db::Connection& conn, std::string_view key) {
  constexpr const char* kSql = "SELECT value FROM db_meta WHERE key = ?1";
  auto stmt = conn.prepare(kSql);
  if (!stmt) return fail("sqlite error: " + stmt.error());
  stmt->bind(1, key);
  auto row = stmt->step();
  if (!row) return fail("sqlite error: " + row.error());
  if (!*row) return std::optional<std::string>();
  return std::optional<std::string>(stmt->column_text(0));
}

inline Status upsert(db::Connection& conn, const char* sql, std::string_view key, std::string_view value) {
  auto stmt = conn.prepare(sql);
  if (!stmt) return fail("sqlite error: " + stmt.error());
  stmt->bind(1, key).bind(2, value);
  auto done = stmt->run();
  if (!done) return fail("sqlite error: " + done.error());
  return {};
}

inline Status set_db_meta(db::Connection& conn, std::string_view key, std::string_view value) {
  constexpr const char* kSql =
      "INSERT INTO db_meta (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value";
  return upsert(conn, kSql, key, value);
}

inline Status write_preference(db::Connection& conn, std::string_view key, std::string_view value) {
  constexpr const char* kSql =
      "INSERT INTO preferences (key, value, updated_at) VALUES (?1, ?2, strftime('%Y-%m-%dT%H:%M:%fZ','now')) "
      "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at";
  return upsert(conn, kSql, key, value);
}

}  // namespace pelto::vault_kv_temporary
