/*
 * Tests how RPC credentials are picked from a cookie file or a user and password, and how the
 * Bitcoin Core RPC client behaves against a scripted local server. The cookie tests write files
 * into a TempDir and flatten each result, error or credentials, into one string with auth_text.
 * The CoreRpc fixture starts one FixtureProcess for the whole suite. Each scenario name gives a
 * port whose server acts in one way, and log_of reads that server's record of requests, so tests
 * can check what was sent. call_text connects with a time-out, makes one call and reduces the
 * outcome to "ok" or the formatted error.
 */
#include "rpc/bitcoin_core.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include "support/fixture_process.h"
#include "support/temp_dir.h"
#include "support/test_keys.h"

namespace pelto::rpc {
namespace {

using testing::FixtureProcess;
using testing::TempDir;

// Sixty-four lowercase hex digits, the secret length the cookie check accepts.
const std::string kHex64 = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
// This one message covers every case where the content is the wrong shape.
const std::string kFormError =
    "cookie file: that file does not look like a Bitcoin Core cookie (expected __cookie__: followed by 64 hex "
    "characters)";

std::string file_in(const TempDir& dir, const std::string& name) { return (dir / name).string(); }

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// For a cookie, the expected user half is "__cookie__" and the password is the hex, so a good
// cookie reads as its own file text.
std::string auth_text(const RpcResult<RpcAuth>& r) {
  if (auto* e = std::get_if<NodeRpcError>(&r)) return format_rpc_error(*e);
  const RpcAuth& a = std::get<RpcAuth>(r);
  return a.none() ? "none" : *a.user + ":" + *a.password;
}

// Only host, port and cookie path are set, so no user or password competes with the cookie.
NodeConnection cookie_at(const std::string& path) {
  NodeConnection c;
  c.host = "127.0.0.1";
  c.port = 8332;
  c.cookie_path = path;
  return c;
}

TEST(CookieFile, ContentAndSizeRules) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    std::string expected;
  };
  const std::string upper = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
  // Exactly one trailing "\n" or "\r\n" is dropped. A 256-byte file is still judged on its shape,
  // while 257 bytes is refused as too large, which puts the size limit at 256. Bytes that are not
  // UTF-8 give their own read error.
  std::vector<Case> cases = {
      {"crlf", "__cookie__:" + kHex64 + "\r\n", "__cookie__:" + kHex64},
      {"bare", "__cookie__:" + kHex64, "__cookie__:" + kHex64},
      {"upper", "__cookie__:" + upper + "\n", "__cookie__:" + upper},
      {"only_one_newline_dropped", "__cookie__:" + kHex64 + "\n\n", kFormError},
      {"cr_before_lf_only", "__cookie__:" + kHex64 + "\n\r", kFormError},
      {"digits63", "__cookie__:" + kHex64.substr(1), kFormError},
      {"digits65", "__cookie__:" + kHex64 + "0", kFormError},
      {"no_colon", "__cookie__" + kHex64, kFormError},
      {"space", "__cookie__: " + kHex64.substr(1), kFormError},
      {"name_only", "__cookie__", kFormError},
      {"not_hex", "__cookie__:" + kHex64.substr(1) + "g", kFormError},
      {"bytes256", std::string(256, 'a'), kFormError},
      {"bytes257", std::string(257, 'a'), "cookie file: that file is too large to be a Bitcoin Core cookie"},
      {"not_utf8", "__cookie__:\xff\xfe", "cookie file: could not read it (invalid data)"},
  };
  for (const auto& c : cases) {
    std::string path = file_in(dir, c.name);
    write_file(path, c.bytes);
    // Each case gets its own file named after it, so a failure points straight at the file that
    // caused it.
    EXPECT_EQ(auth_text(resolve_rpc_auth(cookie_at(path))), c.expected) << c.name;
  }
}

