// The checks every answer of an untrusted Electrum server goes through before the application believes
// it: history entries and transaction hashes well formed, a fetched transaction hashing to the txid asked
// for, block headers meeting their own target and the network's floor, the genesis block of the expected
// chain, and a merkle proof placing a transaction in the header at its height. Shared by the full scan,
// the address-wallet check and the saved-address check.
#pragma once

#include <cstdint>
#include <string>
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
// A "blockchain.block.header" answer.
Result<BlockHeader> read_header_hex(const Json& answer);
// Headers of consecutive heights from "blockchain.block.headers".
Result<std::vector<BlockHeader>> read_headers(const Json& answer);
// A "blockchain.transaction.get" answer, refused unless it hashes to `txid`.
Result<ParsedTx> read_transaction(const Json& answer, const std::string& txid);
// A header must meet its own target and the network's floor at its height.
Status check_header(const BlockHeader& header, Network network, uint32_t height);
// The server's block 0 must be the network's genesis block.
Status check_genesis(const BlockHeader& header, Network network);
// The server's proof (a "blockchain.transaction.get_merkle" answer) that `tx` is in the block whose
// header is `header` at `height`.
Status check_inclusion(const ParsedTx& tx, const rpc::ElectrumAnswer& answer, const BlockHeader& header,
                       uint32_t height);

}  // namespace pelto::bitcoin
