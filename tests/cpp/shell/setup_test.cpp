/*
 * Covers shell set-up. It checks parsing of the stored auto-lock minutes and the choice of data
 * folder from XDG_DATA_HOME or HOME. It also checks setup_app_state, which creates the folder and
 * database, fills an AppState and reads the stored auto-lock time. The DataFolder fixture saves
 * both variables before each test and restores them after, since the tests change them. States
 * come from lasting_state and are never freed, and a preference written through one state is read
 * by the set-up of the next on the same folder.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "features/vault/autolock.h"
#include "crypto/vault.h"
#include "db/meta.h"
#include "shell/setup.h"

namespace pelto::shell {
namespace {

TEST(Setup, AutoLockMinutesAcceptOnlyTheAllowedChoices) {
  // Text that is not an allowed choice, or no stored value at all, gives the default of 10. A
  // single leading '+' is accepted, so "+5" is 5. A trailing space, a minus sign, a doubled '+',
  // numbers past 32 bits and non-digits all fall back. "7" is a number but not an allowed choice,
  // so it also gives 10.
  const std::pair<std::optional<std::string_view>, uint32_t> cases[] = {
      {"+5", 5},  {"0", 0},    {"60", 60}, {"0010", 10}, {"5 ", 10}, {"-5", 10}, {"", 10},         {"+", 10},
      {"++5", 10}, {"7", 10},  {"4294967296", 10},      {"99999999999999999999", 10},     {"ten", 10}, {"1e1", 10},
      {std::nullopt, 10},
  };
  for (const auto& [stored, minutes] : cases) {
    EXPECT_EQ(auto_lock_minutes_from(stored), minutes) << (stored ? std::string(*stored) : "(absent)");
  }
}

class DataFolder : public ::testing::Test {
 protected:
  // Each variable is saved as its value, or as nullopt when unset, so TearDown can unset one that
  // was absent before.
  void SetUp() override {
    for (const char* name : {"XDG_DATA_HOME", "HOME"}) {
      const char* v = std::getenv(name);
      saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
  }
  void TearDown() override {
    // Restoring an absent variable means unsetting it, not setting it empty.
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The folder is com.pelto.app under XDG_DATA_HOME when that is absolute, and otherwise under
// HOME/.local/share.
TEST_F(DataFolder, FollowsXdgDataHomeElseTheHomeFolder) {
  setenv("HOME", "/home/someone", 1);
  setenv("XDG_DATA_HOME", "/tmp/xdg", 1);
  EXPECT_EQ(*data_folder(), std::filesystem::path("/tmp/xdg/com.pelto.app"));
  setenv("XDG_DATA_HOME", "relative/dir", 1);  // not absolute: ignored
  EXPECT_EQ(*data_folder(), std::filesystem::path("/home/someone/.local/share/com.pelto.app"));
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(*data_folder(), std::filesystem::path("/home/someone/.local/share/com.pelto.app"));
}

// Set-up starts the auto-lock watchdog, which keeps a reference to its state for the life of the process.
AppState& lasting_state() { return *new AppState(); }

TEST_F(DataFolder, SetupOpensTheDatabaseFillsTheStateAndReadsTheAutoLockTime) {
  // The folder is named by process id and removed first, so a stored preference from an earlier
  // run cannot change the expected minutes.
  auto dir = std::filesystem::temp_directory_path() / ("pelto-setup-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  setenv("XDG_DATA_HOME", dir.c_str(), 1);
  AppState& first = lasting_state();
  ASSERT_TRUE(setup_app_state(first).ok());
  EXPECT_EQ(*first.app_data_dir(), dir / "com.pelto.app");
  EXPECT_TRUE(first.pool_from_state().ok());
  // The vault of a fresh set-up starts locked.
  EXPECT_FALSE((*first.vault_from_state())->is_unlocked());
  EXPECT_TRUE(std::filesystem::exists(dir / "com.pelto.app" / "pelto.db"));
  EXPECT_EQ(first.auto_lock_tracker()->minutes(), 10u);  // nothing stored

  // The next start reads the stored time.
  const std::pair<const char*, uint32_t> stored[] = {{"+5", 5}, {"0", 0}, {"7", 10}};
  // Each round writes the preference through the first state's connection, then sets up a new
  // state on the same folder. The inner block returns the connection to the pool before that
  // set-up.
  for (const auto& [text, minutes] : stored) {
    {
      auto conn = first.connection_from_state();
      ASSERT_TRUE(conn.ok());
      ASSERT_TRUE(db::write_preference(conn->get(), "auto_lock_minutes", text).ok());
    }
    AppState& next = lasting_state();
    ASSERT_TRUE(setup_app_state(next).ok());
    EXPECT_EQ(next.auto_lock_tracker()->minutes(), minutes) << text;
  }

  // A data folder that cannot be created fails the set-up and leaves the state without a database.
  std::filesystem::create_directories(dir / "blocked");
  // A file where the application folder belongs makes its creation fail.
  std::ofstream(dir / "blocked" / "com.pelto.app") << "a file, not a folder";
  setenv("XDG_DATA_HOME", (dir / "blocked").c_str(), 1);
  AppState& broken = lasting_state();
  Status s = setup_app_state(broken);
  ASSERT_FALSE(s.ok());
  // The failure is reported as an io error, and the broken state gets no pool.
  EXPECT_EQ(s.error().rfind("io error: ", 0), 0u) << s.error();
  EXPECT_FALSE(broken.pool_from_state().ok());
  // setup_failure_text puts the fixed prefix shown in front of any error text.
  EXPECT_EQ(setup_failure_text("io error: x"), "Failed to setup app: error encountered during setup hook: io error: x");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace pelto::shell
