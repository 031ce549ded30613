// The gate that keeps wallets away from Electrum servers run by others until the user has agreed, and
// the agreements themselves: db_meta keys "public_electrum_ack:{host}:{port}", written only here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "db/sqlite.h"
#include "electrum/client.h"
#include "util/result.h"

namespace pelto {

// The first text of the gate's refusal; the front end recognises it and asks the user.
inline constexpr const char* kPublicServerNotAcknowledged = "PUBLIC_SERVER_NOT_ACKNOWLEDGED";

// True for a host on this computer or on a private network (loopback, private, link-local and
// shared address ranges, single-label names and the local name suffixes).
bool host_is_local(std::string_view host);

// The key under which an acknowledged server is kept: "public_electrum_ack:{host}:{port}" with the host
// trimmed and lower-cased.
std::string public_electrum_ack_key(std::string_view host, uint16_t port);

// Passes for a local host or an acknowledged one; else fails with
// "PUBLIC_SERVER_NOT_ACKNOWLEDGED|{host as configured}|{port}". A database failure answers its text.
Status check_public_server(db::Connection& conn, const rpc::ElectrumServer& server);

// The server choice and the gate together, as the wallet sync and the address-list check use them:
// the chosen server, or `no_server_text` when none is set up, or the gate's refusal. Nothing is
// contacted.
Result<rpc::ElectrumServer> choose_gated_electrum_server(db::Connection& conn, std::string_view no_server_text);

// Records the user's agreement to use a server run by someone else (the value is the time, RFC 3339).
// Fails with "no server to acknowledge" for port 0 or an empty host.
Status acknowledge_public_electrum(db::Connection& conn, std::string_view host, uint16_t port);

}  // namespace pelto
