/*
 * These tests check the command dispatcher against a fixed list of the protocol's 89 command
 * names, each with its run mode. The feature tables and the not-built list together must name each
 * command exactly once, with the same mode, and every table entry must carry a handler. Further
 * tests check four things: near-miss names are refused without calling back, a Sync command
 * answers once on the calling thread, an Async command answers once from another thread, and
 * response_from_result turns an outcome into text or an error.
 */
#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "dispatch/dispatcher.h"
#include "dispatch/features.h"

namespace pelto {
namespace {

// The command protocol: every name with how it runs, in protocol order.
const std::vector<CommandEntry> kProtocol = {
    {"get_all_preferences", RunMode::Sync},
    {"get_preference", RunMode::Sync},
    {"set_preference", RunMode::Sync},
    {"open_project_link", RunMode::Sync},
    {"vault_status", RunMode::Sync},
    {"vault_init", RunMode::Sync},
    {"vault_unlock", RunMode::Sync},
    {"vault_lock", RunMode::Sync},
    {"vault_try_keychain_unlock", RunMode::Sync},
    {"set_keychain_helper", RunMode::Sync},
    {"get_auto_lock", RunMode::Sync},
    {"set_auto_lock", RunMode::Sync},
    {"vault_touch", RunMode::Sync},
    {"vault_app_hidden", RunMode::Sync},
    {"export_encrypted_backup", RunMode::Async},
    {"pick_backup_to_restore", RunMode::Async},
    {"restore_encrypted_backup", RunMode::Sync},
    {"run_local_backup", RunMode::Sync},
    {"list_backups", RunMode::Sync},
    {"erase_all_data", RunMode::Sync},
    {"list_wallets", RunMode::Inline},
    {"archive_wallet", RunMode::Inline},
    {"update_wallet", RunMode::Inline},
    {"add_wallet", RunMode::Inline},
    {"detect_source_type", RunMode::Inline},
    {"add_multisig_wallet", RunMode::Sync},
    {"get_multisig_config", RunMode::Sync},
    {"list_wallet_balances", RunMode::Sync},
    {"portfolio_summary", RunMode::Sync},
    {"snapshot_wallets", RunMode::Sync},
    {"new_receive_address", RunMode::Sync},
    {"receive_overview", RunMode::Sync},
    {"set_receive_checked", RunMode::Sync},
    {"update_receive_address", RunMode::Sync},
    {"payment_qr", RunMode::Sync},
    {"acknowledge_public_electrum", RunMode::Inline},
    {"sync_wallet", RunMode::Async},
    {"add_node_config", RunMode::Inline},
    {"update_node_config", RunMode::Inline},
    {"archive_node_config", RunMode::Sync},
    {"list_node_configs", RunMode::Sync},
    {"set_primary_node", RunMode::Sync},
    {"get_node_status", RunMode::Async},
    {"test_node_connection", RunMode::Async},
    {"get_explorer_settings", RunMode::Sync},
    {"save_explorer_settings", RunMode::Sync},
    {"explorer_lookup_address", RunMode::Async},
    {"get_explorer_height", RunMode::Async},
    {"get_fee_estimates", RunMode::Async},
    {"list_utxos", RunMode::Sync},
    {"freeze_utxo", RunMode::Sync},
    {"label_utxo", RunMode::Sync},
    {"set_utxo_basis", RunMode::Sync},
    {"utxo_distribution", RunMode::Sync},
    {"get_tax_readiness", RunMode::Sync},
    {"plan_consolidation", RunMode::Sync},
    {"plan_spend", RunMode::Sync},
    {"get_security_score", RunMode::Sync},
    {"get_privacy_score", RunMode::Sync},
    {"get_privacy_dashboard", RunMode::Sync},
    {"get_health_score", RunMode::Async},
    {"get_health_history", RunMode::Sync},
    {"record_health_snapshot", RunMode::Async},
    {"run_daily_health_snapshot", RunMode::Thread},
    {"update_security_config", RunMode::Sync},
    {"list_alerts", RunMode::Sync},
    {"mark_alerts_read", RunMode::Sync},
    {"list_balance_alerts", RunMode::Sync},
    {"set_balance_alert", RunMode::Sync},
    {"list_address_lists", RunMode::Sync},
    {"create_address_list", RunMode::Sync},
    {"update_address_list", RunMode::Sync},
    {"delete_address_list", RunMode::Sync},
    {"add_saved_addresses", RunMode::Sync},
    {"give_out_next_address", RunMode::Sync},
    {"set_saved_checked", RunMode::Sync},
    {"update_saved_address", RunMode::Sync},
    {"delete_saved_address", RunMode::Sync},
    {"check_address_lists", RunMode::Async},
    {"get_inheritance_config", RunMode::Sync},
    {"get_inheritance_instructions", RunMode::Inline},
    {"save_inheritance_instructions", RunMode::Inline},
    {"add_recovery_contact", RunMode::Inline},
    {"mark_recovery_tested", RunMode::Inline},
    {"get_inheritance_packet", RunMode::Inline},
    {"export_inheritance_packet", RunMode::Async},
    {"import_inheritance_packet", RunMode::Async},
    {"get_review_reminder", RunMode::Sync},
    {"save_review_reminder", RunMode::Sync},
};

TEST(Dispatcher, FeatureTablesAndTheNotBuiltListAreExactlyTheProtocol) {
  std::map<std::string_view, RunMode> expected;
  // emplace returns false for a key already present, so a name listed twice in kProtocol stops the
  // test here. The size check then holds the list to 89 distinct names.
  for (const auto& entry : kProtocol) ASSERT_TRUE(expected.emplace(entry.name, entry.mode).second) << entry.name;
  ASSERT_EQ(expected.size(), 89u);

  // Every entry of every table and of the list, counted once: a misspelt or doubled name fails here.
  std::map<std::string_view, int> seen;
  // An ASSERT inside the lambda returns only from the lambda, so the loops continue after an
  // unknown name. The name is counted first, so it still shows up in seen.
  auto check = [&](std::string_view name, RunMode mode) {
    ++seen[name];
    auto it = expected.find(name);
    ASSERT_NE(it, expected.end()) << name << " is not a command of the protocol";
    // Modes are compared as integers, so a mismatch prints two numbers.
    EXPECT_EQ(static_cast<int>(it->second), static_cast<int>(mode)) << name;
  };
  for (const auto& table : feature_tables())
    for (const auto& command : table) {
      check(command.name, command.mode);
      // An entry whose handler is empty would be listed but have nothing to run.
      EXPECT_TRUE(static_cast<bool>(command.handler)) << command.name;
    }
  for (const auto& entry : commands_not_built()) check(entry.name, entry.mode);
  // A count of 0 means the name is in no table and not on the list. A count of 2 means it is in a
  // table and also on the not-built list, or in two tables.
  for (const auto& entry : kProtocol) EXPECT_EQ(seen[entry.name], 1) << entry.name;
  // The combined command table must hold the same 89 entries.
  EXPECT_EQ(command_table().size(), 89u);
}

// Every command of the protocol has its feature: none answers "… is not built yet" any more.
TEST(Dispatcher, EveryCommandIsBuilt) {
  std::string unbuilt;
  // Joining the names into one string makes a failure print every unbuilt command at once.
  for (const auto& entry : commands_not_built()) unbuilt += std::string(entry.name) + " ";
  EXPECT_EQ(unbuilt, "");
}

TEST(Dispatcher, NamesThatAreNotCommandsAreNotHandled) {
  AppState state;
  int answers = 0;
  // Each name differs from a real command by case, one letter, emptiness or a hyphen, so the
  // lookup is an exact match.
  for (const char* name : {"Get_preference", "GET_PREFERENCE", "get_preferenc", "get_preferences", "", "get-preference"})
    EXPECT_FALSE(dispatch_command(state, name, std::string_view("{}"), [&](Outcome) { ++answers; })) << name;
  // A refused name must also never reach the callback.
  EXPECT_EQ(answers, 0);
}

TEST(Dispatcher, SyncCommandAnswersOnceOnTheCallingThread) {
  // A default AppState has no database, so get_preference fails with the known kNoDatabaseText,
  // and no storage needs setting up.
  AppState state;  // no database yet
  std::vector<std::string> answers;
  std::thread::id answered_on;
  bool handled = dispatch_command(state, "get_preference", std::string_view(R"({"key": "a"})"), [&](Outcome o) {
    answers.push_back(o.ok() ? o->dump() : o.error());
    answered_on = std::this_thread::get_id();
  });
  EXPECT_TRUE(handled);
  EXPECT_EQ(answers, std::vector<std::string>{kNoDatabaseText});
  // A Sync command has already answered by the time dispatch_command returns, on the caller's own
  // thread.
  EXPECT_EQ(answered_on, std::this_thread::get_id());

  // Arguments that do not parse are that command's answer too.
  answers.clear();
  // "{" does not parse, yet the command still counts as handled, and the parse failure comes back
  // through the callback.
  EXPECT_TRUE(dispatch_command(state, "get_preference", std::string_view("{"), [&](Outcome o) {
    answers.push_back(o.ok() ? "ok" : o.error());
  }));
  ASSERT_EQ(answers.size(), 1u);
  // rfind starting at position 0 matches only a prefix, so this checks that the message begins
  // with the command's name.
  EXPECT_EQ(answers[0].rfind("invalid args for command `get_preference`: ", 0), 0u) << answers[0];
}

TEST(Dispatcher, AsyncCommandAnswersOnceFromTheRuntime) {
  AppState state;
  std::atomic<int> answers{0};
  std::promise<std::pair<std::thread::id, bool>> answered;
  auto future = answered.get_future();
  // Whatever the command's state of building, an empty argument object without a database is a failure.
  bool handled = dispatch_command(state, "test_node_connection", Json::object(), [&](Outcome o) {
    // Only the first answer fulfils the promise, because a second set_value would throw. The
    // counter still records any later answer.
    if (++answers == 1) answered.set_value({std::this_thread::get_id(), o.ok()});
  });
  EXPECT_TRUE(handled);
  // Bounding the wait at ten seconds keeps a missing answer from hanging the test.
  ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  auto [thread, ok] = future.get();
  // An Async answer arrives on a runtime thread, not on the caller's.
  EXPECT_NE(thread, std::this_thread::get_id());
  EXPECT_FALSE(ok);
  // The pause gives a stray second answer time to land before the count is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(answers.load(), 1);
}

TEST(Dispatcher, ResponseTextOfAnAnswer) {
  // A null JSON value becomes the text "null", and a nested array is written compactly with no
  // spaces.
  EXPECT_EQ(*response_from_result(Outcome(Json(nullptr))), "null");
  EXPECT_EQ(*response_from_result(Outcome(Json::array({Json::array({"k", "v"})}))), R"([["k","v"]])");
  EXPECT_EQ(response_from_result(Outcome(fail("unknown link"))).error(), "unknown link");
  // The byte 0xff cannot occur in UTF-8, so serialising fails, and the failure comes back as an
  // error outcome.
  auto bad = response_from_result(Outcome(Json(std::string("\xff"))));
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().find("invalid UTF-8"), std::string::npos) << bad.error();
}

}  // namespace
}  // namespace pelto
