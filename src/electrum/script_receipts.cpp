#include "electrum/script_receipts.h"

#include <map>

#include "bitcoin/address.h"
#include "electrum/chain_checks.h"

namespace pelto::bitcoin {
namespace {

// The network whose genesis block the server has, or a refusal naming the chain it follows.
Result<Network> server_network(const BlockHeader& genesis) {
  for (Network n : {Network::Mainnet, Network::Testnet, Network::Signet, Network::Regtest}) {
    if (check_genesis(genesis, n).ok()) return n;
  }
  return fail("the server follows " + chain_text(genesis));
}

}  // namespace

Result<ServerReceipts> script_receipts(rpc::ElectrumClient& client, const std::vector<ScanBytes>& scripts,
                                       size_t max_transactions, size_t max_listed) {
  ServerReceipts report;
  report.scripts.resize(scripts.size());
  if (scripts.empty()) return report;

  // First round: the tip, block 0 and every history.
  std::vector<rpc::ElectrumRequest> first = {{"blockchain.headers.subscribe", Json::array()},
                                             {"blockchain.block.header", Json::array({0})}};
  for (const auto& s : scripts) first.push_back({"blockchain.scripthash.get_history", Json::array({electrum_script_hash(s)})});
  // The histories are read whole, though only their first entries are looked at: their entries are
  // counted as they are read, and past `max_listed` in all the server is refused.
  const rpc::ListCap history_cap{max_listed, max_listed,
                                 "the server lists more than " + std::to_string(max_listed) +
                                     " transactions for the saved addresses"};
  auto answers = PELTO_TRY(client.batch(first, {}, history_cap));
  if (!answers[1]) return fail("blockchain.block.header failed: " + answers[1].error());
  const Network network = PELTO_TRY(server_network(PELTO_TRY(read_header_hex(*answers[1]))));
  report.network = network;
  const int64_t tip = PELTO_TRY(read_tip_height(answers[0]));

  // Per script: the distinct transactions of its first entries, with the height each was listed at
  // (a height above the tip seen counts as not in a block).
  std::vector<std::map<std::string, int64_t>> listed(scripts.size());
  for (size_t i = 0; i < scripts.size(); ++i) {
    auto& a = answers[i + 2];
    if (!a) return fail("blockchain.scripthash.get_history failed: " + a.error());
    auto history = PELTO_TRY(read_history(*a));
    for (size_t n = 0; n < history.size() && n < max_transactions; ++n) {
      int64_t h = history[n].height;
      if (h < 0 || h > tip) h = 0;
      listed[i].emplace(history[n].txid, h);
    }
  }

  // Second round: every transaction, and for each confirmed one its header and proof.
  std::vector<std::pair<std::string, int64_t>> all_listed;
  for (const auto& per_script : listed) all_listed.insert(all_listed.end(), per_script.begin(), per_script.end());
  const ListedFetch fetched = PELTO_TRY(fetch_listed(client, all_listed, network));
  for (const auto& [key, answer] : fetched.proofs)
    PELTO_CHECK(check_inclusion(fetched.txs.at(key.first), answer, fetched.headers.at(key.second), key.second));

  for (size_t i = 0; i < scripts.size(); ++i) {
    ScriptReceipts& out = report.scripts[i];
    __int128 sum = 0;
    for (const auto& [txid, height] : listed[i]) {
      for (const auto& o : fetched.txs.at(txid).outputs) {
        if (o.script != scripts[i]) continue;
        out.used = true;
        sum += o.value;
        if (sum > kMaxMoneySats) return fail("the server's transactions pay an address more than 21,000,000 BTC");
      }
    }
    out.received = static_cast<int64_t>(sum);
  }
  return report;
}

}  // namespace pelto::bitcoin
