// An application state on a real database in a temporary folder with a vault that tests can lock and
// unlock, for the node, fee and explorer commands.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dispatch/dispatcher.h"
#include "crypto/vault.h"
#include "db/meta.h"
#include "db/pool.h"
#include "state.h"
#include "support/temp_dir.h"

namespace pelto::testing {

class ChainState : public ::testing::Test {
 protected:
  void SetUp() override {
    auto pool = db::open_database(tmp_.path());
    ASSERT_TRUE(pool.ok()) << pool.error();
    state_.put_pool(*pool);
    vault_ = std::make_shared<Vault>();
    state_.set_vault(vault_);
  }
  void unlock() {
    std::array<uint8_t, 32> bytes{};
    bytes.fill(0x42);
    vault_->put_key(VaultKey(std::span<const uint8_t, 32>(bytes)));
  }
  void lock() { vault_->take_key(); }
  // The command's answer as compact JSON, or "error: " and its message.
  std::string call(std::string_view name, Json args = Json::object()) {
    auto outcome = call_command(state_, name, std::move(args));
    return outcome.ok() ? outcome->dump() : "error: " + outcome.error();
  }
  Json value(std::string_view name, Json args = Json::object()) {
    auto outcome = call_command(state_, name, std::move(args));
    EXPECT_TRUE(outcome.ok()) << name << ": " << (outcome.ok() ? "" : outcome.error());
    return outcome.ok() ? *outcome : Json();
  }
  std::optional<std::string> meta(const std::string& key) {
    auto conn = state_.connection_from_state();
    return *db::get_db_meta(**conn, key);
  }
  void set_meta(const std::string& key, const std::string& v) {
    auto conn = state_.connection_from_state();
    ASSERT_TRUE(db::set_db_meta(**conn, key, v).ok());
  }

  TempDir tmp_;
  AppState state_;
  std::shared_ptr<Vault> vault_;
};

}  // namespace pelto::testing
