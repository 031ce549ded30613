// Connecting to an Electrum server: the client factory with the timeout and retry each caller asks for,
// the ping, and the checks on a host's text. The server choice lives with the node configurations
// (features/nodes/store.h) and the public-server gate with the sync (features/sync/public_server.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "electrum/client.h"
#include "util/result.h"

namespace pelto::rpc {

// A connected client for `server` ("ssl://" or "tcp://" host:port, verification always on), with
// `timeout_secs` for connecting and for the server's silence while answers are due (see ElectrumClient),
// and one retry unless `no_retry`.
// Installs the TLS set-up first. Fails with the client's text.
Result<std::unique_ptr<ElectrumClient>> connect_electrum(const ElectrumServer& server, uint8_t timeout_secs,
                                                         bool no_retry);
// The same with a timeout finer than a second (tests shorten the wallet sync's this way).
Result<std::unique_ptr<ElectrumClient>> connect_electrum(const ElectrumServer& server,
                                                         std::chrono::milliseconds timeout, bool no_retry);

// Connects (10 s, one retry) and sends "server.ping"; answers how long the ping took, or
// "electrum error: {client text}".
Result<std::chrono::milliseconds> ping_electrum(const std::string& host, uint16_t port, bool use_tls);

// A host as configured may be saved only when it holds no white space, no control character and no "|"
// (the gate's refusal is split at "|").
bool host_text_is_clean(std::string_view host);

// "electrum error: {text}".
std::string electrum_error_text(std::string_view client_text);

}  // namespace pelto::rpc
