#include "features/vault/autolock.h"

#include <algorithm>
#include <thread>

#include "dispatch/dispatcher.h"
#include "features/vault/lock.h"
#include "db/meta.h"
#include "crypto/vault.h"
#include "runtime/runtime.h"
#include "state.h"
#include "features/vault/handlers.h"

namespace pelto {

uint64_t idle_seconds(const LastActivity& last, std::chrono::system_clock::time_point wall_now,
                      std::chrono::steady_clock::time_point mono_now) {
  using std::chrono::duration_cast;
  using std::chrono::seconds;
  uint64_t wall = wall_now > last.wall ? static_cast<uint64_t>(duration_cast<seconds>(wall_now - last.wall).count()) : 0;
  uint64_t mono = mono_now > last.mono ? static_cast<uint64_t>(duration_cast<seconds>(mono_now - last.mono).count()) : 0;
  return std::max(wall, mono);
}

bool is_auto_lock_choice(uint32_t minutes) {
  return std::find(kAutoLockChoices.begin(), kAutoLockChoices.end(), minutes) != kAutoLockChoices.end();
}

ActivityTracker::ActivityTracker() : ActivityTracker(ActivityClocks{}) {}

ActivityTracker::ActivityTracker(ActivityClocks clocks) : clocks_(std::move(clocks)) {
  last_ = {clocks_.wall(), clocks_.mono()};
}

void ActivityTracker::set_clocks(ActivityClocks clocks) {
  std::lock_guard<std::mutex> guard(mu_);
  clocks_ = std::move(clocks);
  last_ = {clocks_.wall(), clocks_.mono()};
}

void ActivityTracker::touch_activity() {
  std::lock_guard<std::mutex> guard(mu_);
  last_ = {clocks_.wall(), clocks_.mono()};
}

void ActivityTracker::set_auto_lock_minutes(uint32_t minutes) {
  std::lock_guard<std::mutex> guard(mu_);
  minutes_ = minutes;
}

uint32_t ActivityTracker::minutes() const {
  std::lock_guard<std::mutex> guard(mu_);
  return minutes_;
}

ActivityTracker::Reading ActivityTracker::read() const {
  std::lock_guard<std::mutex> guard(mu_);
  return {minutes_, idle_seconds(last_, clocks_.wall(), clocks_.mono())};
}

Result<bool> auto_lock_tick(AppState& state) {
  auto vault = PELTO_TRY(state.vault_from_state());
  if (!vault->is_unlocked()) return false;
  auto reading = state.auto_lock_tracker()->read();
  if (reading.minutes == 0 || reading.idle_seconds < uint64_t{reading.minutes} * 60) return false;
  auto locked = lock_vault(state);
  // The key is out whatever lock_vault reports afterwards, so the page is told in every case.
  try {
    state.host().emit("vault-locked", Json("idle"));
  } catch (...) {
  }
  if (!locked) return locked.take_error();
  return true;
}

void start_autolock_watchdog(AppState& state) {
  spawn_thread("pelto-autolock", [&state] {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::seconds(5));
      (void)auto_lock_tick(state);
    }
  });
}

namespace {

Json auto_lock_settings(uint32_t minutes) {
  Json out = Json::object();
  out["minutes"] = minutes;
  out["default_minutes"] = kDefaultAutoLockMinutes;
  out["choices"] = Json::array();
  for (uint32_t m : kAutoLockChoices) out["choices"].push_back(m);
  return out;
}

}  // namespace

Outcome vault_touch(AppState& state, Args&) {
  bool locked = PELTO_TRY(auto_lock_tick(state));
  if (!locked) state.auto_lock_tracker()->touch_activity();
  return Json(nullptr);
}

Outcome vault_app_hidden(AppState& state, Args& args) {
  bool hidden = PELTO_TRY(args.boolean("hidden"));
  if (hidden) return Json(nullptr);
  PELTO_CHECK(auto_lock_tick(state));
  state.auto_lock_tracker()->touch_activity();
  return Json(nullptr);
}

Outcome get_auto_lock(AppState& state, Args&) { return auto_lock_settings(state.auto_lock_tracker()->minutes()); }

Outcome set_auto_lock(AppState& state, Args& args) {
  uint32_t minutes = PELTO_TRY(args.u32("minutes"));
  if (!is_auto_lock_choice(minutes)) return fail("choose one of [0, 1, 5, 10, 15, 30, 60] minutes");
  auto conn = PELTO_TRY(state.connection_from_state());
  PELTO_CHECK(db::write_preference(*conn, "auto_lock_minutes", std::to_string(minutes)));
  auto tracker = state.auto_lock_tracker();
  tracker->set_auto_lock_minutes(minutes);
  tracker->touch_activity();
  return auto_lock_settings(minutes);
}

}  // namespace pelto
