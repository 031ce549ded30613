#include "db/stored_kinds.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bitcoin/network.h"
#include "db/migrations.h"
#include "util/text_decode.h"

namespace pelto::db {
namespace {

// Its reader gives each value of another kind a stand-in, so a log row never stops the list.
constexpr std::string_view kReadWhateverItHolds = "backup_log";

// Addresses are derived at the indexes below the first hardened one.
constexpr int64_t kMaxDerivationIndex = (int64_t{1} << 31) - 1;

// A transaction numbers its outputs with 32 bits, and a spend names the coin it spends by that number.
constexpr int64_t kMaxOutputIndex = (int64_t{1} << 32) - 1;

// Each wallet's unspent coins in turn, as its balance counts them. "+spent" keeps the planner on the
// wallet index, which gives the order without sorting; idx_utxos_spent would need a sort of every coin.
constexpr const char* kUnspentByWallet = "SELECT wallet_id, amount_sats FROM utxos WHERE +spent = 0 ORDER BY wallet_id";

struct Range {
  int64_t min;
  int64_t max;
};

// What one column may hold.
struct ColumnRule {
  std::string name;
  int storage_class;  // SQLITE_TEXT, SQLITE_INTEGER, SQLITE_FLOAT or SQLITE_BLOB
  bool nullable;
  std::optional<Range> range;  // of an integer, when narrower than 64 bits
};

// One table's query: its columns in the order of `columns`, then one result per foreign key, 0 when the
// row's reference names no row; `references` holds the failure text of each.
struct TableRule {
  std::string table;
  std::string sql;
  std::vector<ColumnRule> columns;
  std::vector<std::string> references;
};

std::optional<int> storage_class_of(std::string_view declared) {
  if (declared == "TEXT") return SQLITE_TEXT;
  if (declared == "INTEGER") return SQLITE_INTEGER;
  if (declared == "REAL") return SQLITE_FLOAT;
  if (declared == "BLOB") return SQLITE_BLOB;
  return std::nullopt;
}

// As typeof() names them.
const char* storage_class_name(int storage_class) {
  switch (storage_class) {
    case SQLITE_INTEGER: return "integer";
    case SQLITE_FLOAT: return "real";
    case SQLITE_TEXT: return "text";
    case SQLITE_BLOB: return "blob";
    default: return "null";
  }
}

// The integers a sync or a command stores in the column, when not every 64-bit one.
std::optional<Range> range_of(std::string_view table, std::string_view column) {
  using bitcoin::kMaxMoneySats;
  if (column == "address_index") return Range{0, kMaxDerivationIndex};
  if (column == "vout") return Range{0, kMaxOutputIndex};
  if (!column.ends_with("_sats")) return std::nullopt;
  // Stored as the user typed it, without a range.
  if (table == "wallets" && column == "manual_balance_sats") return std::nullopt;
  // What the transaction paid the wallet less what it spent of the wallet's coins.
  if (table == "transactions" && column == "amount_sats") return Range{-kMaxMoneySats, kMaxMoneySats};
  return Range{0, kMaxMoneySats};
}

Result<std::vector<ColumnRule>> column_rules(Connection& conn, const std::string& table) {
  static constexpr const char* kColumns = "SELECT name, type, \"notnull\", pk FROM pragma_table_info(?1)";
  auto stmt = PELTO_TRY(conn.prepare(kColumns));
  stmt.bind(1, table);
  std::vector<ColumnRule> rules;
  while (PELTO_TRY(stmt.step())) {
    ColumnRule rule{stmt.column_text(0), 0, false, std::nullopt};
    const std::string type = stmt.column_text(1);
    auto storage_class = storage_class_of(type);
    if (!storage_class)
      return fail("the column " + table + "." + rule.name + " has the type " + type + ", which has no kind here");
    rule.storage_class = *storage_class;
    // SQLite lets a primary key of a table with row ids be NULL; every reader takes it as the row's id.
    rule.nullable = stmt.column_int(2) == 0 && stmt.column_int(3) == 0;
    rule.range = range_of(table, rule.name);
    rules.push_back(std::move(rule));
  }
  return rules;
}

// One result column per foreign key of the table read as "child": 1 when a column of the reference is
// NULL or the row it names exists, as SQLite's own enforcement has it.
Status add_references(Connection& conn, TableRule& rule, std::string& results) {
  static constexpr const char* kKeys =
      "SELECT id, \"table\", \"from\", \"to\" FROM pragma_foreign_key_list(?1) ORDER BY id, seq";
  auto stmt = PELTO_TRY(conn.prepare(kKeys));
  stmt.bind(1, rule.table);
  std::optional<int64_t> key;
  std::string any_null, match, parent, from;
  auto close_key = [&] {
    if (!key) return;
    results += ", (" + any_null + " OR EXISTS (SELECT 1 FROM " + quoted_identifier(parent) + " WHERE " + match + "))";
    rule.references.push_back(rule.table + "." + from + " names no row of " + parent);
  };
  while (PELTO_TRY(stmt.step())) {
    if (stmt.is_null(3)) return fail("a reference of " + rule.table + " names no column of " + stmt.column_text(1));
    const std::string child = "child." + quoted_identifier(stmt.column_text(2));
    const std::string equal = quoted_identifier(stmt.column_text(3)) + " = " + child;
    if (key && *key == stmt.column_int(0)) {
      any_null += " OR " + child + " IS NULL";
      match += " AND " + equal;
      from += ", " + stmt.column_text(2);
      continue;
    }
    close_key();
    key = stmt.column_int(0);
    parent = stmt.column_text(1);
    any_null = child + " IS NULL";
    match = equal;
    from = stmt.column_text(2);
  }
  close_key();
  return {};
}

// The rules of every table of the current schema but the log, built once from a new database brought to
// the current version by the steps: the types the steps declare are the one list of column kinds.
const Result<std::vector<TableRule>>& table_rules() {
  static const Result<std::vector<TableRule>> rules = []() -> Result<std::vector<TableRule>> {
    auto conn = PELTO_TRY(Connection::open(":memory:"));
    PELTO_CHECK(migrate(*conn));
    const std::vector<std::string> tables = PELTO_TRY(table_names(*conn));
    std::vector<TableRule> out;
    for (const std::string& table : tables) {
      if (table == kReadWhateverItHolds) continue;
      TableRule rule{table, "", PELTO_TRY(column_rules(*conn, table)), {}};
      std::string results;
      for (const ColumnRule& column : rule.columns)
        results += (results.empty() ? "child." : ", child.") + quoted_identifier(column.name);
      PELTO_CHECK(add_references(*conn, rule, results));
      rule.sql = "SELECT " + results + " FROM " + quoted_identifier(table) + " AS child";
      out.push_back(std::move(rule));
    }
    return out;
  }();
  return rules;
}

// What is wrong with the value in result column `col` of the row, by the column's rule; none when nothing.
std::optional<std::string> fault_of(sqlite3_stmt* row, int col, const ColumnRule& rule) {
  const int held = sqlite3_column_type(row, col);
  if (held == SQLITE_NULL) {
    if (rule.nullable) return std::nullopt;
    return "holds NULL";
  }
  if (held != rule.storage_class && !(rule.storage_class == SQLITE_FLOAT && held == SQLITE_INTEGER))
    return std::string("holds a value of storage class ") + storage_class_name(held);
  if (held == SQLITE_TEXT) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, col));
    if (text == nullptr) return "holds text that could not be read";
    if (!is_valid_utf8(std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(row, col)))))
      return "holds text that is not UTF-8";
  }
  if (held == SQLITE_INTEGER && rule.range) {
    const int64_t value = sqlite3_column_int64(row, col);
    if (value < rule.range->min || value > rule.range->max)
      return "holds " + std::to_string(value) + ", outside " + std::to_string(rule.range->min) + " to " +
             std::to_string(rule.range->max);
  }
  return std::nullopt;
}

