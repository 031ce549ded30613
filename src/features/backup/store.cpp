#include "features/backup/store.h"

#include "bitcoin/secret_screen.h"
#include "db/pool.h"
#include "util/uuid.h"

namespace pelto::backup {

Json backup_log_entry_json(const BackupLogEntry& e) {
  Json j = Json::object();
  j["id"] = e.id;
  // Screened on the way out as well: a row an earlier build logged, or one a restored backup brought in,
  // was not screened as a path is now.
  j["file_path"] = bitcoin::quote_path(e.file_path);
  j["size_bytes"] = e.size_bytes;
  j["kind"] = e.kind;
  j["created_at"] = e.created_at;
  return j;
}

Status insert_backup_log(db::Connection& conn, std::string_view file_path, int64_t size_bytes, std::string_view kind) {
  static constexpr const char* kInsert =
      "INSERT INTO backup_log (id, file_path, size_bytes, kind) VALUES (?1,?2,?3,?4)";
  auto stmt = conn.prepare(kInsert);
  if (!stmt.ok()) return db::sqlite_error(stmt.error());
  stmt->bind_all(new_uuid_v4(), file_path, size_bytes, kind);
  if (auto done = stmt->run(); !done.ok()) return db::sqlite_error(done.error());
  return {};
}

namespace {

// One row on its own terms. The log writes text, an integer, text, text; a value of another storage class
// (a row of a restored backup, where SQLite's column types let any text column hold a BLOB and an integer
// column hold text or a real) stands in as: an empty id, kUnreadableBackupPath, size 0 (as for a copy
// whose size could not be read), kind and created_at "unknown" (an empty time would read as "never").
BackupLogEntry read_backup_log_row(const db::Statement& row) {
  const auto text_or = [&](int col, const char* stand_in) {
    return sqlite3_column_type(row.raw(), col) == SQLITE_TEXT ? row.column_text(col) : std::string(stand_in);
  };
  BackupLogEntry e;
  e.id = text_or(0, "");
  e.file_path = text_or(1, kUnreadableBackupPath);
  e.size_bytes = sqlite3_column_type(row.raw(), 2) == SQLITE_INTEGER ? row.column_int(2) : 0;
  e.kind = text_or(3, "unknown");
  e.created_at = text_or(4, "unknown");
  return e;
}

}  // namespace

Result<std::vector<BackupLogEntry>> list_backup_log(db::Connection& conn, int limit) {
  static constexpr const char* kList =
      "SELECT id, file_path, size_bytes, kind, created_at FROM backup_log ORDER BY created_at DESC LIMIT ?1";
  auto stmt = conn.prepare(kList);
  if (!stmt.ok()) return db::sqlite_error(stmt.error());
  stmt->bind(1, limit);
  std::vector<BackupLogEntry> out;
  for (;;) {
    auto row = stmt->step();
    if (!row.ok()) return db::sqlite_error(row.error());
    if (!*row) break;
    out.push_back(read_backup_log_row(*stmt));
  }
  return out;
}

Result<int64_t> count_wallets(db::Connection& conn) {
  static constexpr const char* kCount = "SELECT COUNT(*) FROM wallets";
  auto stmt = conn.prepare(kCount);
  if (!stmt.ok()) return db::sqlite_error(stmt.error());
  auto row = stmt->step();
  if (!row.ok()) return db::sqlite_error(row.error());
  return *row ? stmt->column_int(0) : 0;
}

}  // namespace pelto::backup
