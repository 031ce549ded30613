// The wallet sync command, its job, and the storing of a scan.
#include "features/sync/sync.h"

#include <cstdio>
#include <ctime>
#include <set>
#include <unordered_map>

#include "bitcoin/address.h"
#include "bitcoin/descriptors.h"
#include "bitcoin/network.h"
#include "features/alerts/evaluate.h"
#include "util/uuid.h"
#include "features/sync/public_server.h"
#include "features/wallets/store.h"

namespace pelto {
namespace {

constexpr const char* kTempTables =
    "CREATE TEMP TABLE IF NOT EXISTS scan_keep_utxo (txid TEXT NOT NULL, vout INTEGER NOT NULL);\n"
    "         CREATE TEMP TABLE IF NOT EXISTS scan_keep_tx (txid TEXT NOT NULL);\n"
    "         DELETE FROM scan_keep_utxo; DELETE FROM scan_keep_tx;";
constexpr const char* kFindAddress = "SELECT id FROM addresses WHERE wallet_id = ?1 AND address = ?2";
constexpr const char* kInsertWatchedAddress =
    "INSERT INTO addresses (id, wallet_id, address, keychain, is_used) VALUES (?1,?2,?3,'n/a',0)";
constexpr const char* kMarkAddressUsed =
    "UPDATE addresses SET is_used = 1, last_seen_at = strftime('%Y-%m-%dT%H:%M:%fZ','now') WHERE id = ?1";
constexpr const char* kInsertScannedAddress =
    "INSERT INTO addresses (id, wallet_id, address, derivation_path, keychain, address_index, is_used, "
    "first_seen_at, last_seen_at)\n                     VALUES (?1,?2,?3,?4,?5,?6,1,"
    "strftime('%Y-%m-%dT%H:%M:%fZ','now'),strftime('%Y-%m-%dT%H:%M:%fZ','now'))";
constexpr const char* kKeepUtxo = "INSERT INTO scan_keep_utxo (txid, vout) VALUES (?1, ?2)";
constexpr const char* kKeepTx = "INSERT INTO scan_keep_tx (txid) VALUES (?1)";
constexpr const char* kUpsertWatchedUtxo =
    "INSERT INTO utxos (id, wallet_id, address_id, txid, vout, amount_sats, confirmations, block_height, spent)\n"
    "             VALUES (?1,?2,?3,?4,?5,?6,?7,?8,0)\n"
    "             ON CONFLICT(wallet_id, txid, vout) DO UPDATE SET\n"
    "                confirmations = excluded.confirmations,\n"
    "                spent = 0,\n"
    "                unseen_since = NULL\n"
    "             RETURNING id";
constexpr const char* kUpsertScannedUtxo =
    "INSERT INTO utxos (id, wallet_id, address_id, txid, vout, amount_sats, confirmations, block_height, is_change, "
    "spent)\n             VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10)\n"
    "             ON CONFLICT(wallet_id, txid, vout) DO UPDATE SET\n"
    "                confirmations = excluded.confirmations,\n"
    "                block_height = excluded.block_height,\n"
    "                spent = excluded.spent,\n"
    "                unseen_since = NULL\n"
    "             RETURNING id";
constexpr const char* kMarkSpent = "UPDATE utxos SET spent = 1, unseen_since = NULL WHERE wallet_id = ?1 AND txid = ?2 AND vout = ?3";
constexpr const char* kUpsertTransaction =
    "INSERT INTO transactions (id, wallet_id, txid, fee_sats, block_height, block_time, confirmations, direction, "
    "amount_sats)\n             VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9)\n"
    "             ON CONFLICT(wallet_id, txid) DO UPDATE SET\n"
    "                fee_sats = excluded.fee_sats,\n"
    "                block_height = excluded.block_height,\n"
    "                block_time = excluded.block_time,\n"
    "                confirmations = excluded.confirmations,\n"
    "                direction = excluded.direction,\n"
    "                amount_sats = excluded.amount_sats\n"
    "             RETURNING id";
#define PELTO_USER_DATA                                                              \
  "(is_frozen <> 0 OR label IS NOT NULL OR acquisition_cost_fiat IS NOT NULL\n"      \
  "                          OR acquisition_date IS NOT NULL OR acquisition_note IS NOT NULL)"
constexpr const char* kReconcileVanished =
    "UPDATE utxos SET spent = 1, unseen_since = strftime('%Y-%m-%dT%H:%M:%fZ','now')\n"
    "             WHERE wallet_id = ?1 AND spent = 0 AND " PELTO_USER_DATA " AND NOT EXISTS (\n"
    "                 SELECT 1 FROM scan_keep_utxo k WHERE k.txid = utxos.txid AND k.vout = utxos.vout)";
constexpr const char* kReconcileDelete =
    "DELETE FROM utxos WHERE wallet_id = ?1 AND NOT " PELTO_USER_DATA " AND NOT EXISTS (\n"
    "                 SELECT 1 FROM scan_keep_utxo k WHERE k.txid = utxos.txid AND k.vout = utxos.vout)";
#undef PELTO_USER_DATA
constexpr const char* kPruneTransactions =
    "DELETE FROM transactions WHERE wallet_id = ?1 AND txid NOT IN (SELECT txid FROM scan_keep_tx)";

std::string block_time_text(int64_t unix_time) {
  std::time_t t = static_cast<std::time_t>(unix_time);
  std::tm tm{};
  if (!gmtime_r(&t, &tm)) {
    t = 0;
    gmtime_r(&t, &tm);
  }
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S+00:00", &tm);
  return buf;
}

// Runs a statement of the store; any failure is the store's "sqlite error: {}".
template <class... A>
Status exec_bound(db::Connection& conn, const char* sql, A&&... values) {
  auto stmt = conn.prepare(sql);
  if (!stmt) return db::sqlite_error(stmt.error());
  stmt->bind_all(std::forward<A>(values)...);
  auto done = stmt->run();
  if (!done) return db::sqlite_error(done.error());
  return {};
}

// Runs an upsert that answers the id of its row; true when the row is new (it carries the new id).
template <class... A>
Result<bool> upsert_inserted(db::Connection& conn, const char* sql, const std::string& new_id, A&&... values) {
  auto stmt = conn.prepare(sql);
  if (!stmt) return db::sqlite_error(stmt.error());
  stmt->bind(1, new_id);
  int i = 2;
  (stmt->bind(i++, std::forward<A>(values)), ...);
  auto row = stmt->step();
  if (!row) return db::sqlite_error(row.error());
  const bool inserted = *row && stmt->column_text(0) == new_id;
  auto rest = stmt->run();
  if (!rest) return db::sqlite_error(rest.error());
  return inserted;
}

template <class... A>
Result<std::optional<std::string>> find_text(db::Connection& conn, const char* sql, A&&... values) {
  auto stmt = conn.prepare(sql);
  if (!stmt) return db::sqlite_error(stmt.error());
  stmt->bind_all(std::forward<A>(values)...);
  auto row = stmt->step();
  if (!row) return db::sqlite_error(row.error());
  if (!*row) return std::optional<std::string>{};
  return std::optional<std::string>(stmt->column_text(0));
}

Result<std::unique_ptr<db::Transaction>> begin_store(db::Connection& conn) {
  auto tx = db::Transaction::begin(conn, db::Transaction::Kind::Deferred);
  if (!tx) return db::sqlite_error(tx.error());
  auto temp = conn.exec(kTempTables);
  if (!temp) return db::sqlite_error(temp.error());
  return std::move(tx).value();
}

Status commit_store(db::Transaction& tx) {
  auto done = tx.commit();
  if (!done) return db::sqlite_error(done.error());
  return {};
}

Status reconcile_unseen_utxos(db::Connection& conn, const std::string& wallet_id) {
  PELTO_CHECK(exec_bound(conn, kReconcileVanished, wallet_id));
  return exec_bound(conn, kReconcileDelete, wallet_id);
}

Status prune_unseen_transactions(db::Connection& conn, const std::string& wallet_id) {
  PELTO_CHECK(reconcile_unseen_utxos(conn, wallet_id));
  return exec_bound(conn, kPruneTransactions, wallet_id);
}

// The parts of a sync that belong to the address and descriptor engine.
struct WatchedAddress {
  std::string text;  // standard form
  bitcoin::ScanBytes script;
};
Result<WatchedAddress> watched_address(const std::string& text, const std::string& network) {
  auto address = PELTO_TRY(bitcoin::parse_address_for_network(text, bitcoin::parse_network(network)));
  return WatchedAddress{address.text, bitcoin::script_for_address(address)};
}

// The receive keychain and, when the wallet has one, the change keychain, as script derivations.
Result<std::vector<bitcoin::ScriptAt>> descriptor_keychains(const Wallet& wallet) {
  const bitcoin::Network network = bitcoin::parse_network(wallet.network);
  std::vector<bitcoin::ScriptAt> keychains;
  for (const auto* text : {&wallet.descriptor, &wallet.change_descriptor}) {
    if (!*text) continue;
    auto parsed = std::make_shared<bitcoin::Descriptor>(PELTO_TRY(bitcoin::parse_descriptor(**text)));
    PELTO_CHECK(bitcoin::check_derivable(*parsed, network));
    keychains.push_back([parsed, network](uint32_t index) -> Result<bitcoin::ScanBytes> {
      return PELTO_TRY(bitcoin::derive_at(*parsed, index, network)).script_pubkey;
    });
  }
  return keychains;
}

AddressOf address_encoder(const std::string& network) {
  return [net = bitcoin::parse_network(network)](const bitcoin::ScanBytes& script) {
    return bitcoin::encode_address(script, net);
  };
}

}  // namespace

Result<SyncCounts> write_scan_result(db::Connection& conn, const std::string& wallet_id,
                                     const bitcoin::ScanResult& scan, const AddressOf& address_of) {
  SyncCounts counts;
  counts.balance_sats = scan.balance;
  const int64_t tip = scan.tip_height;
  auto confirmations = [&](std::optional<uint32_t> h) -> int64_t {
    if (!h) return 0;
    return tip < int64_t(*h) ? 0 : tip - int64_t(*h) + 1;
  };
  auto tx = PELTO_TRY(begin_store(conn));
  std::unordered_map<std::string, std::string> address_ids;  // address text -> row id, this store
  for (const auto& t : scan.transactions) {
    PELTO_CHECK(exec_bound(conn, kKeepTx, t.txid));
    const char* direction = t.sent == 0 ? "incoming" : t.received > 0 ? "self" : "outgoing";
    int64_t amount = t.sent == 0 ? t.received : t.received > 0 ? t.received - t.sent : -t.sent;
    std::optional<int64_t> height;
    if (t.height) height = *t.height;
    std::optional<std::string> time;
    if (t.height && t.block_time) time = block_time_text(*t.block_time);
    if (PELTO_TRY(upsert_inserted(conn, kUpsertTransaction, new_uuid_v4(), wallet_id, t.txid, t.fee, height, time,
                                  confirmations(t.height), direction, amount)))
      ++counts.new_transactions;
  }
  for (const auto& o : scan.outputs) {
    auto address = address_of(o.script);
    if (!address) return fail("invalid address: " + address.error());
    const char* keychain = o.keychain == 1 ? "internal" : "external";
    // An address met again in this store is already marked used.
    auto [seen, first_time] = address_ids.try_emplace(*address);
    if (first_time) {
      auto address_id = PELTO_TRY(find_text(conn, kFindAddress, wallet_id, *address));
      if (address_id) {
        seen->second = *address_id;
        PELTO_CHECK(exec_bound(conn, kMarkAddressUsed, seen->second));
      } else {
        seen->second = new_uuid_v4();
        const std::string path = std::to_string(o.keychain == 1 ? 1 : 0) + "/" + std::to_string(o.index);
        PELTO_CHECK(exec_bound(conn, kInsertScannedAddress, seen->second, wallet_id, *address, path, keychain,
                               static_cast<int64_t>(o.index)));
        ++counts.new_addresses;
      }
    }
    const std::string& id = seen->second;
    const int64_t vout = o.vout;
    if (o.spent) {
      PELTO_CHECK(exec_bound(conn, kMarkSpent, wallet_id, o.txid, vout));
      continue;
    }
    PELTO_CHECK(exec_bound(conn, kKeepUtxo, o.txid, vout));
    std::optional<int64_t> height;
    if (o.height) height = *o.height;
    if (PELTO_TRY(upsert_inserted(conn, kUpsertScannedUtxo, new_uuid_v4(), wallet_id, id, o.txid, vout, o.value,
                                  confirmations(o.height), height, o.keychain == 1, false)))
      ++counts.new_utxos;
  }
  PELTO_CHECK(prune_unseen_transactions(conn, wallet_id));
  PELTO_CHECK(commit_store(*tx));
  return counts;
}

Result<SyncCounts> write_address_unspent(db::Connection& conn, const std::string& wallet_id, const std::string& address,
                                         const std::vector<ListedUnspent>& listed) {
  SyncCounts counts;
  auto tx = PELTO_TRY(begin_store(conn));
  auto found = PELTO_TRY(find_text(conn, kFindAddress, wallet_id, address));
  std::string address_id = found ? *found : new_uuid_v4();
  if (!found) PELTO_CHECK(exec_bound(conn, kInsertWatchedAddress, address_id, wallet_id, address));
  __int128 balance = 0;
  for (const auto& u : listed) {
    const int64_t vout = u.vout;
    PELTO_CHECK(exec_bound(conn, kKeepUtxo, u.txid, vout));
    const bool confirmed = u.height >= 1;
    std::optional<int64_t> height;
    if (confirmed) height = u.height;
    if (PELTO_TRY(upsert_inserted(conn, kUpsertWatchedUtxo, new_uuid_v4(), wallet_id, address_id, u.txid, vout,
                                  u.amount, int64_t{confirmed ? 1 : 0}, height)))
      ++counts.new_utxos;
    balance += u.amount;
  }
  counts.balance_sats = static_cast<int64_t>(std::min<__int128>(balance, INT64_MAX));
  if (!listed.empty()) PELTO_CHECK(exec_bound(conn, kMarkAddressUsed, address_id));
  PELTO_CHECK(reconcile_unseen_utxos(conn, wallet_id));
  PELTO_CHECK(commit_store(*tx));
  return counts;
}

Result<SyncCounts> scan_and_store_descriptor_wallet(db::Connection& conn, const Wallet& wallet,
                                                    rpc::ElectrumClient& client,
                                                    const std::vector<bitcoin::ScriptAt>& keychains,
                                                    const AddressOf& address_of, const SyncLimits& limits) {
  bitcoin::ScanParams params;
  params.network = bitcoin::parse_network(wallet.network);
  params.max_scripts = limits.max_scripts;
  bitcoin::ScanFailure failure{bitcoin::ScanFailure::Kind::Scan, {}};
  auto scan = bitcoin::full_scan(client, keychains, params, &failure);
  if (!scan) {
    if (failure.kind == bitcoin::ScanFailure::Kind::CannotConnect) return fail("cannot connect update: " + scan.error());
    return fail("electrum client error: " + scan.error());
  }
  return write_scan_result(conn, wallet.id, *scan, address_of);
}

Result<SyncCounts> sync_with_electrum(db::Connection& conn, const Wallet& wallet, const rpc::ElectrumServer& server,
                                      rpc::ElectrumStats* traffic, const SyncLimits& limits) {
  if (!wallet.descriptor) return fail("wallet is missing a descriptor to sync");
  if (wallet.source_type == "address") {
    auto address = watched_address(*wallet.descriptor, wallet.network);
    if (!address) return fail("invalid address: " + address.error());
    auto client = rpc::connect_electrum(server, limits.answer_timeout, false);
    if (!client) return fail(rpc::electrum_error_text(client.error()));
    bitcoin::ScanParams params;
    params.network = bitcoin::parse_network(wallet.network);
    auto listed = bitcoin::scan_address_unspent(**client, address->script, params);
    if (traffic) *traffic = (*client)->stats();
    if (!listed) return fail(rpc::electrum_error_text(listed.error()));
    return write_address_unspent(conn, wallet.id, address->text, *listed);
  }
  auto keychains = descriptor_keychains(wallet);
  if (!keychains) return fail("descriptor error: " + keychains.error());
  auto client = rpc::connect_electrum(server, limits.answer_timeout, false);
  if (!client) return fail(rpc::electrum_error_text(client.error()));
  auto stored =
      scan_and_store_descriptor_wallet(conn, wallet, **client, *keychains, address_encoder(wallet.network), limits);
  if (traffic) *traffic = (*client)->stats();
  return stored;
}

Result<Json> run_wallet_sync(const std::string& wallet_id, std::shared_ptr<db::DbPool> pool,
                             std::shared_ptr<std::mutex> sync_lock, const SyncLimits& limits) {
  std::lock_guard<std::mutex> hold(*sync_lock);
  auto conn = PELTO_TRY(pool->get());
  Wallet wallet = PELTO_TRY(load_wallet(*conn, wallet_id));
  rpc::ElectrumServer server = PELTO_TRY(choose_gated_electrum_server(*conn, kNoElectrumServer));
  SyncCounts counts = PELTO_TRY(sync_with_electrum(*conn, wallet, server, nullptr, limits));
  PELTO_CHECK(mark_wallet_synced(*conn, wallet_id));
  // Still under the sync lock, after the sync's own commit; a failed evaluation never fails the sync.
  (void)alerts::evaluate_alerts(*conn);
  Json answer = Json::object();
  answer["wallet_id"] = wallet_id;
  answer["new_addresses"] = counts.new_addresses;
  answer["new_utxos"] = counts.new_utxos;
  answer["new_transactions"] = counts.new_transactions;
  answer["balance_sats"] = static_cast<uint64_t>(std::max<int64_t>(0, counts.balance_sats));
  return answer;
}

}  // namespace pelto