Status check_rows(Connection& conn, const TableRule& rule) {
  auto stmt = PELTO_TRY(conn.prepare(rule.sql));
  const int references_from = static_cast<int>(rule.columns.size());
  while (PELTO_TRY(stmt.step())) {
    for (int col = 0; col < references_from; ++col) {
      const ColumnRule& column = rule.columns[static_cast<size_t>(col)];
      if (auto fault = fault_of(stmt.raw(), col, column)) return fail(rule.table + "." + column.name + " " + *fault);
    }
    for (size_t i = 0; i < rule.references.size(); ++i)
      if (stmt.column_int(references_from + static_cast<int>(i)) == 0) return fail(rule.references[i]);
  }
  return {};
}

// A scan refuses a wallet holding more than 21 million BTC, so no sync stores one, though each of its coins
// may be a possible amount. Run after the column rules: each amount is within 0 to 21 million BTC, so the
// running sum stops before it could grow past twice that.
Status check_wallet_holdings(Connection& conn) {
  auto stmt = PELTO_TRY(conn.prepare(kUnspentByWallet));
  std::string wallet;
  int64_t held = 0;
  while (PELTO_TRY(stmt.step())) {
    const auto* id = reinterpret_cast<const char*>(sqlite3_column_text(stmt.raw(), 0));
    const std::string_view this_wallet(id ? id : "", static_cast<size_t>(sqlite3_column_bytes(stmt.raw(), 0)));
    if (this_wallet != wallet) {
      wallet.assign(this_wallet);
      held = 0;
    }
    held += stmt.column_int(1);
    if (held > bitcoin::kMaxMoneySats)
      return fail("the unspent coins of one wallet add up to more than " + std::to_string(bitcoin::kMaxMoneySats) +
                  " sats");
  }
  return {};
}

}  // namespace

Status check_stored_kinds(Connection& conn) {
  const auto& rules = table_rules();
  if (!rules.ok()) return fail("the column kinds could not be read from the schema: " + rules.error());
  for (const TableRule& rule : *rules) PELTO_CHECK(check_rows(conn, rule));
  return check_wallet_holdings(conn);
}

}  // namespace pelto::db
