/*
 * Talks to a Bitcoin Core node over JSON-RPC: it resolves credentials, builds a client and turns
 * the node's answers into a status record. resolve_rpc_auth reads either the saved user and
 * password or the cookie file, and connect_core_rpc_with_timeout then checks the address and wraps
 * the URL, credentials and timeout in a CoreRpcClient. Each CoreRpcClient::call posts one JSON-RPC
 * request through http_exchange and sorts the answer into a result or an Rpc error.
 * query_core_status makes three such calls in a row and reads the fields it needs with the strict
 * Fields readers. Password and cookie text are overwritten with zeros once they are no longer
 * needed.
 */
#include "rpc/bitcoin_core.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "bitcoin/secret_screen.h"
#include "rpc/http_client.h"
#include "util/json_read.h"
#include "util/text_decode.h"

namespace pelto::rpc {
namespace {

// Builds an error of the given kind; format_rpc_error later adds the matching prefix ("rpc error:
// " or "cookie file: ").
NodeRpcError rpc_err(std::string detail) { return {NodeRpcError::Kind::Rpc, std::move(detail)}; }
NodeRpcError cookie_err(std::string detail) { return {NodeRpcError::Kind::Cookie, std::move(detail)}; }

// Short descriptions of the operating-system error kinds a cookie path can meet.
std::string error_kind(int err) {
  // Several codes share a text: EACCES and EPERM both read as "permission denied", and EIO reads
  // the same as any unlisted code.
  switch (err) {
    case ENOENT: return "entity not found";
    case EACCES:
    case EPERM: return "permission denied";
    case ENOTDIR: return "not a directory";
    case EISDIR: return "is a directory";
    case ELOOP: return "filesystem loop or indirect symlink limit";
    case ENAMETOOLONG: return "filename too long";
    case EINTR: return "operation interrupted";
    case EIO: return "uncategorized error";
    case ENXIO:
    case ENODEV: return "no such device";
    case EWOULDBLOCK: return "operation would block";
    case EILSEQ: return "invalid data";
    default: return "uncategorized error";
  }
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Writes zeros through a volatile pointer so the stores are kept even though the string is about
// to be dropped. Only the current size is cleared, not any spare capacity.
void wipe(std::string& s) {
  if (s.empty()) return;
  volatile char* p = s.data();
  for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
}

// Reads the cookie file: "__cookie__:" and 64 hex digits. Opened non-blocking so that a FIFO or a
// device never stalls the caller, and checked with fstat on the opened file itself.
RpcResult<RpcAuth> read_cookie(const std::string& path) {
  // Shared text for every shape failure: wrong length, wrong prefix or a non-hex digit.
  const std::string kForm =
      "that file does not look like a Bitcoin Core cookie (expected __cookie__: followed by 64 hex characters)";
  // O_NONBLOCK keeps open from waiting on a FIFO with no writer. O_NOCTTY stops a terminal device
  // from becoming the controlling terminal. O_CLOEXEC keeps the descriptor out of child processes.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return cookie_err("could not open it (" + error_kind(errno) + ")");
  // Closes the descriptor on every return path below, success and failure alike.
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat st{};
  if (::fstat(fd, &st) != 0) return cookie_err("could not open it (" + error_kind(errno) + ")");
  // Rejects FIFOs, devices and directories before any read, so a read never waits on them.
  if (!S_ISREG(st.st_mode)) return cookie_err("that path is not a file");
  if (st.st_size > static_cast<off_t>(kCookieMaxBytes)) return cookie_err("that file is too large to be a Bitcoin Core cookie");

  // The buffer holds one byte more than the limit, so a file that grew after fstat fills it past
  // kCookieMaxBytes and is caught below instead of being cut short.
  std::string text(kCookieMaxBytes + 1, '\0');
  size_t got = 0;
  while (got < text.size()) {
    ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0) {
      // A read interrupted by a signal is retried and is not reported as a failure.
      if (errno == EINTR) continue;
      int err = errno;
      wipe(text);
      return cookie_err("could not read it (" + error_kind(err) + ")");
    }
    // End of file. A file of exactly the cookie size stops here with got equal to its size.
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  text.resize(got);
  if (text.size() > kCookieMaxBytes) {  // grew after fstat
    wipe(text);
    return cookie_err("that file is too large to be a Bitcoin Core cookie");
  }
  // Rejects the text before the shape check, so a file of the right length holding invalid UTF-8
  // gets "invalid data" rather than kForm.
  if (!is_valid_utf8(text)) {
    wipe(text);
    return cookie_err("could not read it (invalid data)");
  }
  // At most one LF and then one CR are removed, in that order. "...\r\n" becomes clean, but
  // "...\n\n" keeps one LF and then fails the length test.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty() && text.back() == '\r') text.pop_back();
  const std::string prefix = "__cookie__:";
  // The length must be exactly 11 prefix characters plus 64 digits, which is 75; the loop then
  // checks every character after the prefix.
  bool ok = text.size() == prefix.size() + 64 && text.compare(0, prefix.size(), prefix) == 0;
  for (size_t i = prefix.size(); ok && i < text.size(); ++i) ok = is_hex(text[i]);
  if (!ok) {
    wipe(text);
    return cookie_err(kForm);
  }
  // The user is the fixed name "__cookie__" and the password is the 64 digits. The whole file text
  // is zeroed before returning.
  RpcAuth auth{std::string("__cookie__"), text.substr(prefix.size())};
  wipe(text);
  return auth;
}

// Strict readers over a JSON-RPC result object.
struct Fields {
  // Holds a reference, so the Json object must outlive the Fields value. method names the call in
  // error texts.
  const Json& obj;
  std::string method;

  NodeRpcError bad(const std::string& what) const {
    return rpc_err("the node's answer to " + method + " is malformed: " + what);
  }
  const Json* find(const char* key) const {
    auto it = obj.find(key);
    // A null value counts as missing. Every reader below therefore treats null the same way as an
    // absent key.
    return it == obj.end() || it->is_null() ? nullptr : &*it;
  }
  RpcResult<uint64_t> u64(const char* key) const {
    const Json* v = find(key);
    if (!v) return bad(std::string("missing field `") + key + "`");
    if (!v->is_number_unsigned()) return bad(std::string("`") + key + "` is not an unsigned integer");
    return v->get<uint64_t>();
  }
  RpcResult<std::optional<uint64_t>> opt_u64(const char* key) const {
    // A missing or null key gives an empty optional; a present value must still be an unsigned
    // integer.
    if (!find(key)) return std::optional<uint64_t>();
    auto v = u64(key);
    if (auto* e = std::get_if<NodeRpcError>(&v)) return *e;
    return std::optional<uint64_t>(std::get<uint64_t>(v));
  }
  // Missing or null reads as 0. Negative integers are accepted; an unsigned value above INT64_MAX
  // (for example 2^63) and any fraction are rejected.
  RpcResult<int64_t> i64_or_zero(const char* key) const {
    const Json* v = find(key);
    if (!v) return int64_t{0};
    if (v->is_number_unsigned() && v->get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX)) return v->get<int64_t>();
    if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<int64_t>();
    return bad(std::string("`") + key + "` is not an integer");
  }
  RpcResult<double> number(const char* key) const {
    const Json* v = find(key);
    if (!v) return bad(std::string("missing field `") + key + "`");
    if (!v->is_number()) return bad(std::string("`") + key + "` is not a number");
    return v->get<double>();
  }
  RpcResult<bool> boolean(const char* key) const {
    const Json* v = find(key);
    if (!v) return bad(std::string("missing field `") + key + "`");
    if (!v->is_boolean()) return bad(std::string("`") + key + "` is not a boolean");
    return v->get<bool>();
  }
  RpcResult<std::string> text(const char* key) const {
    const Json* v = find(key);
    if (!v) return bad(std::string("missing field `") + key + "`");
    if (!v->is_string()) return bad(std::string("`") + key + "` is not a string");
    return v->get<std::string>();
  }
};

// Unwraps an RpcResult inside a function answering an RpcResult.
#define PELTO_RPC_TRY(expr)                                                          \
  ({                                                                                 \
    auto pelto_rpc_r_ = (expr);                                                      \
    if (auto* pelto_rpc_e_ = std::get_if<NodeRpcError>(&pelto_rpc_r_)) return *pelto_rpc_e_; \
    std::move(std::get<0>(pelto_rpc_r_));                                            \
  })

// Maps the node's chain names "main" and "test" to "bitcoin" and "testnet"; any other name (for
// example "regtest") passes through unchanged.
std::string chain_name(const std::string& node_chain) {
  if (node_chain == "main") return "bitcoin";
  if (node_chain == "test") return "testnet";
  return node_chain;
}

}  // namespace

std::string format_rpc_error(const NodeRpcError& error) {
  switch (error.kind) {
    case NodeRpcError::Kind::Rpc: return "rpc error: " + error.detail;
    case NodeRpcError::Kind::TlsUnsupported: return "TLS isn't supported for Bitcoin Core RPC connections";
    case NodeRpcError::Kind::Cookie: return "cookie file: " + error.detail;
  }
  return error.detail;
}

// The cookie path is checked first, so an empty path still tries the file and fails at open. A
// user without a password, or no credentials at all, gives an RpcAuth with no user, and none()
// then sends no authentication.
RpcResult<RpcAuth> resolve_rpc_auth(const NodeConnection& connection) {
  if (connection.cookie_path) return read_cookie(*connection.cookie_path);
  if (connection.rpc_user && connection.rpc_password) return RpcAuth{connection.rpc_user, connection.rpc_password};
  return RpcAuth{};
}

CoreRpcClient::CoreRpcClient(std::string url, RpcAuth auth, std::chrono::milliseconds timeout)
    : url_(std::move(url)), auth_(std::move(auth)), timeout_(timeout) {}

// Zeroes the password held by the client when it is destroyed.
CoreRpcClient::~CoreRpcClient() {
  if (auth_.password) wipe(*auth_.password);
}

RpcResult<Json> CoreRpcClient::call(const std::string& method, Json params) const {
  // A single counter is shared by every client in the process, so request ids keep rising across
  // clients and threads; the first request gets 1.
  static std::atomic<uint64_t> next_id{1};
  Json request = Json::object();
  request["jsonrpc"] = "2.0";
  request["id"] = next_id.fetch_add(1);
  request["method"] = method;
  request["params"] = std::move(params);

  HttpRequest http;
  http.url = url_;
  http.method = "POST";
  http.body = request.dump();
  http.headers = {"Content-Type: application/json"};
  if (!auth_.none()) {
    http.basic_user = auth_.user;
    http.basic_password = auth_.password;
  }
  HttpLimits limits;
  limits.total = timeout_;
  // Redirects are not followed, so the credentials go only to the configured URL.
  limits.max_redirects = 0;
  auto answer = http_exchange(http, limits);
  // Zeroes the request's own copy of the password once the exchange is over, whatever its outcome.
  if (http.basic_password) wipe(*http.basic_password);
  if (!answer.ok()) return rpc_err(answer.error());
  HttpResponse& response = answer.value();

  auto parsed = read_json(response.body);
  // A body that does not parse becomes a discarded value instead of an error. The HTTP status is
  // checked first, so a non-2xx answer without JSON is reported by its status.
  Json body = parsed ? std::move(*parsed) : Json(Json::value_t::discarded);
  // Older nodes answer errors with HTTP 500 (404 for an unknown method) and a JSON-RPC body; newer
  // ones with HTTP 200 and a JSON-RPC 2.0 error. Either way the error object is what counts.
  if (body.is_object()) {
    auto err = body.find("error");
    if (err != body.end() && !err->is_null()) {
      // A message that is a string is used as it is; any other error value is shown as serialised
      // JSON. For example {"code":-32601,"message":"Method not found"} gives "JSON-RPC error
      // -32601: Method not found".
      std::string message = err->is_object() && err->contains("message") && (*err)["message"].is_string()
                                ? (*err)["message"].get<std::string>()
                                : err->dump();
      std::string code = err->is_object() && err->contains("code") ? (*err)["code"].dump() : "";
      return rpc_err("JSON-RPC error" + (code.empty() ? "" : " " + code) + ": " + message);
    }
  }
  if (response.status < 200 || response.status > 299) {
    std::string text = "HTTP status " + std::to_string(response.status);
    if (!response.reason.empty()) text += " " + response.reason;
    if (response.status == 401) text += " (the node refused the RPC credentials)";
    if (response.status == 403) text += " (the node refuses connections from this computer; check rpcallowip)";
    if (response.status == 503) text += " (the node is busy; try again shortly)";
    return rpc_err(text);
  }
  if (body.is_discarded()) return rpc_err("the node's answer is not JSON");
  if (!body.is_object() || !body.contains("result")) return rpc_err("the node's answer has no result");
  // A null result is returned as a null Json, not as an error.
  return body["result"];
}

RpcResult<CoreRpcClient> connect_core_rpc_with_timeout(const NodeConnection& connection,
                                                        std::chrono::milliseconds timeout) {
  // TLS is refused before the cookie file is read. The cookie is read before the port is checked,
  // so a bad cookie is reported even when the port is also bad.
  if (connection.use_tls) return NodeRpcError{NodeRpcError::Kind::TlsUnsupported, ""};
  RpcAuth auth = PELTO_RPC_TRY(resolve_rpc_auth(connection));
  if (connection.port < 0 || connection.port > 65535) return rpc_err("invalid port " + std::to_string(connection.port));
  // A bare IPv6 address gets the brackets a URL needs; anything else goes in as stored and is
  // checked by the HTTP client when the first request is made.
  std::string host = connection.host;
  // "::1" becomes "[::1]". A host already starting with "[" is left as it is, and an empty host
  // never reaches front() because find returns npos.
  if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
  std::string url = "http://" + host + ":" + std::to_string(connection.port);
  auto origin = comparable_origin(url);
  // The forbidden characters are checked on the stored host, not on the built URL. This rejects a
  // host such as "user@node" or "node/path" even when the URL itself parses.
  if (!origin || connection.host.empty() || connection.host.find_first_of("/?#@\\ ") != std::string::npos) {
    return rpc_err("invalid node address " + bitcoin::quote_input(url));
  }
  return CoreRpcClient(url, std::move(auth), timeout);
}

RpcResult<CoreRpcClient> connect_core_rpc(const NodeConnection& connection) {
  return connect_core_rpc_with_timeout(connection, kCoreProbeTimeout);
}

RpcResult<CoreRpcClient> connect_core_rpc_default(const NodeConnection& connection) {
  return connect_core_rpc_with_timeout(connection, kCoreDefaultTimeout);
}

RpcResult<CoreStatus> query_core_status(const CoreRpcClient& client) {
  // The three calls run in sequence; a failure in an earlier one skips the later ones.
  Json chain = PELTO_RPC_TRY(client.call("getblockchaininfo"));
  Json network = PELTO_RPC_TRY(client.call("getnetworkinfo"));
  Json mempool = PELTO_RPC_TRY(client.call("getmempoolinfo"));
  for (auto [doc, method] : {std::pair<const Json*, const char*>{&chain, "getblockchaininfo"},
                             {&network, "getnetworkinfo"}, {&mempool, "getmempoolinfo"}}) {
    if (!doc->is_object()) return rpc_err(std::string("the node's answer to ") + method + " is malformed: not an object");
  }
  Fields c{chain, "getblockchaininfo"};
  Fields n{network, "getnetworkinfo"};
  Fields m{mempool, "getmempoolinfo"};
  CoreStatus s;
  // Each field is read in turn, and the first missing or mistyped field ends the query with that
  // field's error.
  s.chain = chain_name(PELTO_RPC_TRY(c.text("chain")));
  s.blocks = PELTO_RPC_TRY(c.u64("blocks"));
  s.headers = PELTO_RPC_TRY(c.u64("headers"));
  s.verification_progress = PELTO_RPC_TRY(c.number("verificationprogress"));
  s.initial_block_download = PELTO_RPC_TRY(c.boolean("initialblockdownload"));
  s.size_on_disk_bytes = PELTO_RPC_TRY(c.u64("size_on_disk"));
  s.prune_height = PELTO_RPC_TRY(c.opt_u64("pruneheight"));
  s.is_pruned = PELTO_RPC_TRY(c.boolean("pruned"));
  s.connections_in = PELTO_RPC_TRY(n.i64_or_zero("connections_in"));
  s.connections_out = PELTO_RPC_TRY(n.i64_or_zero("connections_out"));
  s.version = PELTO_RPC_TRY(n.u64("version"));
  s.subversion = PELTO_RPC_TRY(n.text("subversion"));
  s.mempool_tx_count = PELTO_RPC_TRY(m.u64("size"));
  s.mempool_size_bytes = PELTO_RPC_TRY(m.u64("bytes"));
  const Json* networks = n.find("networks");
  if (!networks) return n.bad("missing field `networks`");
  if (!networks->is_array()) return n.bad("`networks` is not a list");
  // Every entry must have a string name and a boolean reachable. Tor counts as reachable only when
  // an entry named "onion" reports reachable true.
  for (const Json& entry : *networks) {
    if (!entry.is_object()) return n.bad("an entry of `networks` is not an object");
    Fields e{entry, "getnetworkinfo"};
    std::string name = PELTO_RPC_TRY(e.text("name"));
    bool reachable = PELTO_RPC_TRY(e.boolean("reachable"));
    if (name == "onion" && reachable) s.network_reachable_via_tor = true;
  }
  // Synced needs all three: blocks equal to headers, progress above 0.9999, and the node not in
  // initial block download. For example, 0.99995 with equal counts and no initial download is
  // synced.
  s.is_synced = s.blocks == s.headers && s.verification_progress > 0.9999 && !s.initial_block_download;
  return s;
}

Json core_status_json(const CoreStatus& s) {
  Json j = Json::object();
  j["chain"] = s.chain;
  j["blocks"] = s.blocks;
  j["headers"] = s.headers;
  // JSON cannot represent NaN or infinity, so non-finite progress is written as null.
  j["verification_progress"] = std::isfinite(s.verification_progress) ? Json(s.verification_progress) : Json(nullptr);
  j["is_synced"] = s.is_synced;
  j["initial_block_download"] = s.initial_block_download;
  j["size_on_disk_bytes"] = s.size_on_disk_bytes;
  j["prune_height"] = s.prune_height ? Json(*s.prune_height) : Json(nullptr);
  j["is_pruned"] = s.is_pruned;
  j["connections_in"] = s.connections_in;
  j["connections_out"] = s.connections_out;
  j["version"] = s.version;
  j["subversion"] = s.subversion;
  j["mempool_tx_count"] = s.mempool_tx_count;
  j["mempool_size_bytes"] = s.mempool_size_bytes;
  j["network_reachable_via_tor"] = s.network_reachable_via_tor;
  return j;
}

}  // namespace pelto::rpc
