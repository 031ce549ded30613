// The full scan of a watch-only wallet through an Electrum server: both keychains walked in batches of
// 20 scripts until 30 in a row have no history, the transactions of every used script and the previous
// transactions of their inputs, block times, the server's tip checked against the wallet's network, and
// the wallet's view of it all: the canonical transactions, the outputs that pay the wallet, the balance.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "electrum/client.h"
#include "util/result.h"

namespace pelto::bitcoin {

using ScanBytes = std::vector<uint8_t>;

// The output script of a keychain at a derivation index.
using ScriptAt = std::function<Result<ScanBytes>(uint32_t index)>;

struct ScanParams {
  uint32_t stop_gap = 30;
  uint32_t batch_size = 20;
  uint32_t lookahead = 25;
  // The network's genesis block hash in the usual (byte-reversed) hexadecimal form.
  std::string genesis_hash;
};

struct ScanInput {
  std::array<uint8_t, 32> prev_txid{};  // as serialised (internal byte order)
  uint32_t prev_vout = 0;
};

struct ScanOutput {
  int64_t value = 0;
  ScanBytes script;
};

// A transaction of the wallet's canonical view.
struct ScanTx {
  std::string txid;  // usual hexadecimal form
  bool coinbase = false;
  std::vector<ScanInput> inputs;
  std::vector<ScanOutput> outputs;
  std::optional<uint32_t> height;      // confirmed at this height; unconfirmed when absent
  std::optional<int64_t> block_time;   // Unix time of its block
  int64_t sent = 0;                    // value of the wallet's outputs its inputs spend
  int64_t received = 0;                // value of its outputs that pay the wallet
  std::optional<int64_t> fee;          // 0 for a coinbase; absent when a previous output is unknown
};

// An output that pays one of the wallet's scripts.
struct OwnedOutput {
  std::string txid;
  uint32_t vout = 0;
  int64_t value = 0;
  ScanBytes script;
  int keychain = 0;  // 0 receive (external), 1 change (internal)
  uint32_t index = 0;
  std::optional<uint32_t> height;
  bool spent = false;  // a canonical transaction spends it
};

struct ScanResult {
  uint32_t tip_height = 0;
  std::vector<ScanTx> transactions;
  std::vector<OwnedOutput> outputs;
  int64_t balance = 0;  // unspent owned outputs, confirmed or not
  std::array<std::optional<uint32_t>, 2> last_used{};
};

// Why a scan failed: the server's chain cannot be joined to the wallet's (another network), or the
// scan itself failed (transport, refused or malformed answers).
struct ScanFailure {
  enum class Kind { CannotConnect, Scan } kind;
  std::string message;
};

// Runs the full scan over `keychains` (one or two: receive, then change). Transactions fetched from the
// server are checked against the txid asked for; a previous transaction the server does not have
// leaves the fee unknown; a block found or replaced while the scan ran leaves its transactions
// unconfirmed.
Result<ScanResult> full_scan(rpc::ElectrumClient& client, const std::vector<ScriptAt>& keychains,
                             const ScanParams& params, ScanFailure* failure = nullptr);

// The Electrum script hash: SHA-256 of the script, byte-reversed, in hexadecimal.
std::string electrum_script_hash(const ScanBytes& script);

// A transaction parsed from its serialisation (with or without witness data), with its txid.
struct ParsedTx {
  std::string txid;
  bool coinbase = false;
  std::vector<ScanInput> inputs;
  std::vector<ScanOutput> outputs;
};
Result<ParsedTx> parse_transaction(const ScanBytes& raw);

}  // namespace pelto::bitcoin
