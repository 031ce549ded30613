/*
 * Tests the node commands (status, connection test, saved credentials and fee estimates) against
 * three fixture processes: Core RPC, Electrum and an explorer, started once per suite. Each
 * fixture serves its scenarios on separate ports, so a saved configuration picks the server's
 * behaviour through port(scenario). add stores a configuration through add_node_config. add_core
 * also seals an RPC password with the vault key and writes it into the row directly, so unlock()
 * must come before it. clear_configs empties node_configs so that a test can try several setups in
 * turn.
 */
#include "features/nodes/status.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "features/nodes/chain_state.h"
#include "crypto/sealing.h"
#include "support/fixture_process.h"

namespace pelto {
namespace {

using testing::FixtureProcess;
using Clock = std::chrono::steady_clock;

class NodeCommands : public testing::ChainState {
 protected:
  static void SetUpTestSuite() {
    // The temp dir must exist before the Core task starts, because cookie_file() reads cookie_dir_
    // inside that task.
    cookie_dir_ = new testing::TempDir();
    // The three servers start side by side.
    auto core = std::async(std::launch::async, [] {
      return new FixtureProcess("http/core_rpc_server.js", {"--cookie-file", cookie_file()});
    });
    auto electrum = std::async(std::launch::async, [] { return new FixtureProcess("http/electrum_stub.js", {}); });
    auto explorer = std::async(std::launch::async, [] {
      return new FixtureProcess("http/explorer_server.js",
                                {"--cert-dir", std::string(PELTO_BINARY_DIR) + "/test-certs/explorer"});
    });
    // get() waits for each start in turn; the three processes were launched concurrently, so the
    // waits overlap.
    core_ = core.get();
    electrum_ = electrum.get();
    explorer_ = explorer.get();
  }
  static void TearDownTestSuite() {
    delete core_;
    delete electrum_;
    delete explorer_;
    delete cookie_dir_;
  }
  // Core's fixture is given this path through --cookie-file; tests pass the same path as
  // cookie_path to get cookie authentication.
  static std::string cookie_file() { return (*cookie_dir_ / "cookie").string(); }

  // Adds a configuration through the node commands and answers its id.
  std::string add(const std::string& kind, int port, Json extra = Json::object()) {
    // The label joins kind and port, e.g. "electrum1" for add("electrum", 1). The defaults are
    // loopback, no TLS and no Tor, and keys in extra overwrite them through update.
    Json in = {{"kind", kind}, {"label", kind + std::to_string(port)}, {"host", "127.0.0.1"}, {"port", port},
               {"use_tls", false}, {"use_tor", false}};
    in.update(extra);
    Json stored = value("add_node_config", {{"input", in}});
    return stored["id"].get<std::string>();
  }
  // A Bitcoin Core configuration; a password is sealed under the vault key (which must be unlocked).
  std::string add_core(const std::string& scenario, Json extra = {{"rpc_user", "alice"}, {"rpc_password", "s3cret"}}) {
    // The password is removed from the input before add, so add_node_config never receives it; it
    // is sealed and written to the row afterwards.
    std::optional<std::string> password;
    if (extra.contains("rpc_password")) {
      password = extra["rpc_password"].get<std::string>();
      extra.erase("rpc_password");
    }
    std::string id = add("bitcoin_core_rpc", core_->port(scenario), std::move(extra));
    if (password) {
      auto sealed = seal_with_vault(state_, *password);
      EXPECT_TRUE(sealed.ok());
      auto conn = state_.connection_from_state();
      auto stmt = (*conn)->prepare(
          "UPDATE node_configs SET rpc_password_encrypted = ?1, rpc_password_nonce = ?2 WHERE id = ?3");
      // The ciphertext and nonce go into separate blob columns of the row whose id add returned.
      stmt->bind_blob(1, sealed->ciphertext.data(), sealed->ciphertext.size());
      stmt->bind_blob(2, sealed->nonce.data(), sealed->nonce.size());
      stmt->bind(3, id);
      EXPECT_TRUE(stmt->run().ok());
    }
    return id;
  }
  std::string add_electrum(const std::string& scenario) { return add("electrum", electrum_->port(scenario)); }
  void clear_configs() {
    auto conn = state_.connection_from_state();
    ASSERT_TRUE((*conn)->exec("DELETE FROM node_configs").ok());
  }
  // Reads last_connected_at from the stored row; an empty value means no successful connection
  // test was recorded.
  std::optional<std::string> last_connected(const std::string& id) {
    auto conn = state_.connection_from_state();
    return load_node_config(**conn, id)->last_connected_at;
  }
  std::string explorer_base(const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(explorer_->port("http")) + "/" + path;
  }

