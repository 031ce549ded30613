// The wallet sync: choose the Electrum server, pass the public-server gate, scan the wallet and store
// what the scan saw (addresses, coins, transactions) in one transaction, reconciling what it no longer
// sees.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "electrum/full_scan.h"
#include "features/wallets/wallet.h"
#include "db/pool.h"
#include "electrum/servers.h"
#include "util/json.h"
#include "util/result.h"

namespace pelto {

// What a sync stored: rows inserted by this sync and the wallet's balance.
struct SyncCounts {
  uint64_t new_addresses = 0;
  uint64_t new_utxos = 0;
  uint64_t new_transactions = 0;
  int64_t balance_sats = 0;
};

// The address text of an output script on the wallet's network, or a description of why it has none.
using AddressOf = std::function<Result<std::string>(const bitcoin::ScanBytes& script)>;

inline constexpr const char* kNoElectrumServer =
    "No Electrum server set up yet. Add your own, or a public one, on the Node page.";

// The limits a sync holds the server to. Tests shorten them; the application keeps these.
struct SyncLimits {
  std::chrono::milliseconds answer_timeout{10'000};  // connecting, and each request's answer
  uint32_t max_scripts = bitcoin::kMaxScriptsPerKeychain;
};

// Scans a descriptor wallet whose keychains are given as script derivations and stores the result.
Result<SyncCounts> scan_and_store_descriptor_wallet(db::Connection& conn, const Wallet& wallet,
                                                    rpc::ElectrumClient& client,
                                                    const std::vector<bitcoin::ScriptAt>& keychains,
                                                    const AddressOf& address_of, const SyncLimits& limits = {});

// Stores a descriptor wallet's scan (new rows counted) and reconciles coins and transactions it no
// longer sees, in one transaction. Fails with "sqlite error: {}" or "invalid address: {}".
Result<SyncCounts> write_scan_result(db::Connection& conn, const std::string& wallet_id,
                                     const bitcoin::ScanResult& scan, const AddressOf& address_of);

// One unspent output listed for an address wallet (checked against its transaction and proof).
using ListedUnspent = bitcoin::UnspentOutput;

// Stores the coins listed for an address wallet's one address and reconciles the others.
Result<SyncCounts> write_address_unspent(db::Connection& conn, const std::string& wallet_id, const std::string& address,
                                         const std::vector<ListedUnspent>& listed);

// Scans and stores one wallet through `server`; answers the counts, or a sync error's message. When
// `traffic` is given, it receives what the Electrum client exchanged.
Result<SyncCounts> sync_with_electrum(db::Connection& conn, const Wallet& wallet, const rpc::ElectrumServer& server,
                                      rpc::ElectrumStats* traffic = nullptr, const SyncLimits& limits = {});

// The whole job of `sync_wallet`, holding the sync lock for its whole run.
Result<Json> run_wallet_sync(const std::string& wallet_id, std::shared_ptr<db::DbPool> pool,
                             std::shared_ptr<std::mutex> sync_lock, const SyncLimits& limits = {});

}  // namespace pelto
