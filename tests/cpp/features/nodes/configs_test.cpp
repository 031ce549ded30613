/*
 * Drives the node connection commands through call_command on a fresh database whose vault starts
 * without a key. The tests cover the fields and key order of an answer, refusals that store
 * nothing, the rule that only a tested connection becomes primary, the clearing of the test stamp
 * on edit, and the sealing of RPC passwords with the vault key. They read or set node_configs
 * columns directly where no command exposes the value.
 */
#include <gtest/gtest.h>

#include "dispatch/dispatcher.h"
#include "features/nodes/configs.h"
#include "crypto/sealing.h"
#include "crypto/vault.h"
#include "support/chain_db.h"

namespace pelto {
namespace {

// Electrum input with defaults of port 50002 and TLS on, which tests change only as needed.
Json electrum_input(const std::string& host, int64_t port = 50002, bool tls = true) {
  return {{"kind", "electrum"}, {"label", "Home"}, {"host", host}, {"port", port}, {"use_tls", tls}, {"use_tor", false}};
}

class NodeConfigs : public ::testing::Test {
 protected:
  // Each test gets its own database and an empty vault, so credential commands start out locked.
  void SetUp() override {
    db = test::ChainDb::open();
    ASSERT_TRUE(db);
    db->state->set_vault(std::make_shared<Vault>());
  }
  Outcome call(const char* name, Json args) { return call_command(*db->state, name, std::move(args)); }
  std::unique_ptr<test::ChainDb> db;
};

TEST_F(NodeConfigs, AddAnswersTheThirteenKeysAndListsOldestFirst) {
  auto list = call("list_node_configs", Json::object());
  ASSERT_TRUE(list.ok());
  EXPECT_EQ(*list, Json::array());
  auto added = call("add_node_config", {{"input", electrum_input("electrum.example.org")}});
  ASSERT_TRUE(added.ok()) << added.error();
  std::vector<std::string> keys;
  for (auto it = added->begin(); it != added->end(); ++it) keys.push_back(it.key());
  // The answer's keys come in this fixed order, and no password field is among them.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "kind", "label", "host", "port", "rpc_user", "cookie_path", "use_tls",
                                            "use_tor", "enabled", "is_default", "last_connected_at", "third_party"}));
  EXPECT_EQ((*added)["third_party"], true);
  EXPECT_EQ((*added)["enabled"], true);
  EXPECT_EQ((*added)["is_default"], false);
  // 36 characters is the length of a UUID in its hyphenated text form.
  EXPECT_EQ((*added)["id"].get<std::string>().size(), 36u);
  auto local = call("add_node_config", {{"input", electrum_input("127.0.0.1", 50001, false)}});
  ASSERT_TRUE(local.ok());
  // A loopback host counts as not third party, unlike the public hostname above.
  EXPECT_EQ((*local)["third_party"], false);
  Json core = {{"kind", "bitcoin_core_rpc"}, {"label", "Core"}, {"host", "203.0.113.9"}, {"port", 8332},
               {"cookie_path", "/x/.cookie"}, {"use_tls", false}, {"use_tor", true}};
  auto core_added = call("add_node_config", {{"input", core}});
  ASSERT_TRUE(core_added.ok()) << core_added.error();
  EXPECT_EQ((*core_added)["third_party"], false);
  list = call("list_node_configs", Json::object());
  ASSERT_TRUE(list.ok());
  // The list is oldest first, so the first added host comes first.
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0]["host"], "electrum.example.org");
  EXPECT_EQ(list->dump().find("password"), std::string::npos);
}

