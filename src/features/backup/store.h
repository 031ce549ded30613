// The backup log: one row per local copy and per export. This store is its only writer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.h"
#include "util/json.h"
#include "util/result.h"

namespace pelto::backup {

struct BackupLogEntry {
  std::string id;
  std::string file_path;
  int64_t size_bytes = 0;
  std::string kind;  // "automatic", "manual" or "export"
  std::string created_at;
};

// {id, file_path, size_bytes, kind, created_at}, keys in that order; file_path as bitcoin::quote_path shows it.
Json backup_log_entry_json(const BackupLogEntry& entry);

// Adds a row of kind "automatic" or "export" with a new id; created_at is the database's time.
Status insert_backup_log(db::Connection& conn, std::string_view file_path, int64_t size_bytes, std::string_view kind);
// What the list shows for a path the log does not hold as text.
inline constexpr const char* kUnreadableBackupPath = "(unreadable path)";

// The newest rows first, at most `limit`. Each row is read on its own: a value the log would not have
// written (a BLOB path, say) is shown by a plain stand-in and never fails the list; only the database's own
// failure does.
Result<std::vector<BackupLogEntry>> list_backup_log(db::Connection& conn, int limit = 100);

// The number of wallets of a database (the answer of a restore).
Result<int64_t> count_wallets(db::Connection& conn);

}  // namespace pelto::backup
