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
    for (int c : {0, 1, 3, 4}) {
      if (sqlite3_column_type(stmt->raw(), c) != SQLITE_TEXT)
        return db::sqlite_error("Invalid column type at index: " + std::to_string(c) + ", expected text");
    }
    if (sqlite3_column_type(stmt->raw(), 2) != SQLITE_INTEGER)
      return db::sqlite_error("Invalid column type at index: 2, expected integer");
    out.push_back({stmt->column_text(0), stmt->column_text(1), stmt->column_int(2), stmt->column_text(3),
                   stmt->column_text(4)});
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
