/*
 * Tests for the command dispatcher: its table, name lookup, and how each run mode delivers its
 * single answer. dispatch_command returns whether the name is a known command and reports the
 * outcome through a callback, which the tests count, time and tie to a thread.
 */
#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "commands/dispatcher.h"

namespace pelto {
namespace {

// The mode counts 13 + 62 + 13 + 1 add up to the 89 entries, so a new command must update both the
// total and its mode's count.
TEST(Dispatcher, TableHoldsEveryCommandOnceWithItsWayOfRunning) {
  const auto& table = command_table();
  EXPECT_EQ(table.size(), 89u);
  std::set<std::string_view> names;
  int modes[4] = {};
  for (const auto& spec : table) {
    EXPECT_TRUE(names.insert(spec.name).second) << spec.name;
    EXPECT_GE(spec.name.size(), 10u) << spec.name;
    EXPECT_LE(spec.name.size(), 29u) << spec.name;
    ++modes[static_cast<int>(spec.mode)];
  }
  EXPECT_EQ(modes[static_cast<int>(RunMode::Inline)], 13);
  EXPECT_EQ(modes[static_cast<int>(RunMode::Sync)], 62);
  EXPECT_EQ(modes[static_cast<int>(RunMode::Async)], 13);
  EXPECT_EQ(modes[static_cast<int>(RunMode::Thread)], 1);
}

// Lookup is exact and case-sensitive: near misses return false and never invoke the callback.
TEST(Dispatcher, NamesThatAreNotCommandsAreNotHandled) {
  AppState state;
  int answers = 0;
  for (const char* name : {"Get_preference", "GET_PREFERENCE", "get_preferenc", "get_preferences", "", "get-preference"})
    EXPECT_FALSE(dispatch_command(state, name, std::string_view("{}"), [&](Outcome) { ++answers; })) << name;
  EXPECT_EQ(answers, 0);
}

// A Sync command has answered by the time dispatch_command returns, so answers can be checked
// right away without waiting.
TEST(Dispatcher, SyncCommandAnswersOnceOnTheCallingThread) {
  AppState state;  // no database yet
  std::vector<std::string> answers;
  std::thread::id answered_on;
  bool handled = dispatch_command(state, "get_preference", std::string_view(R"({"key": "a"})"), [&](Outcome o) {
    answers.push_back(o.ok() ? o->dump() : o.error());
    answered_on = std::this_thread::get_id();
  });
  EXPECT_TRUE(handled);
  EXPECT_EQ(answers, std::vector<std::string>{"database not initialized"});
  EXPECT_EQ(answered_on, std::this_thread::get_id());

  // Arguments that do not parse are that command's answer too.
  answers.clear();
  // Unparseable arguments still count as handled. The error carries a prefix naming the command,
  // checked with rfind at position 0.
  EXPECT_TRUE(dispatch_command(state, "get_preference", std::string_view("{"), [&](Outcome o) {
    answers.push_back(o.ok() ? "ok" : o.error());
  }));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].rfind("invalid args for command `get_preference`: ", 0), 0u) << answers[0];
}

// The callback runs on a runtime thread. The promise is set only on the first answer, since
// set_value a second time would throw. The short sleep lets any duplicate answer arrive before the
// count is checked.
TEST(Dispatcher, AsyncCommandAnswersOnceFromTheRuntime) {
  AppState state;
  std::atomic<int> answers{0};
  std::promise<std::pair<std::thread::id, bool>> answered;
  auto future = answered.get_future();
  // Whatever the command's state of building, an empty argument object without a database is a failure.
  bool handled = dispatch_command(state, "test_node_connection", Json::object(), [&](Outcome o) {
    if (++answers == 1) answered.set_value({std::this_thread::get_id(), o.ok()});
  });
  EXPECT_TRUE(handled);
  ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  auto [thread, ok] = future.get();
  EXPECT_NE(thread, std::this_thread::get_id());
  EXPECT_FALSE(ok);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(answers.load(), 1);
}

// response_from_result writes compact JSON and passes errors through unchanged. A string that is
// not valid UTF-8 makes the serialization itself fail.
TEST(Dispatcher, ResponseTextOfAnAnswer) {
  EXPECT_EQ(*response_from_result(Outcome(Json(nullptr))), "null");
  EXPECT_EQ(*response_from_result(Outcome(Json::array({Json::array({"k", "v"})}))), R"([["k","v"]])");
  EXPECT_EQ(response_from_result(Outcome(fail("unknown link"))).error(), "unknown link");
  auto bad = response_from_result(Outcome(Json(std::string("\xff"))));
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().find("invalid UTF-8"), std::string::npos) << bad.error();
}

}  // namespace
}  // namespace pelto