TEST(CookieFile, PathsThatAreNotReadableFilesFailWithoutBlocking) {
  TempDir dir;
  std::filesystem::create_directory(file_in(dir, "folder"));
  // Permissions 0600; the ASSERT stops the test if the FIFO could not be made, because the later
  // checks depend on it.
  ASSERT_EQ(mkfifo(file_in(dir, "fifo").c_str(), 0600), 0);
  // A FIFO with no writer would block an ordinary open for ever; run the checks on a side thread so a
  // regression fails the test instead of hanging it.
  auto checks = std::async(std::launch::async, [&] {
    std::vector<std::string> got;
    // The last path is empty, and it is reported the same way as a missing file.
    for (const auto& p : {file_in(dir, "folder"), file_in(dir, "fifo"), file_in(dir, "missing"), std::string()}) {
      got.push_back(auth_text(resolve_rpc_auth(cookie_at(p))));
    }
    return got;
  });
  // Waiting at most 5 s turns a blocked open into a failure rather than a hang.
  ASSERT_EQ(checks.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "cookie check blocked";
  auto got = checks.get();
  // A folder and a FIFO both exist but are refused as not being files.
  EXPECT_EQ(got[0], "cookie file: that path is not a file");
  EXPECT_EQ(got[1], "cookie file: that path is not a file");
  EXPECT_EQ(got[2], "cookie file: could not open it (entity not found)");
  EXPECT_EQ(got[3], "cookie file: could not open it (entity not found)");
}

TEST(CookieFile, ChoiceOfCredentials) {
  TempDir dir;
  write_file(file_in(dir, "c"), "__cookie__:" + kHex64);
  NodeConnection both = cookie_at(file_in(dir, "c"));
  both.rpc_user = "alice";
  both.rpc_password = "s3cret";
  // With both given, the cookie file takes precedence over the user and password.
  EXPECT_EQ(auth_text(resolve_rpc_auth(both)), "__cookie__:" + kHex64) << "the cookie file wins";

  NodeConnection user_only;
  user_only.rpc_user = "alice";
  // A password is required before any credentials are sent.
  EXPECT_EQ(auth_text(resolve_rpc_auth(user_only)), "none") << "a user without a password sends nothing";

  NodeConnection empty_pair;
  empty_pair.rpc_user = "";
  empty_pair.rpc_password = "";
  // Empty strings are still present values, so the result is an empty user and password joined by
  // a colon.
  EXPECT_EQ(auth_text(resolve_rpc_auth(empty_pair)), ":") << "empty texts still count as given";

  NodeConnection tls = cookie_at(file_in(dir, "missing"));
  tls.use_tls = true;
  // The cookie path points at a missing file, so the TLS error proves TLS is checked first.
  auto r = connect_core_rpc(tls);
  ASSERT_TRUE(std::holds_alternative<NodeRpcError>(r));
  EXPECT_EQ(format_rpc_error(std::get<NodeRpcError>(r)), "TLS isn't supported for Bitcoin Core RPC connections")
      << "TLS is refused before the cookie file is read";
}

class CoreRpc : public ::testing::Test {
 protected:
  // The server and folder are created once per suite and live across all CoreRpc tests. Scenarios
  // keep request logs between tests, so a log's last entry is the most recent request.
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    // The server is given a cookie path inside the suite folder; CredentialsOnTheWire later reads
    // that file.
    server_ = new FixtureProcess("http/core_rpc_server.js", {"--cookie-file", file_in(*dir_, "cookie")});
  }
  static void TearDownTestSuite() {
    // The server is deleted before the folder whose cookie path it was given.
    delete server_;
    delete dir_;
  }
  // Defaults to the alice/s3cret pair; passing std::nullopt leaves that field unset.
  static NodeConnection node(const std::string& scenario, std::optional<std::string> user = "alice",
                             std::optional<std::string> password = "s3cret") {
    NodeConnection c;
    c.host = "127.0.0.1";
    c.port = server_->port(scenario);
    c.rpc_user = std::move(user);
    c.rpc_password = std::move(password);
    return c;
  }
  // The default time-out is kCoreProbeTimeout; TransportTimeoutBoundsEachRequest passes
  // kCoreDefaultTimeout to compare the two.
  static std::string call_text(const NodeConnection& c, const std::string& method = "getblockchaininfo",
                               std::chrono::milliseconds timeout = kCoreProbeTimeout) {
    auto client = connect_core_rpc_with_timeout(c, timeout);
    if (auto* e = std::get_if<NodeRpcError>(&client)) return format_rpc_error(*e);
    auto r = std::get<CoreRpcClient>(client).call(method);
    if (auto* e = std::get_if<NodeRpcError>(&r)) return format_rpc_error(*e);
    return "ok";
  }
  static Json log_of(const std::string& scenario) {
    // The log is JSON fetched from the scenario's own port, one entry per request received.
    return testing::fetch_json("http://127.0.0.1:" + std::to_string(server_->port(scenario)) + "/__log");
  }
  static inline TempDir* dir_ = nullptr;
  static inline FixtureProcess* server_ = nullptr;
};

