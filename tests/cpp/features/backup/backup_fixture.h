// Application states on real databases in temporary folders, with scripted file dialogs, for the backup
// tests: one instance is "this computer", a second one "another computer".
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "crypto/vault.h"
#include "db/pool.h"
#include "dispatch/dispatcher.h"
#include "host/scripted_dialogs.h"
#include "runtime/data_folder.h"
#include "state.h"
#include "support/temp_dir.h"

namespace pelto::testing {

inline constexpr const char* kPassphrase = "correct horse battery staple";

// The names of the working copies left in a data folder (runtime/data_folder.h).
inline std::vector<std::string> working_copies_in(const std::filesystem::path& dir) {
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (is_working_copy(entry.path().filename().string())) left.push_back(entry.path().filename().string());
  return left;
}

class Instance {
 public:
  explicit Instance(std::filesystem::path dir) : dir_(std::move(dir)) { open(); }

  // A state like the setup hook leaves it (without the start-up copy): folder, pool, locked vault.
  void open() {
    dialogs_ = std::make_shared<ScriptedDialogs>();
    HostServices host;
    host.dialogs = dialogs_;
    state_ = std::make_unique<AppState>(std::move(host));
    auto pool = db::open_database(dir_);
    ASSERT_TRUE(pool.ok()) << pool.error();
    state_->put_pool(*pool);
    state_->set_data_dir(dir_);
    state_->set_vault(std::make_shared<Vault>());
  }
  void close() { state_.reset(); }

  Outcome call(std::string_view name, Json args = Json::object()) { return call_command(*state_, name, std::move(args)); }
  Json ok(std::string_view name, Json args = Json::object()) {
    auto out = call(name, std::move(args));
    EXPECT_TRUE(out.ok()) << name << ": " << (out.ok() ? "" : out.error());
    return out.ok() ? *out : Json();
  }
  std::string error_of(std::string_view name, Json args = Json::object()) {
    auto out = call(name, std::move(args));
    EXPECT_FALSE(out.ok()) << name << " answered " << (out.ok() ? out->dump() : "");
    return out.ok() ? std::string() : out.error();
  }

  void init_vault(const std::string& passphrase = kPassphrase) {
    ok("vault_init", Json{{"passphrase", passphrase}, {"remember", false}});
  }
  void exec(const std::string& sql) {
    auto conn = state_->connection_from_state();
    ASSERT_TRUE(conn.ok()) << conn.error();
    auto done = (*conn)->exec(sql);
    ASSERT_TRUE(done.ok()) << done.error();
  }
  // The first column of the first row, as text ("" when there is none).
  std::string text(const std::string& sql) {
    auto conn = state_->connection_from_state();
    if (!conn.ok()) return "<" + conn.error() + ">";
    auto stmt = (*conn)->prepare(sql);
    if (!stmt.ok()) return "<" + stmt.error() + ">";
    auto row = stmt->step();
    return row.ok() && *row ? stmt->column_text(0) : "";
  }
  void add_wallet(const std::string& id, const std::string& name, const std::string& notes = "") {
    exec("INSERT INTO wallets (id, name, custody_type, source_type, notes) VALUES ('" + id + "', '" + name +
         "', 'cold_storage', 'manual', " + (notes.empty() ? "NULL" : "'" + notes + "'") + ")");
  }
  // Answers the next file dialog with a path (none = cancel).
  void choose(const std::optional<std::filesystem::path>& file) {
    if (file) dialogs_->queue(DialogOutcome(ChosenFile{ChosenFile::Kind::Path, file->string()}));
    else dialogs_->queue(DialogOutcome());
  }
  bool unlocked() { return (*state_->vault_from_state())->is_unlocked(); }

  const std::filesystem::path& dir() const { return dir_; }
  AppState& state() { return *state_; }
  ScriptedDialogs& dialogs() { return *dialogs_; }

 private:
  std::filesystem::path dir_;
  std::shared_ptr<ScriptedDialogs> dialogs_;
  std::unique_ptr<AppState> state_;
};

}  // namespace pelto::testing
