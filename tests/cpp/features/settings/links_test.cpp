/*
 * Tests that the open_project_link command accepts exactly four link names and passes each page to
 * the host's open_link, and that spawn_detached returns without waiting for the program it starts.
 * Both tests read only what the host callback records, the files the spawned shell writes and the
 * returned text.
 */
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

// Names must match exactly: a capital, a hyphen, a trailing space or an empty name gives "unknown
// link", and the host is never called for them.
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
    // A success is compared as its JSON dump, "null"; a failure as its error text.
    EXPECT_EQ(outcome.ok() ? outcome->dump() : outcome.error(), c.answer) << c.which;
  }
  EXPECT_EQ(opened, (std::vector<std::string>{PELTO_LINK_SOURCE, PELTO_LINK_SUPPORT, PELTO_LINK_SECURITY,
                                               PELTO_LINK_HELP_IMPORT}));

  // A second state built on the changed host shows the host's failure text returned unchanged as
  // the command's error.
  host.open_link = [](const std::string&) -> Status { return fail("No such file or directory"); };
  AppState failing(host);
  EXPECT_EQ(call_command(failing, "open_project_link", {{"which", "source"}}).error(), "No such file or directory");
}

TEST(ProjectLinks, HandlerStartsWithoutBeingWaitedFor) {
  pelto::testing::TempDir tmp;
  // Two handlers that each write their name once the test lets them (or after half a minute): the caller
  // is back while both still wait, so it waited for neither.
  const auto go = tmp / "go";
  // Polls for the go file every 0.05 s, 600 times at most, so about 30 s, then writes its name to
  // its file.
  const char* handler =
      "i=0; while [ ! -e \"$3\" ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done; echo \"$1\" > \"$2\"";
  for (const char* name : {"one", "two"}) {
    auto spawned = spawn_detached("sh", {"-c", handler, "sh", name, (tmp / name).string(), go.string()});
    ASSERT_TRUE(spawned.ok()) << spawned.error();
  }
  // Neither file exists yet, although both spawns have returned, so neither spawn waited for its
  // handler.
  EXPECT_FALSE(std::filesystem::exists(tmp / "one") || std::filesystem::exists(tmp / "two"));
  pelto::testing::write_all(go, "");
  auto written = [&](const char* name) {
    return std::filesystem::exists(tmp / name) && pelto::testing::read_all(tmp / name) == std::string(name) + "\n";
  };
  // Waits up to 1200 × 50 ms, one minute, for both names.
  for (int i = 0; i < 1200 && !(written("one") && written("two")); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(written("one"));
  EXPECT_TRUE(written("two"));

  EXPECT_EQ(spawn_detached("pelto-no-such-program", {}).error(), "No such file or directory");
}

}  // namespace
}  // namespace pelto
