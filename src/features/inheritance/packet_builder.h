// Gathers the inheritance packet from the database: the wallets with their public material and the heir
// judgement, the last known balances, the saved servers, the heir checklist, the review date and, only when
// asked for, the opened notes, letter and review note. Reads only; runs on the caller's connection.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "features/inheritance/packet.h"
#include "state.h"
#include "util/result.h"

namespace pelto {

// The packet as stored now. Archived wallets only with `include_archived`; notes, the letter and the
// review note only with `include_notes` (then the first sealed text that does not open ends the build with
// its message). Cost-basis lists stay empty (see load_cost_basis_lots). A failed read of the wallets,
// cosigners, addresses, unspent coins or servers answers the database's text.
Result<Packet> build_inheritance_packet(const AppState& state, db::Connection& conn, bool include_archived,
                                        bool include_notes);

// Fills each wallet's cost_basis with its unspent coins that have a cost and a date, by date, txid, vout.
Status load_cost_basis_lots(db::Connection& conn, std::vector<PacketWallet>& wallets);

// The four lines of the heir checklist; the third names the Electrum server ("host:port") when there is one.
std::vector<std::string> packet_checklist(const std::optional<std::string>& electrum_host_port);

// The servers an heir gets: port 9332 left out, repeats of (kind, host in lower case, port) left out, then
// the first of each kind, in the given order.
std::vector<PacketNode> dedupe_packet_nodes(const std::vector<PacketNode>& nodes);
// The first Electrum server, or none.
std::optional<PacketNode> first_electrum_node(const std::vector<PacketNode>& nodes);
// "host:port", no brackets around the host.
std::string node_host_port(const PacketNode& node);

}  // namespace pelto