  static inline testing::TempDir* cookie_dir_ = nullptr;
  static inline FixtureProcess* core_ = nullptr;
  static inline FixtureProcess* electrum_ = nullptr;
  static inline FixtureProcess* explorer_ = nullptr;
};

TEST_F(NodeCommands, StatusOfBothServers) {
  auto started = Clock::now();
  // With no configurations both sides are null, and no probe is waited on.
  EXPECT_EQ(call("get_node_status"), R"({"core":null,"electrum":null})");
  // A probe would wait out the 5-second deadline; nothing to probe answers well before it.
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(3)) << "nothing to probe, nothing to wait for";

  unlock();
  add_core("modern");
  std::string archived = add_core("pruned_tor");
  // The archived Core configuration uses the pruned_tor scenario; the chain reported below comes
  // from the active "modern" one.
  ASSERT_EQ(call("archive_node_config", {{"id", archived}, {"archived", true}}), "null");
  add_electrum("ok");
  Json status = value("get_node_status");
  EXPECT_EQ(status["core"]["chain"], "bitcoin") << "the archived node is never probed";
  EXPECT_EQ(status["core"]["is_synced"], true);
  EXPECT_EQ(status["electrum"].dump(),
            R"({"server_version":"ElectrumX 1.16.0","protocol_version":"1.4.2","tip_height":870000,"connected":true})");
}

TEST_F(NodeCommands, OneDeadlineForASlowNodeAndAFastElectrumServer) {
  unlock();
  add_core("slow2000");  // three calls of 2 s each: every call within its timeout, the whole past 5 s
  add_electrum("ok");
  auto started = Clock::now();
  Json status = value("get_node_status");
  auto took = Clock::now() - started;
  // Core's status is null because the shared deadline ran out, while Electrum still answers within
  // the same call.
  EXPECT_TRUE(status["core"].is_null());
  EXPECT_EQ(status["electrum"]["tip_height"], 870000);
  // The missing Core status is the proof of the deadline; the bound only catches a wait far past it.
  EXPECT_GE(took, std::chrono::milliseconds(4900));
  EXPECT_LT(took, std::chrono::seconds(15));
}

TEST_F(NodeCommands, SavedPasswordWhileTheVaultIsLocked) {
  unlock();
  std::string with_password = add_core("modern");
  // Passing extra replaces the default user and password, so this row authenticates by cookie
  // only.
  std::string with_cookie = add_core("modern", {{"cookie_path", cookie_file()}});
  lock();
  {
    auto conn = state_.connection_from_state();
    auto config = load_node_config(**conn, with_password);
    // Locked: the password state is VaultLocked and no password is filled in. After unlock(), the
    // same row yields Opened and the plain password.
    NodeCredentials creds = load_node_credentials_checked(state_, **conn, *config);
    EXPECT_EQ(creds.password, SavedPassword::VaultLocked);
    EXPECT_FALSE(creds.connection.rpc_password.has_value());
    unlock();
    creds = load_node_credentials_checked(state_, **conn, *config);
    EXPECT_EQ(creds.password, SavedPassword::Opened);
    EXPECT_EQ(creds.connection.rpc_password, "s3cret");
    lock();
  }
  // While locked, the test connects without the password, so the fixture answers 401, and the
  // error explains it.
  EXPECT_EQ(call("test_node_connection", {{"id", with_password}}),
            "error: rpc error: HTTP status 401 Unauthorized (the node refused the RPC credentials)");
  EXPECT_FALSE(last_connected(with_password)) << "a failed test writes nothing";
  // The cookie row needs no vault, so its test succeeds and stamps last_connected_at.
  EXPECT_EQ(call("test_node_connection", {{"id", with_cookie}}), "true");
  EXPECT_TRUE(last_connected(with_cookie));
  EXPECT_TRUE(value("get_node_status")["core"].is_null()) << "the primary-less oldest node refuses without password";
}

TEST_F(NodeCommands, ConnectionTest) {
  unlock();
  // An unknown id surfaces the database's no-rows error as it is.
  EXPECT_EQ(call("test_node_connection", {{"id", "no-such-id"}}), "error: Query returned no rows");
  std::string electrum = add_electrum("ok");
  ASSERT_EQ(call("archive_node_config", {{"id", electrum}, {"archived", true}}), "null");
  // Archived rows can still be tested, and a successful test stamps them as well.
  EXPECT_EQ(call("test_node_connection", {{"id", electrum}}), "true");
  auto stamped = last_connected(electrum);
  ASSERT_TRUE(stamped);
  EXPECT_EQ(stamped->size(), 24u) << *stamped;  // 2026-01-01T00:00:00.000Z
  std::string broken = add_core("forbidden");
  EXPECT_EQ(call("test_node_connection", {{"id", broken}}),
            "error: rpc error: HTTP status 403 Forbidden (the node refuses connections from this computer; check "
            "rpcallowip)");
  // An empty cookie_path is still opened as a file, and opening it fails.
  std::string missing_cookie = add_core("modern", {{"cookie_path", ""}});
  EXPECT_EQ(call("test_node_connection", {{"id", missing_cookie}}),
            "error: cookie file: could not open it (entity not found)");
  EXPECT_EQ(call("set_primary_node", {{"id", electrum}}), "null") << "a tested archived row can be made primary";
}

TEST_F(NodeCommands, FeeSourcesInOrder) {
  unlock();
  auto fees = [&] { return value("get_fee_estimates"); };
  // Renders core_estimates as "target=rate " pairs, using "null" for a missing rate and
  // std::to_string's six decimals, e.g. 25.0 becomes "25.000000".
  auto targets = [](const Json& answer) {
    std::string out;
    for (const auto& e : answer["core_estimates"]) {
      out += std::to_string(e["target_blocks"].get<int>()) + "=" +
             (e["sat_per_vb"].is_null() ? std::string("null") : std::to_string(e["sat_per_vb"].get<double>())) + " ";
    }
    return out;
  };

  add_core("modern");
  add_electrum("ok");
  Json node = fees();
  EXPECT_EQ(node["source"], "bitcoin_core");
  EXPECT_EQ(targets(node), "1=25.000000 3=12.000000 6=10.000000 12=8.000000 24=5.000000 144=1.000000 ");
  // When the node answers, the explorer is not asked, and its status says so.
  EXPECT_EQ(node["explorer_status"], "not_needed");

  clear_configs();
  add_core("nofee");
  EXPECT_EQ(targets(fees()), "1=null 3=null 6=null 12=null 24=null 144=null ") << "no feerate still answers";

  clear_configs();
  add_core("fee_fail4");  // the fourth call fails: all node estimates go
  add_electrum("negatives");
  Json electrum = fees();
  EXPECT_EQ(electrum["source"], "electrum");
  // The negatives scenario yields no entries for targets 1 and 3, so only the other four targets
  // are listed.
  EXPECT_EQ(targets(electrum), "6=20.000000 12=20.000000 24=20.000000 144=20.000000 ");

  clear_configs();
  add_electrum("drop3");
  EXPECT_EQ(targets(fees()), "1=12.000000 3=12.000000 ") << "a dropped connection keeps what came before";

  clear_configs();
  // Nothing configured and the explorer off: the source is "none", the estimate list is empty and
  // the status is "disabled".
  EXPECT_EQ(call("get_fee_estimates"),
            R"({"source":"none","core_estimates":[],"public_estimate":null,"explorer_status":"disabled"})");
}

TEST_F(NodeCommands, ExplorerFeesWhenNothingLocalAnswers) {
  auto save = [&](const std::string& preset, const std::string& base, std::optional<std::string> token) {
    // clear_token is true whenever no token is given, so each save without a token drops any token
    // saved before.
    Json in = {{"enabled", true}, {"preset", preset}, {"base_url", base}, {"clear_token", token == std::nullopt}};
    in["token"] = token ? Json(*token) : Json(nullptr);
    ASSERT_EQ(call("save_explorer_settings", {{"input", in}}), "null");
  };
  unlock();
  add("electrum", 1);  // contacted, refuses, gives nothing
  save("custom", explorer_base("fees/ok"), std::nullopt);
  Json answer = value("get_fee_estimates");
  // The source names the explorer preset in brackets.
  EXPECT_EQ(answer["source"], "explorer (custom)");
  EXPECT_EQ(answer["public_estimate"]["fastest_fee"], 21.0);
  EXPECT_EQ(answer["explorer_status"], "ok");

  clear_configs();
  // The explorer is consulted even with no node configurations at all, and an HTTP failure is
  // reported in explorer_status rather than failing the call.
  save("mempool", explorer_base("fees/status/500"), std::nullopt);
  EXPECT_EQ(value("get_fee_estimates")["explorer_status"],
            "error: explorer unreachable: HTTP status 500 Internal Server Error");
  save("mempool", explorer_base("fees/ok"), "t0k");
  lock();
  Json locked = value("get_fee_estimates");
  // The token was saved while unlocked. Once locked, the fee answer falls back to source "none"
  // and reports the vault error as explorer_status.
  EXPECT_EQ(locked["source"], "none");
  EXPECT_EQ(locked["explorer_status"], "error: vault is locked — unlock it to use the explorer API token");
}

}  // namespace
}  // namespace pelto
