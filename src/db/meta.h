// The two key/value tables: the user's preferences and the application's own settings (db_meta).
// Every failure is an SQLite failure passed through DbError: "sqlite error: {SQLite's text}".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "db/sqlite.h"
#include "util/result.h"

namespace pelto::db {

// The stored value of a preference, or none when the key has no row.
Result<std::optional<std::string>> read_preference(Connection& conn, std::string_view key);
// Stores a preference (insert or replace) and stamps its updated_at, even when the value is unchanged.
Status write_preference(Connection& conn, std::string_view key, std::string_view value);

// The value of an internal setting, or none when the key has no row.
Result<std::optional<std::string>> get_db_meta(Connection& conn, std::string_view key);
// Stores an internal setting (insert or replace).
Status set_db_meta(Connection& conn, std::string_view key, std::string_view value);
// Removes an internal setting; removing a key that has no row is no failure.
Status delete_db_meta(Connection& conn, std::string_view key);

// Reads the current row of a statement whose first two columns are texts.
std::pair<std::string, std::string> map_string_pair_row(const Statement& row);

}  // namespace pelto::db
