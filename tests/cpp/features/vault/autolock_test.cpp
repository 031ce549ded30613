/*
 * These tests cover the vault's idle auto-lock. idle_seconds takes the larger of the wall-clock
 * and monotonic time elapsed since the last activity. The AutoLock fixture unlocks a vault with a
 * chosen limit, moves the fixture clocks, and calls auto_lock_tick to check when the vault locks
 * and when the "vault-locked"/"idle" event is sent. It also checks that touches and the page being
 * shown again renew the timer, and that set_auto_lock accepts only the listed choices and stores
 * them as a preference.
 */
#include <chrono>

#include "vault_fixture.h"

namespace pelto {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;
using testing::VaultFixture;
constexpr const char* kPass = "correct horse battery staple";

TEST(IdleSeconds, LargerOfWallAndMonotonic) {
  // The wall and steady baselines are unrelated points, so each case moves the two clocks
  // independently from them.
  LastActivity last{std::chrono::system_clock::time_point(hours(1000)), std::chrono::steady_clock::time_point(hours(5))};
  struct Case {
    const char* name;
    std::chrono::seconds wall_moved, mono_moved;
    uint64_t idle;
  };
  const std::vector<Case> cases = {
      {"both clocks agree", seconds(90), seconds(90), 90},
      {"wall clock moved back an hour", seconds(-3600 + 30), seconds(30), 30},
      {"wall clock moved forward", seconds(7200), seconds(10), 7200},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(idle_seconds(last, last.wall + c.wall_moved, last.mono + c.mono_moved), c.idle) << c.name;
  }
  // Wall 59.999 s against monotonic 0.001 s gives 59, so a partial second is dropped rather than
  // rounded up.
  EXPECT_EQ(idle_seconds(last, last.wall + std::chrono::milliseconds(59999), last.mono + std::chrono::milliseconds(1)), 59u);
}

class AutoLock : public VaultFixture {
 protected:
  void unlock_with(uint32_t limit) {
    ok("vault_init", pass(kPass));
    ok("set_auto_lock", Json{{"minutes", limit}});
  }
  // True only when the tick succeeded and reported that it locked the vault; an error fails the
  // test and counts as false.
  bool tick() {
    auto r = auto_lock_tick(*state_);
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() && *r;
  }
  size_t idle_events() {
    size_t n = 0;
    // Only locks with payload "idle" count, so a lock by command leaves this at zero.
    for (const auto& e : events()) n += (e.name == "vault-locked" && e.payload == "idle");
    return n;
  }
};

TEST_F(AutoLock, LocksAtTheLimitAndTellsThePage) {
  unlock_with(1);
  clocks_->advance(seconds(59));
  EXPECT_FALSE(tick());
  EXPECT_TRUE(unlocked());
  clocks_->advance(seconds(1));
  EXPECT_TRUE(tick());
  EXPECT_FALSE(unlocked());
  EXPECT_EQ(idle_events(), 1u);
  EXPECT_FALSE(tick());  // already locked: nothing more to say
  EXPECT_EQ(idle_events(), 1u);
}

TEST_F(AutoLock, WallClockMovedBackDoesNotKeepItOpen) {
  unlock_with(5);
  // Idle is the larger of -56 and +4 minutes, which is 4, still under the 5-minute limit.
  clocks_->wall -= hours(1);
  clocks_->mono += minutes(4);
  EXPECT_FALSE(tick());
  clocks_->mono += minutes(1);
  EXPECT_TRUE(tick());
}

TEST_F(AutoLock, WallClockMovedForwardLocks) {
  unlock_with(10);
  clocks_->wall += minutes(10);
  EXPECT_TRUE(tick());
  EXPECT_FALSE(unlocked());
}

TEST_F(AutoLock, ZeroMeansNever) {
  unlock_with(0);
  // A limit of 0 never locks, even after a year.
  clocks_->advance(hours(24 * 365));
  EXPECT_FALSE(tick());
  EXPECT_TRUE(unlocked());
}

TEST_F(AutoLock, TouchRenewsButNotAfterTheLimit) {
  unlock_with(1);
  clocks_->advance(seconds(50));
  EXPECT_EQ(ok("vault_touch"), Json(nullptr));
  clocks_->advance(seconds(50));
  EXPECT_FALSE(tick());  // 50 s since the touch
  clocks_->advance(seconds(10));
  // This is 60 s since the last touch, which reaches the 1-minute limit.
  ok("vault_touch");  // reported after the limit: locks instead of renewing
  EXPECT_FALSE(unlocked());
  EXPECT_EQ(idle_events(), 1u);
  ok("vault_touch");  // while locked: nothing happens
  EXPECT_FALSE(unlocked());
  EXPECT_EQ(idle_events(), 1u);
}

TEST_F(AutoLock, PageShownAgainChecksThenRenews) {
  unlock_with(1);
  clocks_->advance(seconds(120));
  ok("vault_app_hidden", Json{{"hidden", true}});
  EXPECT_TRUE(unlocked());  // hiding changes nothing
  // Shown again 120 s in, past the limit, so the vault locks instead of renewing.
  ok("vault_app_hidden", Json{{"hidden", false}});
  EXPECT_FALSE(unlocked());
  EXPECT_EQ(idle_events(), 1u);

  ok("vault_unlock", pass(kPass));
  clocks_->advance(seconds(30));
  // Shown again 30 s after unlocking, within the limit, so the idle timer restarts.
  ok("vault_app_hidden", Json{{"hidden", false}});
  clocks_->advance(seconds(45));
  EXPECT_FALSE(tick());  // renewed 45 s ago
}

TEST_F(AutoLock, LockByCommandSendsNoEvent) {
  unlock_with(1);
  ok("vault_lock");
  EXPECT_EQ(idle_events(), 0u);
}

TEST_F(AutoLock, Settings) {
  Json current = ok("get_auto_lock");
  EXPECT_EQ(current.dump(), R"({"minutes":10,"default_minutes":10,"choices":[0,1,5,10,15,30,60]})");
  // The rejected value leaves the stored limit at its default of 10.
  EXPECT_EQ(error_of("set_auto_lock", Json{{"minutes", 2}}), "choose one of [0, 1, 5, 10, 15, 30, 60] minutes");
  EXPECT_EQ(ok("get_auto_lock")["minutes"], 10);
  EXPECT_EQ(ok("set_auto_lock", Json{{"minutes", 15}}).dump(),
            R"({"minutes":15,"default_minutes":10,"choices":[0,1,5,10,15,30,60]})");
  auto conn = state_->connection_from_state();
  EXPECT_EQ(*db::read_preference(**conn, "auto_lock_minutes"), "15");
  EXPECT_EQ(ok("get_auto_lock")["minutes"], 15);
}

TEST_F(AutoLock, NewLimitCountsFromNow) {
  unlock_with(5);
  clocks_->advance(minutes(4));
  // At 4 minutes into a 5-minute limit, the new 1-minute limit starts a fresh 60 s count instead
  // of locking at once.
  ok("set_auto_lock", Json{{"minutes", 1}});
  clocks_->advance(seconds(59));
  EXPECT_FALSE(tick());
  clocks_->advance(seconds(1));
  EXPECT_TRUE(tick());
}

}  // namespace
}  // namespace pelto
