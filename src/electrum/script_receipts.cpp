#include "electrum/script_receipts.h"

#include <map>
#include <memory>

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

// The chain check of a lookup that goes to whichever known network the server follows: the first
// connection's server names it in `learned`, and the server of every later one must follow the same.
rpc::ChainCheck learn_network(std::shared_ptr<std::optional<Network>> learned) {
  return {{"blockchain.block.header", Json::array({0})},
          [learned](const rpc::ElectrumAnswer& answer, bool& other_chain) -> Status {
            if (!answer) return fail("blockchain.block.header failed: " + answer.error());
            const BlockHeader genesis = PELTO_TRY(read_header_hex(*answer));
            auto network = server_network(genesis);
            other_chain = !network || (*learned && **learned != *network);
            if (!network) return network.take_error();
            if (other_chain)
              return fail("the server follows " + chain_text(genesis) + " now, and followed " +
                          std::string(network_name(**learned)) + " before");
            *learned = *network;
            return {};
          }};
}

}  // namespace

Result<ServerReceipts> script_receipts(rpc::ElectrumClient& client, const std::vector<WatchedScript>& scripts,
                                       size_t max_transactions, size_t max_listed) {
  ServerReceipts report;
  report.scripts.resize(scripts.size());
  if (scripts.empty()) return report;

  // First round: the server's chain, before any script goes out.
  auto learned = std::make_shared<std::optional<Network>>();
  client.set_chain_check(learn_network(learned));
  PELTO_CHECK(client.check_chain());
  const Network network = **learned;
  report.network = network;
  std::vector<size_t> asked;  // the scripts of the server's network, by position in `scripts`
  for (size_t i = 0; i < scripts.size(); ++i) {
    if (scripts[i].network == network) asked.push_back(i);
  }
  if (asked.empty()) return report;

  // Second round: the tip and the history of every script asked about.
  std::vector<rpc::ElectrumRequest> second = {{"blockchain.headers.subscribe", Json::array()}};
  for (size_t i : asked)
    second.push_back({"blockchain.scripthash.get_history", Json::array({electrum_script_hash(scripts[i].script)})});
  // The histories are read whole, though only their first entries are looked at: their entries are
  // counted as they are read, and past `max_listed` in all the server is refused.
  const rpc::ListCap history_cap{max_listed, max_listed,
                                 "the server lists more than " + std::to_string(max_listed) +
                                     " transactions for the saved addresses"};
  auto answers = PELTO_TRY(client.batch(second, {}, history_cap));
  const int64_t tip = PELTO_TRY(read_tip_height(answers[0]));

  // Per script asked about: the distinct transactions of its first entries, with the height each was
  // listed at (a height above the tip seen counts as not in a block).
  std::vector<std::map<std::string, int64_t>> listed(asked.size());
  for (size_t n = 0; n < asked.size(); ++n) {
    auto& a = answers[n + 1];
    if (!a) return fail("blockchain.scripthash.get_history failed: " + a.error());
    auto history = PELTO_TRY(read_history(*a));
    for (size_t e = 0; e < history.size() && e < max_transactions; ++e) {
      int64_t h = history[e].height;
      if (h < 0 || h > tip) h = 0;
      listed[n].emplace(history[e].txid, h);
    }
  }

  // Third round: every transaction, and for each confirmed one its header and proof.
  std::vector<std::pair<std::string, int64_t>> all_listed;
  for (const auto& per_script : listed) all_listed.insert(all_listed.end(), per_script.begin(), per_script.end());
  const ListedFetch fetched = PELTO_TRY(fetch_listed(client, all_listed, network));
  for (const auto& [key, answer] : fetched.proofs)
    PELTO_CHECK(check_inclusion(fetched.txs.at(key.first), answer, fetched.headers.at(key.second), key.second));

  for (size_t n = 0; n < asked.size(); ++n) {
    const ScanBytes& script = scripts[asked[n]].script;
    ScriptReceipts& out = report.scripts[asked[n]];
    out.asked = true;
    __int128 sum = 0;
    for (const auto& [txid, height] : listed[n]) {
      for (const auto& o : fetched.txs.at(txid).outputs) {
        if (o.script != script) continue;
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
