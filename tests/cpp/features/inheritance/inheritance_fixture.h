// A real database with a vault that can be set up, unlocked and locked, and small writers for the rows the
// inheritance tests need.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "db/sqlite.h"
#include "features/vault/vault_fixture.h"
#include "host/scripted_dialogs.h"
#include "support/temp_dir.h"

namespace pelto::testing {

// The time written into golden packets in place of the time of the build.
inline constexpr const char* kGeneratedAt = "2025-01-31T10:00:00.123+00:00";
inline const std::filesystem::path kInheritanceTests =
    std::filesystem::path(PELTO_SOURCE_DIR) / "tests/cpp/features/inheritance";

// Compares with the golden file; PELTO_UPDATE_GOLDEN=1 rewrites it instead.
inline void expect_golden(const std::string& name, const std::string& bytes) {
  const auto file = kInheritanceTests / "golden" / name;
  if (std::getenv("PELTO_UPDATE_GOLDEN")) write_all(file, bytes);
  EXPECT_TRUE(bytes == read_all(file)) << "golden file " << name << " differs";
}

class InheritanceFixture : public VaultFixture {
 protected:
  void SetUp() override {
    VaultFixture::SetUp();
    attach_dialogs();
  }
  void attach_dialogs() {
    dialogs_ = std::make_shared<ScriptedDialogs>();
    state_->mutable_host().dialogs = dialogs_;
  }
  // Answers the next file dialog with this file.
  void answer_dialog(const std::filesystem::path& file) {
    dialogs_->queue(DialogOutcome(ChosenFile{ChosenFile::Kind::Path, file.string()}));
  }
  static constexpr const char* kPassphrase = "correct horse battery";

  void unlock() { ok("vault_init", pass(kPassphrase)); }
  void lock() { ok("vault_lock"); }

  void exec(const std::string& sql) {
    auto conn = state_->connection_from_state();
    ASSERT_TRUE(conn.ok()) << conn.error();
    auto done = (*conn)->exec(sql);
    ASSERT_TRUE(done.ok()) << done.error() << "\n" << sql;
  }
  int64_t scalar(const std::string& sql) {
    auto conn = state_->connection_from_state();
    auto stmt = (*conn)->prepare(sql);
    EXPECT_TRUE(stmt.ok()) << sql;
    auto row = stmt->step();
    EXPECT_TRUE(row.ok() && *row) << sql;
    return stmt->column_int(0);
  }
  // A manual wallet row with a fixed id.
  void add_wallet(const std::string& id, const std::string& name = "Cold") {
    exec("INSERT INTO wallets (id, name, custody_type, source_type) VALUES ('" + id + "', '" + name +
         "', 'cold_storage', 'manual')");
  }

  std::shared_ptr<ScriptedDialogs> dialogs_;
};

}  // namespace pelto::testing
