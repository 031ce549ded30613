// Storing a scan: the wallet's transactions (this feature's table), and its addresses and coins through the
// wallets and coins stores, all in one write transaction that reconciles what the scan no longer reports.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "electrum/full_scan.h"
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

// Stores a descriptor wallet's scan (new rows counted) and reconciles coins and transactions it no
// longer sees, in one transaction. Fails with "sqlite error: {}" or "invalid address: {}".
Result<SyncCounts> write_scan_result(db::Connection& conn, const std::string& wallet_id,
                                     const bitcoin::ScanResult& scan, const AddressOf& address_of);

// One unspent output listed for an address wallet (checked against its transaction and proof).
using ListedUnspent = bitcoin::UnspentOutput;

// Stores the coins listed for an address wallet's one address and reconciles the others.
Result<SyncCounts> write_address_unspent(db::Connection& conn, const std::string& wallet_id, const std::string& address,
                                         const std::vector<ListedUnspent>& listed);

}  // namespace pelto