// Every refusal must leave the table empty, which the final list checks.
TEST_F(NodeConfigs, RefusesBadInputBeforeStoringAnything) {
  Json core_tls = {{"kind", "bitcoin_core_rpc"}, {"label", "Core"}, {"host", "node.lan"}, {"port", 8332},
                   {"use_tls", true}, {"use_tor", false}};
  struct Case {
    const char* name;
    Json input;
    const char* error;
  } cases[] = {
      {"core with tls", core_tls,
       "TLS isn't supported for Bitcoin Core RPC connections. Turn TLS off for this connection."},
      {"port zero", electrum_input("node.lan", 0), "port must be between 1 and 65535"},
      {"port too big", electrum_input("node.lan", 65536), "port must be between 1 and 65535"},
      {"negative port", electrum_input("node.lan", -1), "port must be between 1 and 65535"},
      {"space in host", electrum_input("node .lan"), "host must not contain white space, control characters or \"|\""},
      {"bar in host", electrum_input("a|b"), "host must not contain white space, control characters or \"|\""},
      {"newline in host", electrum_input("a\nb"), "host must not contain white space, control characters or \"|\""},
      {"unicode space", electrum_input("a\xC2\xA0" "b"), "host must not contain white space, control characters or \"|\""},
      {"password, vault locked", [] { Json j = electrum_input("node.lan"); j["rpc_user"] = "u"; j["rpc_password"] = "p"; j["kind"] = "bitcoin_core_rpc"; j["use_tls"] = false; return j; }(),
       "vault is locked — unlock it before storing RPC credentials"},
  };
  for (const auto& c : cases) {
    auto r = call("add_node_config", {{"input", c.input}});
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name;
  }
  Json fractional = electrum_input("node.lan");
  fractional["port"] = 50001.5;
  EXPECT_FALSE(call("add_node_config", {{"input", fractional}}).ok());
  Json bad_kind = electrum_input("node.lan");
  bad_kind["kind"] = "lightning";
  auto r = call("add_node_config", {{"input", bad_kind}});
  ASSERT_FALSE(r.ok());
  // An unknown kind passes the command's own checks and is refused by the database, so the error
  // comes from sqlite.
  EXPECT_EQ(r.error().rfind("sqlite error: ", 0), 0u) << r.error();
  EXPECT_EQ(call("list_node_configs", Json::object())->size(), 0u);
}

// A connection becomes testable only through last_connected_at, which the stamp lambda sets
// directly.
TEST_F(NodeConfigs, EditsMarkUntestedAndPrimaryNeedsATestedRow) {
  auto a = *call("add_node_config", {{"input", electrum_input("a.lan", 50001, false)}});
  auto b = *call("add_node_config", {{"input", electrum_input("b.lan", 50001, false)}});
  auto conn = db->conn();
  auto stamp = [&](const Json& row) {
    auto s = conn->prepare("UPDATE node_configs SET last_connected_at = '2026-01-01T00:00:00.000Z' WHERE id = ?1");
    s->bind(1, row["id"].get<std::string>());
    ASSERT_TRUE(s->run().ok());
  };
  auto primary = call("set_primary_node", {{"id", a["id"]}});
  ASSERT_FALSE(primary.ok());
  EXPECT_EQ(primary.error(), "test this connection successfully before making it primary");
  stamp(a);
  stamp(b);
  ASSERT_TRUE(call("archive_node_config", {{"id", b["id"]}, {"archived", true}}).ok());
  ASSERT_TRUE(call("set_primary_node", {{"id", a["id"]}}).ok());
  // Making the archived row primary also enables it, and the other row loses is_default, so only
  // one is default.
  ASSERT_TRUE(call("set_primary_node", {{"id", b["id"]}}).ok());  // brings the archived row back
  auto list = *call("list_node_configs", Json::object());
  EXPECT_EQ(list[0]["is_default"], false);
  EXPECT_EQ(list[1]["is_default"], true);
  EXPECT_EQ(list[1]["enabled"], true);

  auto edited = call("update_node_config", {{"id", b["id"]}, {"input", electrum_input("c.lan", 50002, true)}});
  ASSERT_TRUE(edited.ok()) << edited.error();
  EXPECT_EQ((*edited)["host"], "c.lan");
  // An edit clears the test stamp but keeps is_default. The next set_primary_node is refused until
  // the connection is tested again.
  EXPECT_TRUE((*edited)["last_connected_at"].is_null());
  EXPECT_EQ((*edited)["is_default"], true);
  EXPECT_FALSE(call("set_primary_node", {{"id", b["id"]}}).ok());

  for (const char* name : {"archive_node_config", "set_primary_node", "update_node_config"}) {
    // The arguments carry the keys that all three commands need, so each fails only on the unknown
    // id, with the same message.
    Json args = {{"id", "missing"}, {"archived", false}, {"input", electrum_input("x.lan")}};
    auto r = call(name, args);
    ASSERT_FALSE(r.ok()) << name;
    EXPECT_EQ(r.error(), "node connection 'missing' not found") << name;
  }
}

