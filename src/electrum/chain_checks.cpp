#include "electrum/chain_checks.h"

#include <set>

#include "bitcoin/hash.h"
#include "util/unicode.h"

namespace pelto::bitcoin {
namespace {
constexpr size_t kMaxBranch = 64;  // hashes in a merkle branch
}  // namespace

bool is_txid_text(const std::string& s) {
  return s.size() == 64 && s.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

Result<std::vector<HistoryEntry>> read_history(const Json& answer) {
  if (!answer.is_array()) return fail("history is not a list");
  std::vector<HistoryEntry> out;
  out.reserve(answer.size());
  for (const auto& e : answer) {
    if (!e.is_object() || !e.contains("tx_hash") || !e["tx_hash"].is_string() || !e.contains("height") ||
        !e["height"].is_number_integer())
      return fail("malformed history entry");
    std::string txid = ascii_lower(e["tx_hash"].get<std::string>());
    if (!is_txid_text(txid)) return fail("malformed transaction hash in history");
    int64_t h = e["height"].get<int64_t>();
    if (h > int64_t{0xffffffff}) return fail("history height out of range");
    out.push_back({std::move(txid), h});
  }
  return out;
}

Result<int64_t> read_tip_height(const rpc::ElectrumAnswer& answer) {
  if (!answer) return fail("blockchain.headers.subscribe failed: " + answer.error());
  const Json& tip = *answer;
  if (!tip.is_object() || !tip.contains("height") || !tip["height"].is_number_unsigned() ||
      tip["height"].get<uint64_t>() > 0xffffffffu)
    return fail("malformed chain tip");
  return static_cast<int64_t>(tip["height"].get<uint64_t>());
}

Result<BlockHeader> read_header_hex(const Json& answer) {
  if (!answer.is_string()) return fail("block header is not text");
  Bytes raw;
  if (!from_hex(answer.get_ref<const std::string&>(), raw)) return fail("block header is not hexadecimal");
  return parse_block_header(raw);
}

// Headers of consecutive heights from "blockchain.block.headers".
Result<std::vector<BlockHeader>> read_headers(const Json& answer) {
  if (!answer.is_object() || !answer.contains("hex") || !answer["hex"].is_string())
    return fail("malformed block headers");
  Bytes raw;
  if (!from_hex(answer["hex"].get_ref<const std::string&>(), raw) || raw.size() % 80 != 0)
    return fail("malformed block headers");
  std::vector<BlockHeader> out;
  for (size_t at = 0; at < raw.size(); at += 80) out.push_back(PELTO_TRY(parse_block_header(ByteView(raw).subspan(at, 80))));
  return out;
}

Result<ParsedTx> read_transaction(const Json& answer, const std::string& txid) {
  if (!answer.is_string()) return fail("transaction " + txid + " is not text");
  const auto& hex = answer.get_ref<const std::string&>();
  // A block weighs at most 4,000,000 units and every byte of a transaction at least one: a larger one can
  // never be mined, and is refused before it is decoded and kept.
  constexpr size_t kMaxTransactionBytes = 4'000'000;
  if (hex.size() > 2 * kMaxTransactionBytes)
    return fail("transaction " + txid + " takes more than " + std::to_string(kMaxTransactionBytes) +
                " bytes, more than a block can hold");
  Bytes raw;
  if (!from_hex(hex, raw)) return fail("transaction " + txid + " is not hexadecimal");
  auto parsed = parse_transaction(raw);
  if (!parsed) return fail("transaction " + txid + ": " + parsed.error());
  if (parsed->txid != txid) return fail("the server sent another transaction than " + txid);
  return parsed;
}

// A header the server sent must meet its own target and the network's floor at its height.
Status check_header(const BlockHeader& header, Network network, uint32_t height) {
  auto checked = check_header_work(header, network, height);
  if (!checked) return fail("the server sent an invalid block header: " + checked.error());
  return {};
}

std::string chain_text(const BlockHeader& genesis) {
  const std::string hash = reversed_hex(genesis.hash);
  if (auto name = chain_of_genesis(hash)) return std::string(*name);
  return "another chain (genesis " + hash + ")";
}

Status check_genesis(const BlockHeader& header, Network network) {
  if (reversed_hex(header.hash) == genesis_hash(network)) return {};
  return fail("the server follows " + chain_text(header) + ", and this wallet is on " +
              std::string(network_name(network)));
}

rpc::ChainCheck genesis_check(Network network) {
  return {{"blockchain.block.header", Json::array({0})},
          [network](const rpc::ElectrumAnswer& answer, bool& other_chain) -> Status {
            if (!answer) return fail("blockchain.block.header failed: " + answer.error());
            Status same = check_genesis(PELTO_TRY(read_header_hex(*answer)), network);
            other_chain = !same;
            return same;
          }};
}

// A merkle proof as "blockchain.transaction.get_merkle" answers it.
Result<MerkleProof> read_proof(const Json& answer) {
  if (!answer.is_object() || !answer.contains("block_height") || !answer["block_height"].is_number_unsigned() ||
      !answer.contains("merkle") || !answer["merkle"].is_array() || !answer.contains("pos") ||
      !answer["pos"].is_number_unsigned())
    return fail("malformed proof");
  MerkleProof proof;
  proof.block_height = answer["block_height"].get<uint64_t>();
  proof.position = answer["pos"].get<uint64_t>();
  if (answer["merkle"].size() > kMaxBranch) return fail("merkle branch too long");
  for (const auto& h : answer["merkle"]) {
    Hash256 node;
    if (!h.is_string() || !from_reversed_hex(h.get_ref<const std::string&>(), node)) return fail("malformed merkle branch");
    proof.branch.push_back(node);
  }
  return proof;
}

// Checks the server's proof that `tx` is in the block whose header the scan holds at `height`.
Status check_inclusion(const ParsedTx& tx, const rpc::ElectrumAnswer& answer, const BlockHeader& header, uint32_t height) {
  auto refuse = [&](const std::string& why) {
    return fail("the server did not prove that transaction " + tx.txid + " is in block " + std::to_string(height) +
                ": " + why);
  };
  if (!answer) return refuse(answer.error());
  auto proof = read_proof(*answer);
  if (!proof) return refuse(proof.error());
  Hash256 leaf;
  from_reversed_hex(tx.txid, leaf);
  auto proven = check_merkle_proof(leaf, tx.stripped_size, *proof, header, height);
  if (!proven) return refuse(proven.error());
  return {};
}

Result<ListedFetch> fetch_listed(rpc::ElectrumClient& client, const std::vector<std::pair<std::string, int64_t>>& listed,
                                 Network network) {
  struct Ask {
    enum { Tx, Header, Proof } kind;
    std::string txid;
    uint32_t height = 0;
  };
  std::vector<rpc::ElectrumRequest> requests;
  std::vector<Ask> asks;
  std::set<std::string> txids;
  std::set<uint32_t> heights;
  std::set<std::pair<std::string, uint32_t>> proofs;
  for (const auto& [txid, height] : listed) {
    if (txids.insert(txid).second) {
      requests.push_back({"blockchain.transaction.get", Json::array({txid})});
      asks.push_back({Ask::Tx, txid});
    }
    if (height == 0) continue;
    const auto h = static_cast<uint32_t>(height);
    if (heights.insert(h).second) {
      requests.push_back({"blockchain.block.header", Json::array({h})});
      asks.push_back({Ask::Header, {}, h});
    }
    if (proofs.insert({txid, h}).second) {
      requests.push_back({"blockchain.transaction.get_merkle", Json::array({txid, h})});
      asks.push_back({Ask::Proof, txid, h});
    }
  }
  ListedFetch out;
  if (requests.empty()) return out;
  auto answers = PELTO_TRY(client.batch(requests));
  for (size_t i = 0; i < answers.size(); ++i) {
    const Ask& ask = asks[i];
    auto& a = answers[i];
    if (ask.kind == Ask::Proof) {
      out.proofs.insert_or_assign({ask.txid, ask.height}, std::move(a));
      continue;
    }
    if (!a) return fail(requests[i].method + " failed: " + a.error());
    if (ask.kind == Ask::Tx) {
      out.txs.emplace(ask.txid, PELTO_TRY(read_transaction(*a, ask.txid)));
    } else {
      auto header = PELTO_TRY(read_header_hex(*a));
      PELTO_CHECK(check_header(header, network, ask.height));
      out.headers[ask.height] = header;
    }
  }
  return out;
}

}  // namespace pelto::bitcoin
