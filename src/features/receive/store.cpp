/*
 * Reads and writes the receive_addresses table. Loads use one shared SELECT that matches each
 * row's address text against the wallet's synced addresses and coins to work out `used` and
 * `received_sats`, and map_receive_address_row turns that row into a ReceiveAddress with a path
 * built from base_path. The index helpers get single values from aggregate queries keyed by wallet
 * id. paid_receive_addresses_not_alerted works in two passes: it first collects used rows that
 * have no receive_paid alert, then sums coins for their address rows in one grouped query and
 * matches the sums back by position.
 */
#include "features/receive/store.h"

#include <algorithm>
#include <unordered_map>

#include "db/row_reader.h"
#include "util/uuid.h"

namespace pelto::receive {
namespace {

// Coin sums as CAST(TOTAL(...) AS INTEGER): exact up to 2^53 sats (some 90 million BTC), and a damaged amount near
// the 64-bit limit saturates instead of failing the whole read with SQLite's "integer overflow" from SUM.
#define PELTO_RECEIVE_ROW                                                                                      \
  "SELECT r.id, r.address_index, r.address, r.label, r.amount_sats, r.device_checked_at, r.created_at, "        \
  "EXISTS (SELECT 1 FROM addresses a WHERE a.wallet_id = r.wallet_id AND a.address = r.address AND a.is_used = 1) " \
  "AS used, "                                                                                                  \
  "(SELECT CAST(TOTAL(u.amount_sats) AS INTEGER) FROM utxos u JOIN addresses a ON u.address_id = a.id "       \
  "WHERE a.wallet_id = r.wallet_id AND a.address = r.address) AS received_sats "                               \
  "FROM receive_addresses r"
// Both row queries share one shape. `used` and `received_sats` match on the address text within
// the same wallet, not on the index. A row whose address the sync never stored therefore reads as
// unused with 0 sats, because TOTAL over no rows is 0.0 and casts to 0.
constexpr const char* kRowById = PELTO_RECEIVE_ROW " WHERE r.id = ?1";
constexpr const char* kRowsOfWallet = PELTO_RECEIVE_ROW " WHERE r.wallet_id = ?1 ORDER BY r.address_index DESC";
#undef PELTO_RECEIVE_ROW

constexpr const char* kWalletOfRow = "SELECT wallet_id FROM receive_addresses WHERE id = ?1";
// MAX over no matching rows still returns one row, holding NULL; scalar reads that row with
// column_opt_int.
constexpr const char* kLastUsedExternal =
    "SELECT MAX(address_index) FROM addresses WHERE wallet_id = ?1 AND keychain = 'external' AND is_used = 1";
// ?2 is the last used external index, or -1 when there is none. Only rows handed out above it
// count, and a row is skipped when its address text is marked used in the same wallet.
constexpr const char* kCountUnused =
    "SELECT COUNT(*) FROM receive_addresses r WHERE r.wallet_id = ?1 AND r.address_index > ?2 "
    "AND NOT EXISTS (SELECT 1 FROM addresses a WHERE a.wallet_id = r.wallet_id AND a.address = r.address "
    "AND a.is_used = 1)";
constexpr const char* kMaxHandedOut = "SELECT MAX(address_index) FROM receive_addresses WHERE wallet_id = ?1";
// EXISTS always gives one row holding 0 or 1.
constexpr const char* kAnyRow = "SELECT EXISTS (SELECT 1 FROM receive_addresses WHERE wallet_id = ?1)";
constexpr const char* kInsert =
    "INSERT INTO receive_addresses (id, wallet_id, address_index, address, label, amount_sats) "
    "VALUES (?1,?2,?3,?4,?5,?6)";
// Both columns are written every time, so a caller changing only the label must pass the current
// amount back, and the reverse.
constexpr const char* kUpdate = "UPDATE receive_addresses SET label = ?2, amount_sats = ?3 WHERE id = ?1";
// The stamp is taken from SQLite's clock in UTC with fractional seconds; a false ?2 sets the
// column to NULL.
constexpr const char* kSetChecked =
    "UPDATE receive_addresses SET device_checked_at = CASE WHEN ?2 THEN strftime('%Y-%m-%dT%H:%M:%fZ','now') "
    "ELSE NULL END WHERE id = ?1";

constexpr const char* kNoSuchAddress = "no such address";

// Columns are read by name through RowReader. An empty base_path gives kFixedAddressPath for every
// row whatever its index. Otherwise the index is appended, so base path "B" with index 7 gives
// "B/7".
Result<ReceiveAddress> map_receive_address_row(const db::Statement& row, std::string_view base_path) {
  db::RowReader r(row);
  ReceiveAddress a;
  a.id = PELTO_TRY(r.text("id"));
  int64_t index = PELTO_TRY(r.integer("address_index"));
  // The stored value is a 64-bit integer, so it is range-checked before the narrowing cast;
  // without this a negative value would wrap into a large uint32_t.
  if (index < 0 || index > UINT32_MAX) return fail("receive address index out of range");
  a.index = static_cast<uint32_t>(index);
  a.address = PELTO_TRY(r.text("address"));
  a.path = base_path.empty() ? std::string(kFixedAddressPath) : std::string(base_path) + "/" + std::to_string(a.index);
  a.label = PELTO_TRY(r.opt_text("label"));
  a.amount_sats = PELTO_TRY(r.opt_integer("amount_sats"));
  a.device_checked_at = PELTO_TRY(r.opt_text("device_checked_at"));
  a.created_at = PELTO_TRY(r.text("created_at"));
  a.used = PELTO_TRY(r.integer("used")) != 0;
  // TOTAL never yields NULL, so a plain integer read is enough even when the address has no coins.
  a.received_sats = PELTO_TRY(r.integer("received_sats"));
  return a;
}

// The single integer (or NULL) of a one-row query bound to one wallet id.
Result<std::optional<int64_t>> scalar(db::Connection& conn, const char* sql, std::string_view wallet_id) {
  auto stmt = PELTO_TRY(conn.prepare(sql));
  stmt.bind(1, wallet_id);
  // Every query passed here is an aggregate or EXISTS and returns one row, so the empty optional
  // on this path covers only an unexpected empty result.
  if (!PELTO_TRY(stmt.step())) return std::optional<int64_t>();
  return stmt.column_opt_int(0);
}

}  // namespace

// Optional fields become JSON null through json_or_null; the other keys copy the struct fields as
// they are.
Json write_receive_address(const ReceiveAddress& a) {
  Json j = Json::object();
  j["id"] = a.id;
  j["index"] = a.index;
  j["address"] = a.address;
  j["path"] = a.path;
  j["label"] = json_or_null(a.label);
  j["amount_sats"] = json_or_null(a.amount_sats);
  j["device_checked_at"] = json_or_null(a.device_checked_at);
  j["created_at"] = a.created_at;
  j["used"] = a.used;
  j["received_sats"] = a.received_sats;
  return j;
}

Result<ReceiveAddress> load_receive_address(db::Connection& conn, std::string_view id, std::string_view base_path) {
  auto stmt = PELTO_TRY(conn.prepare(kRowById));
  stmt.bind(1, id);
  if (!PELTO_TRY(stmt.step())) return fail(kNoSuchAddress);
  return map_receive_address_row(stmt, base_path);
}

Result<std::vector<ReceiveAddress>> load_receive_addresses(db::Connection& conn, std::string_view wallet_id,
                                                           std::string_view base_path) {
  auto stmt = PELTO_TRY(conn.prepare(kRowsOfWallet));
  stmt.bind(1, wallet_id);
  std::vector<ReceiveAddress> out;
  while (PELTO_TRY(stmt.step())) out.push_back(PELTO_TRY(map_receive_address_row(stmt, base_path)));
  return out;
}

Result<std::string> receive_address_wallet_id(db::Connection& conn, std::string_view id) {
  auto stmt = PELTO_TRY(conn.prepare(kWalletOfRow));
  stmt.bind(1, id);
  if (!PELTO_TRY(stmt.step())) return fail(kNoSuchAddress);
  return stmt.column_text(0);
}

Result<std::optional<int64_t>> last_used_external_index(db::Connection& conn, std::string_view wallet_id) {
  return scalar(conn, kLastUsedExternal, wallet_id);
}

Result<int64_t> count_unused_handed_out(db::Connection& conn, std::string_view wallet_id) {
  // With no used index, -1 stands in so that every row (index 0 and up) counts. Example: last used
  // 4 and rows 5, 6 and 7 whose addresses are all unused gives 3.
  int64_t last_used = PELTO_TRY(last_used_external_index(conn, wallet_id)).value_or(-1);
  auto stmt = PELTO_TRY(conn.prepare(kCountUnused));
  stmt.bind(1, wallet_id).bind(2, last_used);
  // COUNT always returns a row, so 0 here covers only an unexpected empty result.
  if (!PELTO_TRY(stmt.step())) return int64_t{0};
  return stmt.column_int(0);
}

Result<int64_t> next_receive_index(db::Connection& conn, std::string_view wallet_id) {
  auto handed_out = PELTO_TRY(scalar(conn, kMaxHandedOut, wallet_id));
  auto used = PELTO_TRY(last_used_external_index(conn, wallet_id));
  if (!handed_out && !used) return int64_t{0};
  // INT64_MIN fills in for a missing value so that max picks the one that is present. Example:
  // highest handed out 3 and highest used 5 gives 6.
  int64_t highest = std::max(handed_out.value_or(INT64_MIN), used.value_or(INT64_MIN));
  // Stored indexes are unsigned 32-bit numbers: saturate anything outside so the caller refuses it.
  if (highest > UINT32_MAX) return int64_t{UINT32_MAX} + 1;
  // Clamping at -1 keeps the answer at 0 or above even if a damaged row holds a negative index.
  return std::max<int64_t>(highest, -1) + 1;
}

Result<bool> has_receive_addresses(db::Connection& conn, std::string_view wallet_id) {
  // The absence of a row reads as false.
  return PELTO_TRY(scalar(conn, kAnyRow, wallet_id)).value_or(0) != 0;
}

Result<std::string> insert_receive_address(db::Connection& conn, const NewReceiveAddress& row) {
  // The id is made here as a random UUID and is not assigned by the database. If the insert fails,
  // the error is returned and the id is dropped.
  std::string id = new_uuid_v4();
  auto stmt = PELTO_TRY(conn.prepare(kInsert));
  stmt.bind_all(id, row.wallet_id, static_cast<int64_t>(row.index), row.address, row.label, row.amount_sats);
  PELTO_CHECK(stmt.run());
  return id;
}

Status update_receive_address(db::Connection& conn, std::string_view id, const std::optional<std::string>& label,
                              std::optional<int64_t> amount_sats) {
  auto stmt = PELTO_TRY(conn.prepare(kUpdate));
  stmt.bind_all(id, label, amount_sats);
  return stmt.run();
}

// True stamps the current time and false clears the column, which keeps the logic in the SQL CASE.
Status set_receive_checked(db::Connection& conn, std::string_view id, bool checked) {
  auto stmt = PELTO_TRY(conn.prepare(kSetChecked));
  stmt.bind_all(id, checked);
  return stmt.run();
}

}  // namespace pelto::receive

