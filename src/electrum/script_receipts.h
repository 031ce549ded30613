// What an untrusted Electrum server says each of a set of scripts received, checked like a wallet scan:
// the server's chain is one of the known networks (its genesis block), every transaction counted is
// fetched and hashed against its txid, every one listed at a confirmed height is proven to be in the
// header at that height (which must meet its proof of work), and the sums stay within 21 million BTC.
// Only the scripts of the server's network are asked about, once its chain is known. Three round trips
// at most whatever the number of scripts: the genesis block; the tip and every history; then every
// transaction, header and proof.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "bitcoin/network.h"
#include "electrum/client.h"
#include "electrum/full_scan.h"
#include "util/result.h"

namespace pelto::bitcoin {

// A script to look up, with the network of the address it stands for.
struct WatchedScript {
  ScanBytes script;
  Network network = Network::Mainnet;
};

struct ScriptReceipts {
  bool asked = false;     // it is on the server's network, so the server was asked about it
  bool used = false;      // a transaction of its history pays it
  int64_t received = 0;   // outputs paying it in the transactions of its first `max_transactions` entries
};

struct ServerReceipts {
  std::optional<Network> network;      // the chain the server follows; none when no script was given
  std::vector<ScriptReceipts> scripts;  // one per script, in order
};

// Holds `client` to the network its server follows at first (a later connection to one of another chain
// is refused). Unconfirmed payments count (they cannot be proven); a confirmed one without a valid proof
// fails the whole request, as does any transport failure or malformed answer. Histories that list more
// than `max_listed` entries in all, far more than any real set of addresses holds, are refused as they
// are read.
Result<ServerReceipts> script_receipts(rpc::ElectrumClient& client, const std::vector<WatchedScript>& scripts,
                                       size_t max_transactions = 25, size_t max_listed = kMaxScanTransactions);

}  // namespace pelto::bitcoin
