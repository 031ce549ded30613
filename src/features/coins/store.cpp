/*
 * Holds every statement over `utxos` and the functions that run them: the coin list assembled from
 * optional filter pieces, the user's single-row updates, the tax-readiness count and the sync's
 * scan writes. One field table, kUtxoFields, drives both row reading and JSON writing. A sync
 * calls begin_coin_scan first. It then calls store_scanned_coin or store_listed_coin for each
 * reported coin, each of which also records the coin in a temporary table, and mark_coin_spent
 * where needed. Last comes reconcile_unseen_coins, which uses that temporary table to find the
 * stored coins the scan did not report.
 */
#include "features/coins/store.h"

#include "db/fields.h"
#include "util/uuid.h"

namespace pelto {
namespace {

// The coin list's statement is put together from these pieces, in this order.
constexpr const char* kListBase = "SELECT u.* FROM utxos u JOIN wallets w ON w.id = u.wallet_id WHERE 1=1";
constexpr const char* kListUnspent = " AND +u.spent = 0";
// The pieces with `?` use positional parameters, so query_utxos must bind values in the same order
// it appends these pieces.
constexpr const char* kListWallet = " AND u.wallet_id = ?";
constexpr const char* kListMinAmount = " AND u.amount_sats >= ?";
constexpr const char* kListMaxAmount = " AND u.amount_sats <= ?";
constexpr const char* kListFrozen = " AND u.is_frozen = ?";
constexpr const char* kListLabel = " AND u.label LIKE ?";
constexpr const char* kListActiveWallets = " AND w.archived = 0";
constexpr const char* kListOrder = " ORDER BY u.amount_sats DESC";

constexpr const char* kFreeze = "UPDATE utxos SET is_frozen = ?1 WHERE id = ?2";
constexpr const char* kLabel = "UPDATE utxos SET label = ?1 WHERE id = ?2";
constexpr const char* kBasis =
    "UPDATE utxos SET acquisition_cost_fiat = ?1, acquisition_date = ?2, acquisition_note = ?3 WHERE id = ?4";
// COUNT and SUM run over the same joined, filtered rows. COALESCE turns SUM's NULL over zero rows
// into 0, so an empty wallet set answers 0 and 0.
constexpr const char* kTaxReadiness =
    "SELECT COUNT(*) AS total, COALESCE(SUM(CASE WHEN u.acquisition_cost_fiat IS NOT NULL AND "
    "u.acquisition_date IS NOT NULL THEN 1 ELSE 0 END), 0) AS with_basis FROM utxos u JOIN wallets w ON "
    "w.id = u.wallet_id WHERE u.spent = 0 AND w.archived = 0";

// The sync's statements. The coins a scan reports are kept in a temporary table for the reconcile.
constexpr const char* kBeginScan =
    "CREATE TEMP TABLE IF NOT EXISTS scan_keep_utxo (txid TEXT NOT NULL, vout INTEGER NOT NULL);"
    "DELETE FROM scan_keep_utxo;";
constexpr const char* kKeepCoin = "INSERT INTO scan_keep_utxo (txid, vout) VALUES (?1, ?2)";
// On conflict, only confirmations, block_height, spent and unseen_since change; amount, address
// and is_change keep their first stored values. RETURNING id answers the existing row's id on
// conflict and the new one on insert.
constexpr const char* kUpsertScanned =
    "INSERT INTO utxos (id, wallet_id, address_id, txid, vout, amount_sats, confirmations, block_height, is_change, "
    "spent) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,0) ON CONFLICT(wallet_id, txid, vout) DO UPDATE SET "
    "confirmations = excluded.confirmations, block_height = excluded.block_height, spent = 0, unseen_since = NULL "
    "RETURNING id";
// This is the same upsert as kUpsertScanned, except that block_height is left untouched on
// conflict.
constexpr const char* kUpsertListed =
    "INSERT INTO utxos (id, wallet_id, address_id, txid, vout, amount_sats, confirmations, block_height, is_change, "
    "spent) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,0) ON CONFLICT(wallet_id, txid, vout) DO UPDATE SET "
    "confirmations = excluded.confirmations, spent = 0, unseen_since = NULL RETURNING id";
constexpr const char* kMarkSpent =
    "UPDATE utxos SET spent = 1, unseen_since = NULL WHERE wallet_id = ?1 AND txid = ?2 AND vout = ?3";
// A coin carries user data when any of these columns is set. The reconcile never deletes such a
// coin; it only marks it spent.
#define PELTO_USER_DATA \
  "(is_frozen <> 0 OR label IS NOT NULL OR acquisition_cost_fiat IS NOT NULL OR acquisition_date IS NOT NULL " \
  "OR acquisition_note IS NOT NULL)"
#define PELTO_NOT_KEPT \
  "NOT EXISTS (SELECT 1 FROM scan_keep_utxo k WHERE k.txid = utxos.txid AND k.vout = utxos.vout)"
// Unkept coins with user data become spent and get a UTC timestamp with milliseconds. The spent =
// 0 test leaves already-spent rows alone, so an earlier unseen_since is not restamped.
constexpr const char* kReconcileVanished =
    "UPDATE utxos SET spent = 1, unseen_since = strftime('%Y-%m-%dT%H:%M:%fZ','now') WHERE wallet_id = ?1 AND "
    "spent = 0 AND " PELTO_USER_DATA " AND " PELTO_NOT_KEPT;
// Deletes every unkept coin of the wallet without user data, whether spent or not.
constexpr const char* kReconcileDelete =
    "DELETE FROM utxos WHERE wallet_id = ?1 AND NOT " PELTO_USER_DATA " AND " PELTO_NOT_KEPT;
#undef PELTO_NOT_KEPT
#undef PELTO_USER_DATA

// The coin's fields once, in record order: the row reader and the JSON writer both walk this list.
constexpr Field<Utxo> kUtxoFields[] = {
    {"id", &Utxo::id},
    {"wallet_id", &Utxo::wallet_id},
    {"address_id", &Utxo::address_id},
    {"txid", &Utxo::txid},
    {"vout", &Utxo::vout},
    {"amount_sats", &Utxo::amount_sats},
    {"confirmations", &Utxo::confirmations},
    {"block_height", &Utxo::block_height},
    {"block_time", &Utxo::block_time},
    {"is_change", &Utxo::is_change},
    {"is_frozen", &Utxo::is_frozen},
    {"label", &Utxo::label},
    {"acquisition_cost_fiat", &Utxo::acquisition_cost_fiat},
    {"acquisition_date", &Utxo::acquisition_date},
    {"acquisition_note", &Utxo::acquisition_note},
    {"privacy_risk_score", &Utxo::privacy_risk_score},
    {"spent", &Utxo::spent},
    {"spent_txid", &Utxo::spent_txid},
    {"spent_at", &Utxo::spent_at},
    {"unseen_since", &Utxo::unseen_since},
    {"created_at", &Utxo::created_at},
};

// Keeps the coin for the reconcile and upserts it; true when the upsert made a new row (it carries our id).
Result<bool> keep_and_upsert(db::Connection& conn, const char* upsert, std::string_view wallet_id,
                             std::string_view address_id, const ScannedCoin& coin) {
  // The keep row is inserted on every call, so a coin reported twice in one scan appears twice in
  // scan_keep_utxo. The NOT EXISTS test treats that the same as once.
  auto keep = PELTO_TRY(conn.prepare(kKeepCoin));
  keep.bind_all(coin.txid, coin.vout);
  PELTO_CHECK(keep.run());
  // A fresh id is made on each call. On conflict it goes unused, and RETURNING answers the stored
  // id instead.
  const std::string id = new_uuid_v4();
  auto stmt = PELTO_TRY(conn.prepare(upsert));
  stmt.bind_all(id, wallet_id, address_id, coin.txid, coin.vout, coin.amount_sats, coin.confirmations,
                coin.block_height, coin.is_change);
  // Stepping yields the RETURNING row. If its id equals the one just bound, the insert path ran
  // and the coin is new.
  const bool inserted = PELTO_TRY(stmt.step()) && stmt.column_text(0) == id;
  PELTO_CHECK(stmt.run());
  return inserted;
}

}  // namespace

Result<Utxo> map_utxo_row(const db::RowReader& row) {
  Utxo coin;
  PELTO_CHECK(read_row_fields<Utxo>(row, coin, kUtxoFields));
  return coin;
}

Result<std::vector<Utxo>> collect_utxo_rows(db::Statement& query) {
  std::vector<Utxo> out;
  const db::RowReader reader(query);  // one reader for every row: the columns are looked up once
  while (PELTO_TRY(query.step())) out.push_back(PELTO_TRY(map_utxo_row(reader)));
  return out;
}

Json write_utxo(const Utxo& coin) { return write_fields<Utxo>(coin, kUtxoFields); }

Result<std::vector<Utxo>> query_utxos(db::Connection& conn, const UtxoFilter& filter) {
  std::string sql = kListBase;
  // The list is unspent-only unless include_spent is true, and non-archived-only unless
  // include_archived is true. Other absent fields add no condition.
  if (!filter.include_spent.value_or(false)) sql += kListUnspent;
  if (filter.wallet_id) sql += kListWallet;
  if (filter.min_amount_sats) sql += kListMinAmount;
  if (filter.max_amount_sats) sql += kListMaxAmount;
  if (filter.is_frozen) sql += kListFrozen;
  if (filter.label_contains) sql += kListLabel;
  if (!filter.include_archived.value_or(false)) sql += kListActiveWallets;
  sql += kListOrder;

  auto query = PELTO_TRY(conn.prepare(sql));
  // Parameters are numbered in append order. For example, with only min_amount_sats and
  // label_contains present, the minimum binds to 1 and the %text% pattern to 2.
  int param = 1;
  if (filter.wallet_id) query.bind(param++, *filter.wallet_id);
  if (filter.min_amount_sats) query.bind(param++, *filter.min_amount_sats);
  if (filter.max_amount_sats) query.bind(param++, *filter.max_amount_sats);
  if (filter.is_frozen) query.bind(param++, int64_t{*filter.is_frozen ? 1 : 0});
  if (filter.label_contains) query.bind(param++, "%" + *filter.label_contains + "%");
  return collect_utxo_rows(query);
}

Status write_utxo_frozen(db::Connection& conn, std::string_view id, bool frozen) {
  auto stmt = PELTO_TRY(conn.prepare(kFreeze));
  stmt.bind(1, int64_t{frozen ? 1 : 0}).bind(2, id);
  return stmt.run();
}

Status write_utxo_label(db::Connection& conn, std::string_view id, const std::optional<std::string>& label) {
  auto stmt = PELTO_TRY(conn.prepare(kLabel));
  stmt.bind(1, label).bind(2, id);
  return stmt.run();
}

Result<bool> write_utxo_basis(db::Connection& conn, std::string_view id, std::optional<double> cost_fiat,
                              const std::optional<std::string>& acquired_on, const std::optional<std::string>& note) {
  auto stmt = PELTO_TRY(conn.prepare(kBasis));
  stmt.bind(1, cost_fiat).bind(2, acquired_on).bind(3, note).bind(4, id);
  PELTO_CHECK(stmt.run());
  // changes() counts the rows the UPDATE matched, so 0 means no coin has this id, even when every
  // value written equals the stored one.
  return conn.changes() > 0;
}

Result<TaxReadinessCounts> count_tax_readiness(db::Connection& conn) {
  auto stmt = PELTO_TRY(conn.prepare(kTaxReadiness));
  // An aggregate without GROUP BY yields exactly one row, so getting no row is reported as the
  // database layer's kNoRows failure.
  if (!PELTO_TRY(stmt.step())) return fail(db::kNoRows);
  db::RowReader row(stmt);
  TaxReadinessCounts counts;
  counts.total = PELTO_TRY(row.integer("total"));
  counts.with_basis = PELTO_TRY(row.integer("with_basis"));
  return counts;
}

// Temporary tables belong to one connection. This must therefore run first, and on the same
// connection as the later stores and the reconcile. Emptying the table drops the keep rows left by
// an earlier scan.
Status begin_coin_scan(db::Connection& conn) { return conn.exec(kBeginScan); }

Result<bool> store_scanned_coin(db::Connection& conn, std::string_view wallet_id, std::string_view address_id,
                                const ScannedCoin& coin) {
  return keep_and_upsert(conn, kUpsertScanned, wallet_id, address_id, coin);
}

Result<bool> store_listed_coin(db::Connection& conn, std::string_view wallet_id, std::string_view address_id,
                               const ScannedCoin& coin) {
  return keep_and_upsert(conn, kUpsertListed, wallet_id, address_id, coin);
}

Status mark_coin_spent(db::Connection& conn, std::string_view wallet_id, std::string_view txid, int64_t vout) {
  auto mark = PELTO_TRY(conn.prepare(kMarkSpent));
  mark.bind_all(wallet_id, txid, vout);
  return mark.run();
}

Status reconcile_unseen_coins(db::Connection& conn, std::string_view wallet_id) {
  // The two statements touch disjoint rows, those with user data and those without, and both are
  // limited to this wallet. A failure in the first skips the second.
  for (const char* sql : {kReconcileVanished, kReconcileDelete}) {
    auto stmt = PELTO_TRY(conn.prepare(sql));
    stmt.bind(1, wallet_id);
    PELTO_CHECK(stmt.run());
  }
  return {};
}

}  // namespace pelto
