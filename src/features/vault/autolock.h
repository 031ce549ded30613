// Auto-lock: the activity tracker behind the idle check, the check itself and the watchdog thread.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "util/result.h"

namespace pelto {

class AppState;

// The two clocks the tracker reads; tests put fake ones in.
struct ActivityClocks {
  std::function<std::chrono::system_clock::time_point()> wall = [] { return std::chrono::system_clock::now(); };
  std::function<std::chrono::steady_clock::time_point()> mono = [] { return std::chrono::steady_clock::now(); };
};

// When activity was last recorded, on both clocks, taken together.
struct LastActivity {
  std::chrono::system_clock::time_point wall;
  std::chrono::steady_clock::time_point mono;
};

// Whole seconds since `last`: the larger of the wall-clock part (0 when the wall clock now reads earlier)
// and the monotonic part, so moving the wall clock back never keeps the vault open.
uint64_t idle_seconds(const LastActivity& last, std::chrono::system_clock::time_point wall_now,
                      std::chrono::steady_clock::time_point mono_now);

inline constexpr uint32_t kDefaultAutoLockMinutes = 10;
inline constexpr std::array<uint32_t, 7> kAutoLockChoices = {0, 1, 5, 10, 15, 30, 60};
bool is_auto_lock_choice(uint32_t minutes);

// Minutes (0 = never) and the last activity, behind their own lock. Starts at 10 minutes, active now.
class ActivityTracker {
 public:
  ActivityTracker();
  explicit ActivityTracker(ActivityClocks clocks);

  // Replaces the clocks and records activity on them now.
  void set_clocks(ActivityClocks clocks);
  // Last activity = now, on both clocks.
  void touch_activity();
  // The same, when the vault is set up or unlocked.
  void reset_activity() { touch_activity(); }
  void set_auto_lock_minutes(uint32_t minutes);
  uint32_t minutes() const;

  struct Reading {
    uint32_t minutes;
    uint64_t idle_seconds;
  };
  // Minutes and idle seconds, read together.
  Reading read() const;

 private:
  mutable std::mutex mu_;
  ActivityClocks clocks_;
  uint32_t minutes_ = kDefaultAutoLockMinutes;
  LastActivity last_;
};

// One idle check: locks the vault (and sends "vault-locked" with "idle") when it is unlocked and idle for
// at least the limit. Answers whether it locked; "vault not initialized" or the locking error otherwise.
Result<bool> auto_lock_tick(AppState& state);

// Starts the "pelto-autolock" thread, which runs auto_lock_tick every 5 seconds for the life of the
// process. `state` must live as long. Call once, from the setup hook.
void start_autolock_watchdog(AppState& state);

}  // namespace pelto
