/*
 * Computes health-score snapshots, stores them, reads them back newest first, and takes at most
 * one snapshot a day on a background thread. save_health_snapshot computes the score, screens the
 * serialized details for secret-looking text and inserts one row under a fresh UUID.
 * health_history maps each returned row through read_snapshot. run_daily_health_snapshot sets the
 * atomic daily_busy flag so only one daily thread runs at a time. That thread calls
 * take_daily_snapshot, which saves only when daily_snapshot_due agrees and drops any failure.
 */
#include "features/scores/snapshots.h"

#include <atomic>
#include <thread>

#include "bitcoin/secret_screen.h"
#include "crypto/vault.h"
#include "db/meta.h"
#include "features/scores/health.h"
#include "util/uuid.h"

namespace pelto::scores {
namespace {

constexpr std::string_view kInsertSnapshot =
    "INSERT INTO health_score_snapshots (id, security_score, privacy_score, liquidity_score, inheritance_score, "
    "redundancy_score, node_health_score, lightning_health_score, tax_readiness_score, composite_score, "
    "details_json) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)";
constexpr std::string_view kHistory = "SELECT * FROM health_score_snapshots ORDER BY taken_at DESC LIMIT ?1";
// Both dates go through 'localtime', so "today" is the user's calendar day and not the UTC date.
// EXISTS always answers exactly one row, holding 0 or 1.
constexpr std::string_view kTakenToday =
    "SELECT EXISTS(SELECT 1 FROM health_score_snapshots WHERE date(taken_at, 'localtime') = date('now', "
    "'localtime'))";
// Stored in details_json in place of the dumped details, so the row is still written with all its
// scores.
constexpr const char* kRemovedDetails =
    R"({"removed":"details were not stored because they contained text that looks like a private key or seed phrase"})";

// Set by the exchange in run_daily_health_snapshot. Cleared by BusyGuard when the thread ends, or
// directly when the thread cannot start.
std::atomic<bool> daily_busy{false};

// Clears the busy flag however the daily thread ends.
struct BusyGuard {
  ~BusyGuard() { daily_busy.store(false); }
};

// Columns are found by name, so the column order of SELECT * does not matter. The node and
// lightning scores may be NULL and come out as JSON null.
Json read_snapshot(const db::Statement& row) {
  auto col = [&](std::string_view name) { return row.column_index(name); };
  auto opt_int = [&](std::string_view name) { return json_or_null(row.column_opt_int(col(name))); };
  return Json{{"id", row.column_text(col("id"))},
              {"taken_at", row.column_text(col("taken_at"))},
              {"security_score", row.column_int(col("security_score"))},
              {"privacy_score", row.column_int(col("privacy_score"))},
              {"liquidity_score", row.column_int(col("liquidity_score"))},
              {"inheritance_score", row.column_int(col("inheritance_score"))},
              {"redundancy_score", row.column_int(col("redundancy_score"))},
              {"node_health_score", opt_int("node_health_score")},
              {"lightning_health_score", opt_int("lightning_health_score")},
              {"tax_readiness_score", row.column_int(col("tax_readiness_score"))},
              {"composite_score", row.column_int(col("composite_score"))},
              {"details_json", row.column_text(col("details_json"))}};
}

// True when the preference is on, no snapshot was taken today (local date) and the vault is unlocked.
bool daily_snapshot_due(const AppState& state) {
  auto pool = state.pool_from_state();
  if (!pool.ok()) return false;
  {
    // The braces end conn's scope before the vault check and before save_health_snapshot takes its
    // own connection.
    auto conn = (*pool)->get();
    if (!conn.ok()) return false;
    auto pref = db::read_preference(conn->get(), "health_snapshot_daily");
    // The preference must be present and exactly "true"; any other value, such as "1", skips the
    // snapshot.
    if (!pref.ok() || !*pref || **pref != "true") return false;
    auto taken = conn->get().prepare(kTakenToday);
    if (!taken.ok()) return false;
    auto row = taken->step();
    // No row, a failed step or an EXISTS of 1 all mean no snapshot today.
    if (!row.ok() || !*row || taken->column_int(0) != 0) return false;
  }
  auto vault = state.vault_from_state();
  return vault.ok() && (*vault)->is_unlocked();
}

}  // namespace

Result<std::string> save_health_snapshot(const AppState& state) {
  auto health = PELTO_TRY(compute_health_score(state));
  auto pool = PELTO_TRY(state.pool_from_state());
  auto conn = PELTO_TRY(pool->get());
  std::string id = new_uuid_v4();
  // The details are dumped once, so the screen sees every nested name and label as one text.
  std::string details = health.details.dump();
  // They repeat names and labels: a secret kept in one before it was screened would stay here, where no one
  // can clear it and the encrypted backup is refused for it.
  if (bitcoin::screen_note_text(details)) details = kRemovedDetails;
  auto insert = PELTO_TRY(conn->prepare(kInsertSnapshot));
  // The binds follow ?1 to ?11 in order. The lightning score is always NULL, and a missing tax
  // readiness score is stored as 0.
  insert.bind_all(id, health.security, health.privacy, health.liquidity, health.inheritance, health.redundancy,
                  health.node.score, nullptr, health.tax_readiness.value_or(0), health.composite, details);
  PELTO_CHECK(insert.run());
  return id;
}

Result<Json> health_history(db::Connection& conn, int64_t limit) {
  auto stmt = PELTO_TRY(conn.prepare(kHistory));
  stmt.bind(1, limit);
  Json rows = Json::array();
  while (PELTO_TRY(stmt.step())) rows.push_back(read_snapshot(stmt));
  return rows;
}

bool daily_snapshot_running() { return daily_busy.load(); }

void take_daily_snapshot(const AppState& state) {
  // The result is discarded, so a failed save leaves no row and no message. The next run tries
  // again, because no row exists for today.
  if (daily_snapshot_due(state)) (void)save_health_snapshot(state);
}

void run_daily_health_snapshot(AppState& state) {
  // exchange answers the previous value. If two calls come in a row, the first sees false, sets
  // true and starts a thread; the second sees true and returns.
  if (daily_busy.exchange(true)) return;
  try {
    // state is captured by reference and the thread is detached, so the caller's AppState must
    // outlive the thread.
    std::thread([&state] {
      BusyGuard guard;
      // Catching everything keeps an exception from leaving the thread function, which would
      // terminate the process.
      try {
        take_daily_snapshot(state);
      } catch (...) {
      }
    }).detach();
  } catch (...) {
    daily_busy.store(false);  // the thread could not start
  }
}

}  // namespace pelto::scores
