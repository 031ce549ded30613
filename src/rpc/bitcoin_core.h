// Bitcoin Core over JSON-RPC: connection settings, how requests authenticate (user and password, or
// the node's cookie file), the client itself and the node's status.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "util/json.h"
#include "util/result.h"

namespace pelto::rpc {

// The settings of one Bitcoin Core connection, made from a saved configuration.
struct NodeConnection {
  std::string host;
  int64_t port = 0;                         // as saved; outside 0..65535 refused when connecting
  std::optional<std::string> rpc_user;
  std::optional<std::string> rpc_password;  // the opened password; absent when none or unopenable
  std::optional<std::string> cookie_path;
  bool use_tls = false;
};

// How requests authenticate: nothing, or HTTP basic authentication.
struct RpcAuth {
  std::optional<std::string> user;
  std::optional<std::string> password;
  bool none() const { return !user.has_value(); }
};

struct NodeRpcError {
  enum class Kind { Rpc, TlsUnsupported, Cookie };
  Kind kind;
  std::string detail;  // the client's text (Rpc) or the cookie text (Cookie)
};

template <class T>
using RpcResult = std::variant<T, NodeRpcError>;

inline constexpr std::chrono::seconds kCoreProbeTimeout{3};
inline constexpr std::chrono::seconds kCoreDefaultTimeout{15};
inline constexpr size_t kCookieMaxBytes = 256;

// "rpc error: ...", "TLS isn't supported for Bitcoin Core RPC connections" or "cookie file: ...".
std::string format_rpc_error(const NodeRpcError& error);

// The credentials of a connection. A cookie path (even an empty one) wins over user and password; a
// user without a password sends nothing. The cookie file is read anew each time, without ever blocking
// on a FIFO or device, and must be a regular file of at most 256 bytes holding "__cookie__:" and 64 hex
// digits (one trailing LF, then one trailing CR, are dropped).
RpcResult<RpcAuth> resolve_rpc_auth(const NodeConnection& connection);

// A JSON-RPC client for "http://host:port" with a transport timeout bounding each request.
class CoreRpcClient {
 public:
  CoreRpcClient(std::string url, RpcAuth auth, std::chrono::milliseconds timeout);
  ~CoreRpcClient();
  CoreRpcClient(CoreRpcClient&&) = default;
  CoreRpcClient& operator=(CoreRpcClient&&) = default;

  // Calls a method with positional parameters; answers the result, or an Rpc error when the transport
  // fails, the HTTP status is an error, the answer carries a JSON-RPC error or does not parse.
  RpcResult<Json> call(const std::string& method, Json params = Json::array()) const;

  const std::string& url() const { return url_; }
  std::chrono::milliseconds timeout() const { return timeout_; }

 private:
  std::string url_;
  RpcAuth auth_;
  std::chrono::milliseconds timeout_;
};

// A client with the probe's 3-second transport timeout (status, fee estimates).
RpcResult<CoreRpcClient> connect_core_rpc(const NodeConnection& connection);
// A client with the default 15-second transport timeout (the connection test).
RpcResult<CoreRpcClient> connect_core_rpc_default(const NodeConnection& connection);
// Shared by both, with any timeout.
RpcResult<CoreRpcClient> connect_core_rpc_with_timeout(const NodeConnection& connection,
                                                        std::chrono::milliseconds timeout);

// What a node reports, from getblockchaininfo, getnetworkinfo and getmempoolinfo.
struct CoreStatus {
  std::string chain;
  uint64_t blocks = 0;
  uint64_t headers = 0;
  double verification_progress = 0;
  bool is_synced = false;
  bool initial_block_download = false;
  uint64_t size_on_disk_bytes = 0;
  std::optional<uint64_t> prune_height;
  bool is_pruned = false;
  int64_t connections_in = 0;
  int64_t connections_out = 0;
  uint64_t version = 0;
  std::string subversion;
  uint64_t mempool_tx_count = 0;
  uint64_t mempool_size_bytes = 0;
  bool network_reachable_via_tor = false;
};

// The three calls in order; the first failure ends the query.
RpcResult<CoreStatus> query_core_status(const CoreRpcClient& client);
Json core_status_json(const CoreStatus& status);

// Turns a result's error into its text.
template <class T>
Result<T> rpc_error_text(RpcResult<T> result) {
  if (auto* e = std::get_if<NodeRpcError>(&result)) return fail(format_rpc_error(*e));
  return std::get<T>(std::move(result));
}

}  // namespace pelto::rpc
