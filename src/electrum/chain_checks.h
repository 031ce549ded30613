// The checks every answer of an untrusted Electrum server goes through before the application believes
// it: history entries and transaction hashes well formed, a fetched transaction hashing to the txid asked
// for, block headers meeting their own target and the network's floor, the genesis block of the expected
// chain, and a merkle proof placing a transaction in the header at its height. Shared by the full scan,
// the address-wallet check and the saved-address check.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bitcoin/block_header.h"
#include "bitcoin/network.h"
#include "electrum/client.h"
#include "electrum/full_scan.h"
#include "util/json.h"
#include "util/result.h"

namespace pelto::bitcoin {

bool is_txid_text(const std::string& s);

struct HistoryEntry {
  std::string txid;    // lower-case hexadecimal
  int64_t height = 0;  // 0 or negative: not in a block
};
// A "blockchain.scripthash.get_history" answer.
Result<std::vector<HistoryEntry>> read_history(const Json& answer);
// The height of a "blockchain.headers.subscribe" answer.
Result<int64_t> read_tip_height(const rpc::ElectrumAnswer& answer);
// A "blockchain.block.header" answer.
Result<BlockHeader> read_header_hex(const Json& answer);
// Headers of consecutive heights from "blockchain.block.headers".
Result<std::vector<BlockHeader>> read_headers(const Json& answer);
// A "blockchain.transaction.get" answer, refused unless it hashes to `txid` and fits in a block.
Result<ParsedTx> read_transaction(const Json& answer, const std::string& txid);
// A header must meet its own target and the network's floor at its height.
Status check_header(const BlockHeader& header, Network network, uint32_t height);
// The chain whose block 0 is `genesis`, as texts name it: the chain's name when it is a known one
// ("regtest"), else "another chain (genesis {hash})".
std::string chain_text(const BlockHeader& genesis);
// The server's block 0 must be the genesis block of the wallet's network: "the server follows {chain},
// and this wallet is on {network}" when it is not.
Status check_genesis(const BlockHeader& header, Network network);
// The chain check that holds a client to `network` (rpc::ElectrumClient::set_chain_check): the server's
// block 0, checked with check_genesis.
rpc::ChainCheck genesis_check(Network network);
// The server's proof (a "blockchain.transaction.get_merkle" answer) that `tx` is in the block whose
// header is `header` at `height`.
Status check_inclusion(const ParsedTx& tx, const rpc::ElectrumAnswer& answer, const BlockHeader& header,
                       uint32_t height);

// Listed transactions as one round trip brings them back: each fetched and checked against its txid,
// the header of each confirmed height checked with check_header, and the merkle-proof answers, still to
// be checked with check_inclusion.
struct ListedFetch {
  std::map<std::string, ParsedTx> txs;
  std::map<uint32_t, BlockHeader> headers;
  std::map<std::pair<std::string, uint32_t>, rpc::ElectrumAnswer> proofs;
};
// Asks in one round trip, in the order listed, for each transaction of `listed` (txid and height, 0 when
// not in a block) and, for a confirmed one, its block header and merkle proof; each is asked once. Fails
// on the first transaction or header the server refuses or sends malformed. Nothing listed: no round trip.
Result<ListedFetch> fetch_listed(rpc::ElectrumClient& client, const std::vector<std::pair<std::string, int64_t>>& listed,
                                 Network network);

}  // namespace pelto::bitcoin