TEST_F(NodeConfigs, PasswordsAreSealedWithTheVaultKeyAndNeverAnswered) {
  std::array<uint8_t, 32> raw{};
  raw.fill(7);
  // A fixed key of 32 sevens, so the stored password can be opened again in the test.
  VaultKey key{std::span<const uint8_t, 32>(raw)};
  auto vault = *db->state->vault_from_state();
  vault->put_key(key);
  Json core = {{"kind", "bitcoin_core_rpc"}, {"label", "Core"}, {"host", "node.lan"}, {"port", 8332},
               {"rpc_user", "alice"}, {"rpc_password", "s3cret"}, {"use_tls", false}, {"use_tor", false}};
  auto added = call("add_node_config", {{"input", core}});
  ASSERT_TRUE(added.ok()) << added.error();
  EXPECT_EQ(added->dump().find("s3cret"), std::string::npos);
  const std::string id = (*added)["id"];
  // Reads both blob columns afresh on each call, so later calls show what each update stored.
  auto sealed = [&] {
    auto conn = db->conn();
    auto s = conn->prepare("SELECT rpc_password_nonce, rpc_password_encrypted FROM node_configs WHERE id = ?1");
    s->bind(1, id);
    EXPECT_TRUE(*s->step());
    return std::make_pair(s->column_blob(0), s->column_blob(1));
  };
  auto [nonce, ciphertext] = sealed();
  // The nonce is 12 bytes long.
  ASSERT_EQ(nonce.size(), 12u);
  auto opened = open_with_vault(*db->state, nonce, ciphertext);
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ(opened->view(), "s3cret");

  // A user with an empty password keeps the saved one; a new password replaces it.
  core["rpc_password"] = "";
  ASSERT_TRUE(call("update_node_config", {{"id", id}, {"input", core}}).ok());
  // Equal ciphertext shows that an empty password left the stored one unsealed and untouched.
  EXPECT_EQ(sealed().second, ciphertext);
  vault->take_key();
  core["rpc_password"] = "other";
  auto locked = call("update_node_config", {{"id", id}, {"input", core}});
  ASSERT_FALSE(locked.ok());
  EXPECT_EQ(locked.error(), "vault is locked — unlock it before storing RPC credentials");
  // The refused update with a locked vault keeps the old sealed password.
  EXPECT_EQ(sealed().second, ciphertext);
  // Switching to the cookie file drops user and password.
  core.erase("rpc_user");
  core.erase("rpc_password");
  core["cookie_path"] = "/home/me/.bitcoin/.cookie";
  auto cookie = call("update_node_config", {{"id", id}, {"input", core}});
  ASSERT_TRUE(cookie.ok()) << cookie.error();
  EXPECT_TRUE((*cookie)["rpc_user"].is_null());
  EXPECT_EQ((*cookie)["cookie_path"], "/home/me/.bitcoin/.cookie");
  // Switching to a cookie file empties both the nonce and the ciphertext columns.
  EXPECT_TRUE(sealed().first.empty() && sealed().second.empty());
}

}  // namespace
}  // namespace pelto
