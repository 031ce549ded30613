// The wallet sync: choose the Electrum server, pass the public-server gate, scan the wallet and store
// what the scan saw (store.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "electrum/full_scan.h"
#include "features/wallets/wallet.h"
#include "db/pool.h"
#include "features/sync/store.h"
#include "electrum/servers.h"
#include "util/json.h"
#include "util/result.h"

namespace pelto {

inline constexpr const char* kNoElectrumServer =
    "No Electrum server set up yet. Add your own, or a public one, on the Node page.";

// The limits a sync holds the server to. Tests shorten them; the application keeps these.
struct SyncLimits {
  std::chrono::milliseconds answer_timeout{10'000};  // connecting, and the server's silence (ElectrumClient)
  uint32_t max_scripts = bitcoin::kMaxScriptsPerKeychain;
  uint32_t max_transactions = bitcoin::kMaxScanTransactions;
};

// Scans a descriptor wallet whose keychains are given as script derivations and stores the result.
Result<SyncCounts> scan_and_store_descriptor_wallet(db::Connection& conn, const Wallet& wallet,
                                                    rpc::ElectrumClient& client,
                                                    const std::vector<bitcoin::ScriptAt>& keychains,
                                                    const AddressOf& address_of, const SyncLimits& limits = {});

// Scans and stores one wallet through `server`; answers the counts, or a sync error's message. When
// `traffic` is given, it receives what the Electrum client exchanged.
Result<SyncCounts> sync_with_electrum(db::Connection& conn, const Wallet& wallet, const rpc::ElectrumServer& server,
                                      rpc::ElectrumStats* traffic = nullptr, const SyncLimits& limits = {});

// The whole job of `sync_wallet`, holding the sync lock for its whole run.
Result<Json> run_wallet_sync(const std::string& wallet_id, std::shared_ptr<db::DbPool> pool,
                             std::shared_ptr<std::mutex> sync_lock, const SyncLimits& limits = {});

}  // namespace pelto
