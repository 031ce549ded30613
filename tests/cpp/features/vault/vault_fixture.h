// An application state on a real database in a temporary folder, with an empty vault, fake clocks for
// the activity tracker and a record of the events sent to the page.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "features/vault/autolock.h"
#include "dispatch/dispatcher.h"
#include "crypto/vault.h"
#include "db/meta.h"
#include "db/pool.h"
#include "state.h"

namespace pelto::testing {

// Both clocks start at the real time and move together by advance, so wall-clock and monotonic
// readings stay consistent for the activity tracker.
struct FakeClocks {
  std::chrono::system_clock::time_point wall = std::chrono::system_clock::now();
  std::chrono::steady_clock::time_point mono = std::chrono::steady_clock::now();
  void advance(std::chrono::seconds s) {
    wall += s;
    mono += s;
  }
};

struct SentEvent {
  std::string name;
  Json payload;
};

class VaultFixture : public ::testing::Test {
 protected:
  // Each test gets its own new temporary folder and database.
  void SetUp() override { open_in(make_temp_dir()); }
  void TearDown() override {
    // The state, and the database pool it holds, go first; only then is the folder removed.
    state_.reset();
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing during teardown.
    if (!keep_dir_) std::filesystem::remove_all(dir_, ec);
  }

  static std::filesystem::path make_temp_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pelto-vault-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place in the string's buffer; on failure the test is marked
    // failed, but the unchanged pattern is still returned.
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    return pattern;
  }

  void open_in(const std::filesystem::path& dir) {
    dir_ = dir;
    HostServices host;
    // events_mu_ guards events_ for this callback and for events(), which answers a copy taken
    // under the same lock.
    host.emit = [this](const std::string& name, const Json& payload) {
      std::lock_guard<std::mutex> guard(events_mu_);
      events_.push_back({name, payload});
    };
    state_ = std::make_unique<AppState>(std::move(host));
    auto pool = db::open_database(dir_);
    // ASSERT in a void function returns from open_in early, leaving a state with no pool, vault or
    // clocks.
    ASSERT_TRUE(pool.ok()) << pool.error();
    state_->put_pool(*pool);
    state_->set_data_dir(dir_);
    state_->set_vault(std::make_shared<Vault>());
    clocks_ = std::make_shared<FakeClocks>();
    // The lambdas capture a copy of the shared pointer, so the tracker keeps the clocks alive and
    // sees every later advance on clocks_.
    auto clocks = clocks_;
    state_->auto_lock_tracker()->set_clocks(
        ActivityClocks{[clocks] { return clocks->wall; }, [clocks] { return clocks->mono; }});
  }

  Outcome call(std::string_view name, Json args = Json::object()) { return call_command(*state_, name, std::move(args)); }
  // Runs a command that must succeed and answers its value.
  Json ok(std::string_view name, Json args = Json::object()) {
    auto out = call(name, std::move(args));
    EXPECT_TRUE(out.ok()) << name << ": " << (out.ok() ? "" : out.error());
    // On failure the failure is recorded and a null Json is answered, so the test can go on to its
    // remaining checks.
    return out.ok() ? *out : Json();
  }
  std::string error_of(std::string_view name, Json args = Json::object()) {
    auto out = call(name, std::move(args));
    EXPECT_FALSE(out.ok()) << name << " answered " << (out.ok() ? out->dump() : "");
    // If the command unexpectedly succeeds, its answer is printed with the failure and an empty
    // string is answered.
    return out.ok() ? std::string() : out.error();
  }

  std::optional<std::string> meta(const std::string& key) {
    auto conn = state_->connection_from_state();
    return *db::get_db_meta(**conn, key);
  }
  void set_meta(const std::string& key, const std::string& value) {
    auto conn = state_->connection_from_state();
    ASSERT_TRUE(db::set_db_meta(**conn, key, value).ok());
  }
  bool unlocked() { return (*state_->vault_from_state())->is_unlocked(); }
  std::vector<SentEvent> events() {
    std::lock_guard<std::mutex> guard(events_mu_);
    return events_;
  }

  // remember defaults to false, so pass(p) asks only to set up or unlock.
  static Json pass(std::string passphrase, bool remember = false) {
    return Json{{"passphrase", std::move(passphrase)}, {"remember", remember}};
  }

  std::filesystem::path dir_;
  bool keep_dir_ = false;
  std::unique_ptr<AppState> state_;
  std::shared_ptr<FakeClocks> clocks_;
  std::mutex events_mu_;
  std::vector<SentEvent> events_;
};

}  // namespace pelto::testing
