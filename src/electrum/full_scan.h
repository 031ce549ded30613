// The full scan of a watch-only wallet through an Electrum server, and the check of an address's
// unspent outputs. Both hold the client to the wallet's network (genesis_check): no script or
// transaction of the wallet goes to a server before it has shown the network's genesis block on that
// connection. The server is not trusted: every transaction is checked against its txid, every
// transaction stored as confirmed is proven to be in the block header the scan fetched at its height,
// every such header must meet its own proof-of-work target and the network's difficulty floor, every
// history entry must pay or spend the script it is listed for, and no amount may exceed 21 million BTC.
//
// The full scan walks both keychains side by side in batches of 20 scripts until 30 in a row are unused
// (a script counts as used once a fetched transaction pays it). Each round trip asks for the batches the
// stop gap still needs and, while the answers keep showing history, a growing number of batches beyond,
// never more than `max_ahead` scripts past where the stop gap would end the walk; answers for scripts
// the walk does not reach are dropped unread. The same round trips fetch the transactions of every used
// script as soon as a history lists them, with their proofs and block headers, then the previous
// transactions of their inputs; and the scan compares the latest blocks before and after, so that a
// block found or replaced while it ran leaves its transactions unconfirmed. Histories that list more
// transactions than any real wallet holds are refused while their answers are read, and so are
// transactions that spend outputs of more previous transactions than that, before those are asked for.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "bitcoin/network.h"
#include "electrum/client.h"
#include "util/result.h"

namespace pelto::bitcoin {

using ScanBytes = std::vector<uint8_t>;

// The output scripts of one keychain: `derive` gives the script at each derivation index below
// `count`. A descriptor without a range names one script, at index 0, so its keychain has a count of 1.
struct ScriptAt {
  static constexpr uint32_t kRanged = UINT32_MAX;
  std::function<Result<ScanBytes>(uint32_t index)> derive;
  uint32_t count = kRanged;

  template <class F>
    requires(!std::is_same_v<std::decay_t<F>, ScriptAt> && std::is_invocable_r_v<Result<ScanBytes>, F&, uint32_t>)
  ScriptAt(F f, uint32_t scripts = kRanged) : derive(std::move(f)), count(scripts) {}
  Result<ScanBytes> operator()(uint32_t index) const { return derive(index); }
};

// Far beyond any real wallet: a server that reports history for more scripts of one keychain is refused.
inline constexpr uint32_t kMaxScriptsPerKeychain = 100'000;

// Far beyond any real watch-only wallet, whose heaviest users hold tens of thousands of transactions: a
// server that lists more distinct transactions for one wallet, or more entries in one script's history
// (a descriptor without a range puts the whole wallet in one script), is refused. Each transaction costs
// the scan a fetch and a few kilobytes kept until the end.
inline constexpr uint32_t kMaxScanTransactions = 100'000;

struct ScanParams {
  uint32_t stop_gap = 30;
  uint32_t batch_size = 20;
  uint32_t lookahead = 25;
  // Scripts a keychain may ask for beyond the end of the stop gap after its last used index, to walk
  // ahead of the answers.
  uint32_t max_ahead = 100;
  uint32_t max_scripts = kMaxScriptsPerKeychain;
  uint32_t max_transactions = kMaxScanTransactions;
  Network network = Network::Mainnet;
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
// scan itself failed (transport, refused, malformed or unproven answers).
struct ScanFailure {
  enum class Kind { CannotConnect, Scan } kind;
  std::string message;
};

// Runs the full scan over `keychains` (one or two: receive, then change), holding `client` to
// `params.network` from then on. A previous transaction the server does not have leaves the fee unknown.
Result<ScanResult> full_scan(rpc::ElectrumClient& client, const std::vector<ScriptAt>& keychains,
                             const ScanParams& params, ScanFailure* failure = nullptr);

// One unspent output of an address: its transaction fetched and checked to pay the address that amount
// at that index, and, when confirmed (height 1 or more), proven to be in the block at that height.
struct UnspentOutput {
  std::string txid;
  uint32_t vout = 0;
  int64_t amount = 0;
  int64_t height = 0;  // 0: not in a block (a height above the server's tip counts as such)
};

// The unspent outputs the server lists for `script`, each checked as above, holding `client` to
// `params.network` from then on. Fails with a description of the first fault (`failure`, when given,
// says which kind); a list of more than `params.max_transactions` outputs is refused as it is read.
Result<std::vector<UnspentOutput>> scan_address_unspent(rpc::ElectrumClient& client, const ScanBytes& script,
                                                        const ScanParams& params, ScanFailure* failure = nullptr);

// A transaction parsed from its serialisation (with or without witness data), with its txid.
struct ParsedTx {
  std::string txid;
  bool coinbase = false;
  std::vector<ScanInput> inputs;
  std::vector<ScanOutput> outputs;
  size_t stripped_size = 0;  // bytes of the serialisation without witness data (what the txid hashes)
};
Result<ParsedTx> parse_transaction(const ScanBytes& raw);

}  // namespace pelto::bitcoin
