#include "electrum/script_receipts.h"

#include <map>
#include <set>

#include "bitcoin/address.h"
#include "electrum/chain_checks.h"

namespace pelto::bitcoin {
namespace {

// The network whose genesis block the server has, or a refusal.
Result<Network> server_network(const BlockHeader& genesis) {
  for (Network n : {Network::Mainnet, Network::Testnet, Network::Signet, Network::Regtest}) {
    if (check_genesis(genesis, n).ok()) return n;
  }
  return check_genesis(genesis, Network::Mainnet).take_error();
}

}  // namespace

Result<std::vector<ScriptReceipts>> script_receipts(rpc::ElectrumClient& client, const std::vector<ScanBytes>& scripts,
                                                    size_t max_transactions) {
  std::vector<ScriptReceipts> out(scripts.size());
  if (scripts.empty()) return out;

  // First round: the tip, block 0 and every history.
  std::vector<rpc::ElectrumRequest> first = {{"blockchain.headers.subscribe", Json::array()},
                                             {"blockchain.block.header", Json::array({0})}};
  for (const auto& s : scripts) first.push_back({"blockchain.scripthash.get_history", Json::array({electrum_script_hash(s)})});
  auto answers = PELTO_TRY(client.batch(first));
  if (!answers[1]) return fail("blockchain.block.header failed: " + answers[1].error());
  const Network network = PELTO_TRY(server_network(PELTO_TRY(read_header_hex(*answers[1]))));
  if (!answers[0]) return fail("blockchain.headers.subscribe failed: " + answers[0].error());
  const Json& tip_answer = *answers[0];
  if (!tip_answer.is_object() || !tip_answer.contains("height") || !tip_answer["height"].is_number_unsigned() ||
      tip_answer["height"].get<uint64_t>() > 0xffffffffu)
    return fail("malformed chain tip");
  const auto tip = static_cast<int64_t>(tip_answer["height"].get<uint64_t>());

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
  std::vector<rpc::ElectrumRequest> second;
  struct Ask {
    enum { Tx, Header, Proof } kind;
    std::string txid;
    uint32_t height = 0;
  };
  std::vector<Ask> asks;
  std::set<std::string> txids;
  std::set<uint32_t> heights;
  std::set<std::pair<std::string, uint32_t>> proofs;
  for (const auto& per_script : listed) {
    for (const auto& [txid, height] : per_script) {
      if (txids.insert(txid).second) {
        second.push_back({"blockchain.transaction.get", Json::array({txid})});
        asks.push_back({Ask::Tx, txid});
      }
      if (height == 0) continue;
      const auto h = static_cast<uint32_t>(height);
      if (heights.insert(h).second) {
        second.push_back({"blockchain.block.header", Json::array({h})});
        asks.push_back({Ask::Header, {}, h});
      }
      if (proofs.insert({txid, h}).second) {
        second.push_back({"blockchain.transaction.get_merkle", Json::array({txid, h})});
        asks.push_back({Ask::Proof, txid, h});
      }
    }
  }
  if (second.empty()) return out;
  auto fetched = PELTO_TRY(client.batch(second));
  std::map<std::string, ParsedTx> txs;
  std::map<uint32_t, BlockHeader> headers;
  std::map<std::pair<std::string, uint32_t>, rpc::ElectrumAnswer> proof_answers;
  for (size_t i = 0; i < fetched.size(); ++i) {
    const Ask& ask = asks[i];
    auto& a = fetched[i];
    if (ask.kind == Ask::Proof) {
      proof_answers.insert_or_assign({ask.txid, ask.height}, std::move(a));
      continue;
    }
    if (!a) return fail(second[i].method + " failed: " + a.error());
    if (ask.kind == Ask::Tx) {
      txs.emplace(ask.txid, PELTO_TRY(read_transaction(*a, ask.txid)));
    } else {
      auto header = PELTO_TRY(read_header_hex(*a));
      PELTO_CHECK(check_header(header, network, ask.height));
      headers[ask.height] = header;
    }
  }
  for (const auto& [key, answer] : proof_answers)
    PELTO_CHECK(check_inclusion(txs.at(key.first), answer, headers.at(key.second), key.second));

  for (size_t i = 0; i < scripts.size(); ++i) {
    __int128 sum = 0;
    for (const auto& [txid, height] : listed[i]) {
      for (const auto& o : txs.at(txid).outputs) {
        if (o.script != scripts[i]) continue;
        out[i].used = true;
        sum += o.value;
        if (sum > kMaxMoneySats) return fail("the server's transactions pay an address more than 21,000,000 BTC");
      }
    }
    out[i].received = static_cast<int64_t>(sum);
  }
  return out;
}

}  // namespace pelto::bitcoin
