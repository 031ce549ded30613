/*
 * Writes a wallet scan's results into the transaction, address and coin stores inside one
 * IMMEDIATE transaction. write_scan_result upserts each reported transaction and records its txid
 * in a temporary keep table, stores each output's address once, marks spent outputs and stores
 * unspent ones, then reconciles coins and prunes transactions the scan did not report before
 * committing. write_address_unspent does the same for one watched address's listing, without
 * transactions or the prune. Any failure returns before commit_store, with store errors worded
 * "sqlite error: ".
 */
#include "features/sync/store.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <unordered_map>

#include "db/pool.h"
#include "features/coins/store.h"
#include "features/wallets/store.h"
#include "util/uuid.h"

namespace pelto {
namespace {

// The transactions a scan reports are kept in a temporary table for the prune.
constexpr const char* kBeginTransactions =
    "CREATE TEMP TABLE IF NOT EXISTS scan_keep_tx (txid TEXT NOT NULL); DELETE FROM scan_keep_tx;";
constexpr const char* kKeepTransaction = "INSERT INTO scan_keep_tx (txid) VALUES (?1)";
// On conflict RETURNING gives the existing row's id, so comparing it with the freshly generated id
// tells a new row from an update.
constexpr const char* kUpsertTransaction =
    "INSERT INTO transactions (id, wallet_id, txid, fee_sats, block_height, block_time, confirmations, direction, "
    "amount_sats) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9) ON CONFLICT(wallet_id, txid) DO UPDATE SET "
    "fee_sats = excluded.fee_sats, block_height = excluded.block_height, block_time = excluded.block_time, "
    "confirmations = excluded.confirmations, direction = excluded.direction, amount_sats = excluded.amount_sats "
    "RETURNING id";
// The temporary table belongs to this connection and is emptied by begin_store, so the prune sees
// only this scan's txids.
constexpr const char* kPruneTransactions =
    "DELETE FROM transactions WHERE wallet_id = ?1 AND txid NOT IN (SELECT txid FROM scan_keep_tx)";

// Every database failure of a store reads "sqlite error: {}".
template <class T>
Result<T> as_sqlite(Result<T> done) {
  if (!done) return db::sqlite_error(done.error());
  return done;
}

std::string block_time_text(int64_t unix_time) {
  std::time_t t = static_cast<std::time_t>(unix_time);
  std::tm tm{};
  // A time gmtime_r cannot convert falls back to the epoch, "1970-01-01T00:00:00+00:00".
  if (!gmtime_r(&t, &tm)) {
    t = 0;
    gmtime_r(&t, &tm);
  }
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S+00:00", &tm);
  return buf;
}

// Confirmations at the scan's tip of something confirmed at `height` (0 while unconfirmed).
int64_t confirmations_at(int64_t tip, std::optional<uint32_t> height) {
  if (!height) return 0;
  // Tip 800000 and height 799998 give 3; a height above the tip gives 0.
  return tip < int64_t(*height) ? 0 : tip - int64_t(*height) + 1;
}

std::optional<int64_t> widen(std::optional<uint32_t> height) {
  if (!height) return std::nullopt;
  return int64_t(*height);
}

// One write transaction over the three stores, begun IMMEDIATE because it reads before it writes.
Result<std::unique_ptr<db::Transaction>> begin_store(db::Connection& conn, bool with_transactions) {
  auto tx = PELTO_TRY(as_sqlite(db::Transaction::begin(conn, db::Transaction::Kind::Immediate)));
  PELTO_CHECK(as_sqlite(begin_coin_scan(conn)));
  if (with_transactions) PELTO_CHECK(as_sqlite(conn.exec(kBeginTransactions)));
  return tx;
}

Status commit_store(db::Transaction& tx) { return as_sqlite(tx.commit()); }

// Upserts a scanned transaction and keeps it from the prune; true when its row is new.
Result<bool> store_transaction(db::Connection& conn, const std::string& wallet_id, const bitcoin::ScanTx& t,
                               int64_t tip) {
  auto keep = PELTO_TRY(conn.prepare(kKeepTransaction));
  keep.bind(1, t.txid);
  PELTO_CHECK(keep.run());
  // Nothing sent: "incoming", amount received. Both sent and received: "self", received minus
  // sent, so received 30000 and sent 50000 gives -20000. Only sent: "outgoing", minus the amount
  // sent.
  const char* direction = t.sent == 0 ? "incoming" : t.received > 0 ? "self" : "outgoing";
  const int64_t amount = t.sent == 0 ? t.received : t.received > 0 ? t.received - t.sent : -t.sent;
  std::optional<std::string> time;
  // A block time is stored only for a confirmed transaction.
  if (t.height && t.block_time) time = block_time_text(*t.block_time);
  const std::string id = new_uuid_v4();
  auto upsert = PELTO_TRY(conn.prepare(kUpsertTransaction));
  upsert.bind_all(id, wallet_id, t.txid, t.fee, widen(t.height), time, confirmations_at(tip, t.height), direction,
                  amount);
  const bool inserted = PELTO_TRY(upsert.step()) && upsert.column_text(0) == id;
  PELTO_CHECK(upsert.run());
  return inserted;
}

Status prune_unseen_transactions(db::Connection& conn, const std::string& wallet_id) {
  auto prune = PELTO_TRY(conn.prepare(kPruneTransactions));
  prune.bind(1, wallet_id);
  return prune.run();
}

}  // namespace

Result<SyncCounts> write_scan_result(db::Connection& conn, const std::string& wallet_id,
                                     const bitcoin::ScanResult& scan, const AddressOf& address_of) {
  SyncCounts counts;
  counts.balance_sats = scan.balance;
  const int64_t tip = scan.tip_height;
  auto tx = PELTO_TRY(begin_store(conn, true));
  for (const auto& t : scan.transactions)
    if (PELTO_TRY(as_sqlite(store_transaction(conn, wallet_id, t, tip)))) ++counts.new_transactions;
  std::unordered_map<std::string, std::string> address_ids;  // address text -> row id, this store
  for (const auto& o : scan.outputs) {
    auto address = address_of(o.script);
    // One script that cannot be turned into an address aborts the whole store before commit.
    if (!address) return fail("invalid address: " + address.error());
    // An address met again in this store is already marked used.
    auto [seen, first_time] = address_ids.try_emplace(*address);
    if (first_time) {
      auto stored = PELTO_TRY(as_sqlite(store_scanned_address(conn, wallet_id, *address, o.keychain, o.index)));
      seen->second = stored.id;
      if (stored.inserted) ++counts.new_addresses;
    }
    // A spent output only marks its coin spent; its address was still stored above.
    if (o.spent) {
      PELTO_CHECK(as_sqlite(mark_coin_spent(conn, wallet_id, o.txid, o.vout)));
      continue;
    }
    // The last field is true only for keychain 1.
    const ScannedCoin coin{o.txid, o.vout, o.value, confirmations_at(tip, o.height), widen(o.height), o.keychain == 1};
    if (PELTO_TRY(as_sqlite(store_scanned_coin(conn, wallet_id, seen->second, coin)))) ++counts.new_utxos;
  }
  // Reconcile and prune run after every write, so nothing stored by this scan is removed by them.
  PELTO_CHECK(as_sqlite(reconcile_unseen_coins(conn, wallet_id)));
  PELTO_CHECK(as_sqlite(prune_unseen_transactions(conn, wallet_id)));
  PELTO_CHECK(commit_store(*tx));
  return counts;
}

Result<SyncCounts> write_address_unspent(db::Connection& conn, const std::string& wallet_id, const std::string& address,
                                         const std::vector<ListedUnspent>& listed) {
  SyncCounts counts;
  auto tx = PELTO_TRY(begin_store(conn, false));
  const auto stored = PELTO_TRY(as_sqlite(find_or_add_watched_address(conn, wallet_id, address)));
  // The sum is taken in __int128 so many large amounts cannot overflow; it is capped at INT64_MAX
  // below.
  __int128 balance = 0;
  for (const auto& u : listed) {
    // Height 1 or above counts as confirmed with one confirmation and that block height; 0 or
    // below is unconfirmed with no height.
    const bool confirmed = u.height >= 1;
    ScannedCoin coin{u.txid, u.vout, u.amount, confirmed ? 1 : 0, std::nullopt, false};
    if (confirmed) coin.block_height = u.height;
    if (PELTO_TRY(as_sqlite(store_listed_coin(conn, wallet_id, stored.id, coin)))) ++counts.new_utxos;
    balance += u.amount;
  }
  counts.balance_sats = static_cast<int64_t>(std::min<__int128>(balance, INT64_MAX));
  // The address is marked used only when the listing has at least one coin.
  if (!listed.empty()) PELTO_CHECK(as_sqlite(mark_address_used(conn, stored.id)));
  PELTO_CHECK(as_sqlite(reconcile_unseen_coins(conn, wallet_id)));
  PELTO_CHECK(commit_store(*tx));
  return counts;
}

}  // namespace pelto
