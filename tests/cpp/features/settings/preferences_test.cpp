/*
 * Tests the preference commands and the internal meta store against a real database opened in a
 * temporary directory. SetUp must put the pool into the state before any command runs; call turns
 * each outcome into a single comparable string, and updated_at reads the stored timestamp straight
 * from the preferences table.
 */
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "dispatch/dispatcher.h"
#include "db/meta.h"
#include "support/temp_dir.h"

namespace pelto {
namespace {

class Preferences : public ::testing::Test {
 protected:
  void SetUp() override {
    auto pool = db::open_database(tmp_.path());
    ASSERT_TRUE(pool.ok()) << pool.error();
    state_.put_pool(*pool);
  }
  std::string call(std::string_view name, Json args = Json::object()) {
    auto outcome = call_command(state_, name, std::move(args));
    // Errors get an "error: " prefix so a failure can never equal a JSON answer.
    return outcome.ok() ? outcome->dump() : "error: " + outcome.error();
  }
  std::string updated_at(const std::string& key) {
    auto conn = state_.connection_from_state();
    auto stmt = (*conn)->prepare("SELECT updated_at FROM preferences WHERE key = ?1");
    stmt->bind(1, key);
    // Expects the key's row to exist; a missing row fails here.
    EXPECT_TRUE(*stmt->step());
    return stmt->column_text(0);
  }

  pelto::testing::TempDir tmp_;
  AppState state_;
};

TEST_F(Preferences, RoundTrip) {
  // With nothing stored, the list is an empty array and a single key reads as null.
  EXPECT_EQ(call("get_all_preferences"), "[]");
  EXPECT_EQ(call("get_preference", {{"key", "display_unit"}}), "null");
  EXPECT_EQ(call("set_preference", {{"key", "display_unit"}, {"value", "sats"}}), "null");
  EXPECT_EQ(call("get_preference", {{"key", "display_unit"}}), "\"sats\"");

  // Empty values stay empty texts; any key name is kept as given.
  EXPECT_EQ(call("set_preference", {{"key", " no one reads this "}, {"value", ""}}), "null");
  EXPECT_EQ(call("get_preference", {{"key", " no one reads this "}}), "\"\"");

  std::string first = updated_at("display_unit");
  // The 5 ms pause lets the second write's timestamp compare greater as text than the first.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(call("set_preference", {{"key", "display_unit"}, {"value", "btc"}}), "null");
  EXPECT_GT(updated_at("display_unit"), first);
  // display_unit, written first, is still listed first after its later update.
  EXPECT_EQ(call("get_all_preferences"), R"([["display_unit","btc"],[" no one reads this ",""]])");
}

TEST_F(Preferences, ArgumentErrorsAndDatabaseFailures) {
  EXPECT_EQ(call("get_preference"),
            "error: invalid args `key` for command `get_preference`: command get_preference missing required key key");
  EXPECT_EQ(call("set_preference", {{"key", "a"}}),
            "error: invalid args `value` for command `set_preference`: command set_preference missing required key value");

  {
    auto conn = state_.connection_from_state();
    // With the table dropped, get and set report a "sqlite error:" prefix, while
    // get_all_preferences reports the bare message.
    ASSERT_TRUE((*conn)->exec("DROP TABLE preferences").ok());
  }
  EXPECT_EQ(call("get_preference", {{"key", "a"}}), "error: sqlite error: no such table: preferences");
  EXPECT_EQ(call("set_preference", {{"key", "a"}, {"value", "b"}}), "error: sqlite error: no such table: preferences");
  EXPECT_EQ(call("get_all_preferences"), "error: no such table: preferences");

  // Taking the pool out leaves no database, so commands answer kNoDatabaseText.
  state_.take_pool();
  EXPECT_EQ(call("get_all_preferences"), std::string("error: ") + kNoDatabaseText);
}

TEST_F(Preferences, InternalSettings) {
  auto conn = state_.connection_from_state();
  ASSERT_TRUE(conn.ok());
  EXPECT_FALSE(db::get_db_meta(**conn, "kdf_params")->has_value());
  // A second set on the same key replaces the value rather than failing.
  ASSERT_TRUE(db::set_db_meta(**conn, "kdf_params", "{}").ok());
  ASSERT_TRUE(db::set_db_meta(**conn, "kdf_params", "{\"a\":1}").ok());
  EXPECT_EQ(**db::get_db_meta(**conn, "kdf_params"), "{\"a\":1}");
  ASSERT_TRUE(db::delete_db_meta(**conn, "kdf_params").ok());
  // Deleting an already deleted key still succeeds.
  ASSERT_TRUE(db::delete_db_meta(**conn, "kdf_params").ok());
  EXPECT_FALSE(db::get_db_meta(**conn, "kdf_params")->has_value());
}

}  // namespace
}  // namespace pelto
