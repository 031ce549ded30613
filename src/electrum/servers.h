// Every contact with an Electrum server starts here: the server choice among the node configurations,
// the gate that keeps wallets away from servers run by others until the user has agreed, and the
// client factory with the timeout and retry each caller asks for.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite.h"
#include "electrum/client.h"
#include "util/result.h"

namespace pelto::rpc {

// The first text of the gate's refusal; the front end recognises it and asks the user.
inline constexpr const char* kPublicServerNotAcknowledged = "PUBLIC_SERVER_NOT_ACKNOWLEDGED";

// A connected client for `server` ("ssl://" or "tcp://" host:port, verification always on), with
// `timeout_secs` for connecting and for each request's answer, and one retry unless `no_retry`.
// Installs the TLS set-up first. Fails with the client's text.
Result<std::unique_ptr<ElectrumClient>> connect_electrum(const ElectrumServer& server, uint8_t timeout_secs,
                                                         bool no_retry);
// The same with a timeout finer than a second (tests shorten the wallet sync's this way).
Result<std::unique_ptr<ElectrumClient>> connect_electrum(const ElectrumServer& server,
                                                         std::chrono::milliseconds timeout, bool no_retry);

// The first enabled Electrum configuration, primary first, then oldest; none when there is no such
// row. A database failure answers SQLite's own text.
Result<std::optional<ElectrumServer>> default_electrum_server(db::Connection& conn);

// True for a host on this computer or on a private network (loopback, private, link-local and
// shared address ranges, single-label names and the local name suffixes).
bool host_is_local(std::string_view host);

// The key under which an acknowledged server is kept: "public_electrum_ack:{host}:{port}" with the host
// trimmed and lower-cased.
std::string public_electrum_ack_key(std::string_view host, uint16_t port);

// Passes for a local host or an acknowledged one; else fails with
// "PUBLIC_SERVER_NOT_ACKNOWLEDGED|{host as configured}|{port}". A database failure answers its text.
Status check_public_server(db::Connection& conn, const ElectrumServer& server);

// The server choice and the gate together, as the wallet sync and the address-list check use them:
// the chosen server, or `no_server_text` when none is set up, or the gate's refusal. Nothing is
// contacted.
Result<ElectrumServer> choose_gated_electrum_server(db::Connection& conn, std::string_view no_server_text);

// Records the user's agreement to use a server run by someone else (the value is the time, RFC 3339).
// Fails with "no server to acknowledge" for port 0 or an empty host.
Status acknowledge_public_electrum(db::Connection& conn, std::string_view host, uint16_t port);

// Connects (10 s, one retry) and sends "server.ping"; answers how long the ping took, or
// "electrum error: {client text}".
Result<std::chrono::milliseconds> ping_electrum(const std::string& host, uint16_t port, bool use_tls);

// A host as configured may be saved only when it holds no white space, no control character and no "|"
// (the gate's refusal is split at "|").
bool host_text_is_clean(std::string_view host);

// "electrum error: {text}".
std::string electrum_error_text(std::string_view client_text);

}  // namespace pelto::rpc
