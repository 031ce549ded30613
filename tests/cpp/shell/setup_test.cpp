#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "shell/setup.h"

namespace pelto::shell {
namespace {

TEST(Setup, AutoLockMinutesAcceptOnlyTheAllowedChoices) {
  const std::pair<std::optional<std::string_view>, uint32_t> cases[] = {
      {"+5", 5},  {"0", 0},    {"60", 60}, {"0010", 10}, {"5 ", 10}, {"-5", 10}, {"", 10},         {"+", 10},
      {"7", 10},  {"4294967296", 10},      {"99999999999999999999", 10},     {"ten", 10}, {"1e1", 10},
      {std::nullopt, 10},
  };
  for (const auto& [stored, minutes] : cases) {
    EXPECT_EQ(auto_lock_minutes_from(stored), minutes) << (stored ? std::string(*stored) : "(absent)");
  }
}

class DataFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"XDG_DATA_HOME", "HOME"}) {
      const char* v = std::getenv(name);
      saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(DataFolder, FollowsXdgDataHomeElseTheHomeFolder) {
  setenv("HOME", "/home/someone", 1);
  setenv("XDG_DATA_HOME", "/tmp/xdg", 1);
  EXPECT_EQ(*data_folder(), std::filesystem::path("/tmp/xdg/com.pelto.app"));
  setenv("XDG_DATA_HOME", "relative/dir", 1);  // not absolute: ignored
  EXPECT_EQ(*data_folder(), std::filesystem::path("/home/someone/.local/share/com.pelto.app"));
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(*data_folder(), std::filesystem::path("/home/someone/.local/share/com.pelto.app"));
}

TEST_F(DataFolder, SetupOpensTheDatabaseAndFillsTheState) {
  auto dir = std::filesystem::temp_directory_path() / ("pelto-setup-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  setenv("XDG_DATA_HOME", dir.c_str(), 1);
  AppState state;
  ASSERT_TRUE(setup_app_state(state).ok());
  EXPECT_EQ(*state.app_data_dir(), dir / "com.pelto.app");
  EXPECT_TRUE(state.pool_from_state().ok());
  EXPECT_TRUE(state.vault_from_state().ok());
  EXPECT_TRUE(std::filesystem::exists(dir / "com.pelto.app" / "pelto.db"));

  // A data folder that cannot be created fails the set-up with the database's text.
  std::filesystem::create_directories(dir / "blocked");
  std::ofstream(dir / "blocked" / "com.pelto.app") << "a file, not a folder";
  setenv("XDG_DATA_HOME", (dir / "blocked").c_str(), 1);
  AppState broken;
  Status s = setup_app_state(broken);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(setup_failure_text("io error: x"), "Failed to setup app: error encountered during setup hook: io error: x");
  EXPECT_FALSE(broken.pool_from_state().ok());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace pelto::shell
