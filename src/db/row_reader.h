// Reads a result row's columns by name, checking each value's storage class, so a row of the wrong shape
// fails instead of being silently converted.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/sqlite.h"
#include "util/result.h"

namespace pelto::db {

class RowReader {
 public:
  // `prefix` goes before every failure text (e.g. "sqlite error: " where the caller reports it that way).
  explicit RowReader(const Statement& row, std::string prefix = {}) : row_(row), prefix_(std::move(prefix)) {}

  Result<std::string> text(const char* name) const {
    int col = PELTO_TRY(index(name));
    PELTO_CHECK(expect(col, name, SQLITE_TEXT, false));
    return row_.column_text(col);
  }
  Result<std::optional<std::string>> opt_text(const char* name) const {
    int col = PELTO_TRY(index(name));
    PELTO_CHECK(expect(col, name, SQLITE_TEXT, true));
    return row_.column_opt_text(col);
  }
  Result<int64_t> integer(const char* name) const {
    int col = PELTO_TRY(index(name));
    PELTO_CHECK(expect(col, name, SQLITE_INTEGER, false));
    return row_.column_int(col);
  }
  Result<std::optional<int64_t>> opt_integer(const char* name) const {
    int col = PELTO_TRY(index(name));
    PELTO_CHECK(expect(col, name, SQLITE_INTEGER, true));
    return row_.column_opt_int(col);
  }
  // A REAL column; an integer stored there reads as the same value.
  Result<std::optional<double>> opt_real(const char* name) const {
    int col = PELTO_TRY(index(name));
    if (sqlite3_column_type(row_.raw(), col) == SQLITE_INTEGER)
      return std::optional<double>(static_cast<double>(row_.column_int(col)));
    PELTO_CHECK(expect(col, name, SQLITE_FLOAT, true));
    return row_.column_opt_double(col);
  }

 private:
  static const char* storage_type_name(int type) {
    switch (type) {
      case SQLITE_INTEGER: return "Integer";
      case SQLITE_FLOAT: return "Real";
      case SQLITE_TEXT: return "Text";
      case SQLITE_BLOB: return "Blob";
      default: return "Null";
    }
  }
  // Column positions do not change from row to row, so a reader kept for a whole statement looks each
  // name up once (names are string literals; the pointer identifies them).
  Result<int> index(const char* name) const {
    for (const auto& [known, col] : resolved_)
      if (known == name) return col;
    int col = row_.column_index(name);
    if (col < 0) return fail(prefix_ + "Invalid column name: " + name);
    resolved_.emplace_back(name, col);
    return col;
  }
  Status expect(int col, const char* name, int wanted, bool nullable) const {
    int type = sqlite3_column_type(row_.raw(), col);
    if (type == wanted || (nullable && type == SQLITE_NULL)) return {};
    return fail(prefix_ + "Invalid column type " + storage_type_name(type) + " at index: " + std::to_string(col) +
                ", name: " + name);
  }

  const Statement& row_;
  std::string prefix_;
  mutable std::vector<std::pair<const char*, int>> resolved_;
};

}  // namespace pelto::db