namespace pelto::receive {
namespace {
// One result per used address row in the same wallet whose address text matches. Rows that already
// have a receive_paid alert whose ref_id is the row id are left out. Column 5 is the address row
// whose coins are summed later.
constexpr const char* kPaidNotAlerted =
    "SELECT r.id, r.wallet_id, r.address_index, r.label, w.name, a.id "
    "FROM receive_addresses r JOIN wallets w ON w.id = r.wallet_id "
    "JOIN addresses a ON a.wallet_id = r.wallet_id AND a.address = r.address AND a.is_used = 1 "
    "WHERE NOT EXISTS (SELECT 1 FROM alert_events e WHERE e.kind = 'receive_paid' AND e.ref_id = r.id)";
// One pass over the coins for all the address rows asked for (a JSON array of ids), spent or not; summed as the
// receive rows are.
constexpr const char* kCoinSums =
    "SELECT address_id, CAST(TOTAL(amount_sats) AS INTEGER) FROM utxos "
    "WHERE address_id IN (SELECT value FROM json_each(?1)) GROUP BY address_id";
}  // namespace

Result<std::vector<PaidReceiveAddress>> paid_receive_addresses_not_alerted(db::Connection& conn) {
  std::vector<PaidReceiveAddress> out;
  std::vector<std::string> address_rows;
  {
    // The braces end each statement's lifetime before the next one is prepared on the same
    // connection.
    auto stmt = PELTO_TRY(conn.prepare(kPaidNotAlerted));
    while (PELTO_TRY(stmt.step())) {
      // received_sats starts at 0 and is filled in after the second query. out and address_rows
      // grow together, so entry i of each belongs to the same result.
      out.push_back({stmt.column_text(0), stmt.column_text(1), stmt.column_int(2), stmt.column_opt_text(3),
                     stmt.column_text(4), 0});
      address_rows.push_back(stmt.column_text(5));
    }
  }
  // With nothing paid, the coin query is skipped.
  if (out.empty()) return out;
  std::unordered_map<std::string, int64_t> sums;
  {
    auto stmt = PELTO_TRY(conn.prepare(kCoinSums));
    // All ids go in as one JSON array text that json_each unpacks, so any number of ids binds to
    // the single ?1.
    stmt.bind(1, Json(address_rows).dump());
    while (PELTO_TRY(stmt.step())) sums[stmt.column_text(0)] = stmt.column_int(1);
  }
  // Sums are looked up by address row id. Results whose address row has no coins keep 0, and two
  // results sharing an address row get the same sum.
  for (size_t i = 0; i < out.size(); ++i) {
    auto found = sums.find(address_rows[i]);
    if (found != sums.end()) out[i].received_sats = found->second;
  }
  return out;
}

}  // namespace pelto::receive