TEST_F(CoreRpc, StatusOfASyncedNode) {
  auto client = std::get<CoreRpcClient>(connect_core_rpc(node("modern")));
  auto status = std::get<CoreStatus>(query_core_status(client));
  Json j = core_status_json(status);
  // The whole dump is compared, which pins field order, field names and the null prune_height of
  // an unpruned node.
  EXPECT_EQ(j.dump(),
            R"({"chain":"bitcoin","blocks":870000,"headers":870000,"verification_progress":0.99999,"is_synced":true,)"
            R"("initial_block_download":false,"size_on_disk_bytes":650000000000,"prune_height":null,"is_pruned":false,)"
            R"("connections_in":4,"connections_out":8,"version":270100,"subversion":"/Satoshi:27.1.0/",)"
            R"("mempool_tx_count":4321,"mempool_size_bytes":2345678,"network_reachable_via_tor":false})");
}

TEST_F(CoreRpc, StatusVariants) {
  auto status_of = [](const std::string& scenario) {
    auto client = std::get<CoreRpcClient>(connect_core_rpc(node(scenario)));
    return std::get<CoreStatus>(query_core_status(client));
  };
  CoreStatus unsynced = status_of("unsynced");
  EXPECT_FALSE(unsynced.is_synced);
  CoreStatus pruned = status_of("pruned_tor");
  EXPECT_EQ(pruned.chain, "testnet");
  EXPECT_TRUE(pruned.is_pruned);
  EXPECT_EQ(pruned.prune_height, 123456u);
  // An older node's answer has no in and out counts, and both come out as 0.
  EXPECT_EQ(pruned.connections_in, 0) << "older nodes report no in/out counts";
  EXPECT_EQ(pruned.connections_out, 0);
  EXPECT_TRUE(pruned.network_reachable_via_tor);
}

TEST_F(CoreRpc, ErrorsOfOlderAndNewerNodesAndHttpStatuses) {
  struct Case {
    std::string scenario;
    std::string method;
    std::optional<std::string> password;
    std::string expected;
  };
  // The modern and legacy error shapes must format to the same text. Each HTTP status gets a hint
  // about its likely cause.
  std::vector<Case> cases = {
      {"modern", "getblockchaininfo", "s3cret", "ok"},
      {"legacy", "getblockchaininfo", "s3cret", "ok"},
      {"modern", "nosuchmethod", "s3cret", "rpc error: JSON-RPC error -32601: Method not found"},
      {"legacy", "nosuchmethod", "s3cret", "rpc error: JSON-RPC error -32601: Method not found"},
      {"warmup", "getblockchaininfo", "s3cret", "rpc error: JSON-RPC error -28: Loading block index…"},
      {"modern", "getblockchaininfo", "wrong",
       "rpc error: HTTP status 401 Unauthorized (the node refused the RPC credentials)"},
      {"forbidden", "getblockchaininfo", "s3cret",
       "rpc error: HTTP status 403 Forbidden (the node refuses connections from this computer; check rpcallowip)"},
      {"busy", "getblockchaininfo", "s3cret",
       "rpc error: HTTP status 503 Service Unavailable (the node is busy; try again shortly)"},
      {"notjson", "getblockchaininfo", "s3cret", "rpc error: the node's answer is not JSON"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call_text(node(c.scenario, "alice", c.password), c.method), c.expected) << c.scenario << " " << c.method;
  }
  // Connecting succeeds here; the failure comes only when a field of the status answer has the
  // wrong type.
  auto client = std::get<CoreRpcClient>(connect_core_rpc(node("badresult")));
  auto bad = query_core_status(client);
  ASSERT_TRUE(std::holds_alternative<NodeRpcError>(bad));
  EXPECT_EQ(format_rpc_error(std::get<NodeRpcError>(bad)),
            "rpc error: the node's answer to getblockchaininfo is malformed: `blocks` is not an unsigned integer");
}

