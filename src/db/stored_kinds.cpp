#include "db/stored_kinds.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/migrations.h"

namespace pelto::db {
namespace {

// Its reader gives each value of another kind a stand-in, so a log row never stops the list.
constexpr std::string_view kReadWhateverItHolds = "backup_log";

std::string quoted(std::string_view text, char quote) {
  std::string out(1, quote);
  for (char c : text) {
    out += c;
    if (c == quote) out += quote;
  }
  return out + quote;
}

// The storage classes, as typeof() names them, that a column of the declared type holds.
std::optional<std::string> classes_of(std::string_view declared) {
  if (declared == "TEXT") return "'text'";
  if (declared == "INTEGER") return "'integer'";
  if (declared == "REAL") return "'real'";
  if (declared == "BLOB") return "'blob'";
  return std::nullopt;
}

// For each table of the current schema, a query answering "column holds a value of storage class x" for
// the first value of another kind, and no row when there is none. Built once from a new database brought
// to the current version by the steps: the types the steps declare are the one list of column kinds.
const Result<std::vector<std::string>>& kind_queries() {
  static const Result<std::vector<std::string>> queries = []() -> Result<std::vector<std::string>> {
    auto conn = PELTO_TRY(Connection::open(":memory:"));
    PELTO_CHECK(migrate(*conn));
    std::vector<std::string> tables;
    {
      static constexpr const char* kTables = "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name";
      auto stmt = PELTO_TRY(conn->prepare(kTables));
      while (PELTO_TRY(stmt.step())) tables.push_back(stmt.column_text(0));
    }
    std::vector<std::string> out;
    for (const std::string& table : tables) {
      if (table == kReadWhateverItHolds) continue;
      static constexpr const char* kColumns = "SELECT name, type, \"notnull\", pk FROM pragma_table_info(?1)";
      auto columns = PELTO_TRY(conn->prepare(kColumns));
      columns.bind(1, table);
      std::string cases;
      while (PELTO_TRY(columns.step())) {
        const std::string name = columns.column_text(0), type = columns.column_text(1);
        auto classes = classes_of(type);
        if (!classes) return fail("the column " + table + "." + name + " has the type " + type + ", which has no kind here");
        // SQLite lets a primary key of a table with row ids be NULL; every reader takes it as the row's id.
        if (columns.column_int(2) == 0 && columns.column_int(3) == 0) *classes += ", 'null'";
        const std::string column = quoted(name, '"');
        cases += " WHEN typeof(" + column + ") NOT IN (" + *classes + ") THEN " + quoted(table + "." + name, '\'') +
                 " || ' holds a value of storage class ' || typeof(" + column + ")";
      }
      out.push_back("SELECT found FROM (SELECT CASE" + cases + " END AS found FROM " + quoted(table, '"') +
                    ") WHERE found IS NOT NULL LIMIT 1");
    }
    return out;
  }();
  return queries;
}

}  // namespace

Status check_stored_kinds(Connection& conn) {
  const auto& queries = kind_queries();
  if (!queries.ok()) return fail("the column kinds could not be read from the schema: " + queries.error());
  for (const std::string& sql : *queries) {
    auto stmt = PELTO_TRY(conn.prepare(sql));
    if (PELTO_TRY(stmt.step())) return fail(stmt.column_text(0));
  }
  return {};
}

}  // namespace pelto::db
