// A real database in a temporary folder behind an AppState, with the wallet commands called through the
// dispatcher.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "dispatch/dispatcher.h"
#include "db/pool.h"
#include "state.h"
#include "support/temp_dir.h"

namespace pelto::testing {

class WalletDb : public ::testing::Test {
 protected:
  void SetUp() override {
    auto pool = db::open_database(dir_.path());
    ASSERT_TRUE(pool.ok()) << pool.error();
    state_.put_pool(*pool);
  }
  void TearDown() override { state_.take_pool(); }

  Outcome call(std::string_view name, Json args = Json::object()) { return call_command(state_, name, args); }
  // The answer of a command that must succeed.
  Json ok(std::string_view name, Json args = Json::object()) {
    auto r = call(name, std::move(args));
    EXPECT_TRUE(r.ok()) << name << ": " << r.error();
    return r.ok() ? *r : Json();
  }
  // The message of a command that must fail.
  std::string err(std::string_view name, Json args = Json::object()) {
    auto r = call(name, std::move(args));
    EXPECT_FALSE(r.ok()) << name << " answered " << (r.ok() ? r->dump() : "");
    return r.ok() ? std::string() : r.error();
  }
  void exec(const std::string& sql) {
    auto conn = state_.connection_from_state();
    ASSERT_TRUE(conn.ok()) << conn.error();
    auto s = (*conn)->exec(sql);
    ASSERT_TRUE(s.ok()) << s.error();
  }
  int64_t count(const std::string& table) {
    auto conn = state_.connection_from_state();
    auto stmt = (*conn)->prepare("SELECT COUNT(*) FROM " + table);
    EXPECT_TRUE(stmt.ok());
    auto row = stmt->step();
    EXPECT_TRUE(row.ok() && *row);
    return stmt->column_int(0);
  }

  TempDir dir_;
  AppState state_;
};

}  // namespace pelto::testing