TEST_F(CoreRpc, CredentialsOnTheWire) {
  // Cookie authentication against the node that wrote the cookie.
  NodeConnection cookie = node("modern", std::nullopt, std::nullopt);
  // User and password are both nullopt, so only the cookie can authenticate this call.
  cookie.cookie_path = file_in(*dir_, "cookie");
  EXPECT_EQ(call_text(cookie, "uptime"), "ok");
  // A user without a password: no Authorization header at all, and the node's refusal comes back.
  EXPECT_EQ(call_text(node("legacy", "alice", std::nullopt), "uptime"),
            "rpc error: HTTP status 401 Unauthorized (the node refused the RPC credentials)");
  Json log = log_of("legacy");
  ASSERT_FALSE(log.empty());
  // The last legacy request carried no Authorization header, because a user without a password
  // sends nothing.
  EXPECT_TRUE(log.back()["authorization"].is_null());
  Json modern = log_of("modern");
  // The modern server's latest request is the cookie call above, and it used Basic authentication.
  EXPECT_EQ(modern.back()["authorization"].get<std::string>().rfind("Basic ", 0), 0u);
  EXPECT_EQ(modern.back()["method"], "uptime");
}

TEST_F(CoreRpc, ProxyVariablesAreIgnored) {
  // The RPC password must never reach a proxy named by the environment (here one that refuses).
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    // Port 1 on the loopback address serves as the refusing proxy. These variables stay set for
    // the rest of the process, so later tests run with them too.
    setenv(name, "http://127.0.0.1:1", 1);
  }
  // With no_proxy cleared, only ignoring the proxy variables lets the call reach the server.
  unsetenv("no_proxy");
  unsetenv("NO_PROXY");
  EXPECT_EQ(call_text(node("modern"), "uptime"), "ok");
}

TEST_F(CoreRpc, TransportTimeoutBoundsEachRequest) {
  // The 3-second probe client gives up on a node answering after 3.5 s; the 15-second client waits.
  auto started = std::chrono::steady_clock::now();
  // Both clients run at once, so the test takes about 3.5 s instead of the two waits added
  // together.
  auto probe = std::async(std::launch::async, [] { return call_text(node("slow3500")); });
  auto patient = std::async(std::launch::async,
                            [] { return call_text(node("slow3500"), "getblockchaininfo", kCoreDefaultTimeout); });
  std::string probe_text = probe.get();
  auto probe_took = std::chrono::steady_clock::now() - started;
  // rfind(prefix, 0) == 0 is a starts-with check.
  EXPECT_EQ(probe_text.rfind("rpc error: ", 0), 0u) << probe_text;
  EXPECT_NE(probe_text.find("timed out"), std::string::npos) << probe_text;
  // The time-out text is the proof; the bound only catches a client that waits far too long.
  EXPECT_LT(probe_took, std::chrono::seconds(15));
  EXPECT_EQ(patient.get(), "ok");
}

TEST_F(CoreRpc, UnusableAddresses) {
  NodeConnection c = node("modern");
  // 70000 is above the 65535 port maximum and is refused before any connection is tried.
  c.port = 70000;
  EXPECT_EQ(call_text(c), "rpc error: invalid port 70000");
  c = node("modern");
  // A host with '@' is refused; only the prefix is checked, since the rest of the message may
  // quote the address.
  c.host = "127.0.0.1@example.com";
  EXPECT_EQ(call_text(c).rfind("rpc error: invalid node address", 0), 0u);
  // A key pasted as the host is not repeated.
  c.host = testing::keys::kWif + "/x";
  // Text that looks like a key is left out of the error message.
  EXPECT_EQ(call_text(c), "rpc error: invalid node address (not shown: it looks like a private key or seed phrase)");
  c = node("modern");
  // Only the prefix is checked, since the wording of a refused connection comes from the system.
  c.port = 1;  // nothing listens there
  EXPECT_EQ(call_text(c).rfind("rpc error: ", 0), 0u);
}

}  // namespace
}  // namespace pelto::rpc
