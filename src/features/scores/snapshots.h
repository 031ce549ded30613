// Health snapshots: saved computations of the health score for the trend chart, and the once-a-day
// snapshot taken after an unlock when the user has switched it on. This feature is the only writer of
// `health_score_snapshots`.
#pragma once

#include <cstdint>
#include <string>

#include "db/sqlite.h"
#include "state.h"
#include "util/json.h"
#include "util/result.h"

namespace pelto::scores {

// Computes the health score and stores it; answers the new row's id. Details that hold key material are
// replaced by a removal notice.
Result<std::string> save_health_snapshot(const AppState& state);

// The newest `limit` snapshots, newest first (a negative limit answers all of them).
Result<Json> health_history(db::Connection& conn, int64_t limit);

// Starts the daily-snapshot thread unless one is running; never waits for it.
void run_daily_health_snapshot(AppState& state);

// The body of that thread: a snapshot when the preference "health_snapshot_daily" is "true", none was
// taken on today's local date and the vault is unlocked. Reports nothing.
void take_daily_snapshot(const AppState& state);

// Whether a daily-snapshot thread is running now.
bool daily_snapshot_running();

}  // namespace pelto::scores
