#include <build_config.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "dispatch/dispatcher.h"
#include "shell/links_linux.h"
#include "support/temp_dir.h"

namespace pelto {
namespace {

using namespace std::chrono_literals;

TEST(ProjectLinks, OnlyTheFourPagesOpen) {
  std::vector<std::string> opened;
  HostServices host;
  host.open_link = [&](const std::string& url) -> Status {
    opened.push_back(url);
    return {};
  };
  AppState state(host);
  struct Case {
    const char* which;
    std::string answer;
  };
  const Case cases[] = {
      {"source", "null"},        {"support", "null"},         {"security", "null"},
      {"help_import", "null"},   {"Source", "unknown link"},  {"help-import", "unknown link"},
      {"source ", "unknown link"}, {"", "unknown link"},
  };
  for (const auto& c : cases) {
    auto outcome = call_command(state, "open_project_link", {{"which", c.which}});
    EXPECT_EQ(outcome.ok() ? outcome->dump() : outcome.error(), c.answer) << c.which;
  }
  EXPECT_EQ(opened, (std::vector<std::string>{PELTO_LINK_SOURCE, PELTO_LINK_SUPPORT, PELTO_LINK_SECURITY,
                                               PELTO_LINK_HELP_IMPORT}));

  host.open_link = [](const std::string&) -> Status { return fail("No such file or directory"); };
  AppState failing(host);
  EXPECT_EQ(call_command(failing, "open_project_link", {{"which", "source"}}).error(), "No such file or directory");
}

TEST(ProjectLinks, HandlerStartsWithoutBeingWaitedFor) {
  pelto::testing::TempDir tmp;
  // Two slow handlers: both start at once and neither holds up the caller.
  auto started = std::chrono::steady_clock::now();
  for (const char* name : {"one", "two"}) {
    auto spawned = spawn_detached("sh", {"-c", "sleep 0.5; echo \"$1\" > \"$2\"", "sh", name, (tmp / name).string()});
    ASSERT_TRUE(spawned.ok()) << spawned.error();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, 400ms);
  for (int i = 0; i < 100 && !(std::filesystem::exists(tmp / "one") && std::filesystem::exists(tmp / "two")); ++i)
    std::this_thread::sleep_for(50ms);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(pelto::testing::read_all(tmp / "one"), "one\n");
  EXPECT_EQ(pelto::testing::read_all(tmp / "two"), "two\n");

  EXPECT_EQ(spawn_detached("pelto-no-such-program", {}).error(), "No such file or directory");
}

}  // namespace
}  // namespace pelto
