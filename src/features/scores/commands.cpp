// The score commands: security configuration, the security, privacy and health scores, the privacy
// dashboard and the health history.
#include <array>

#include "bitcoin/screen_fields.h"
#include "dispatch/dispatcher.h"
#include "dispatch/features.h"
#include "features/scores/dashboard.h"
#include "features/scores/health.h"
#include "features/scores/privacy.h"
#include "features/scores/snapshots.h"
#include "features/scores/security.h"
#include "features/scores/store.h"

namespace pelto {
namespace {

// Values are compared exactly, so case and spelling must match.
constexpr std::array<std::string_view, 4> kTwoFactorTypes = {"none", "sms", "totp", "hardware_key"};

// Every patch field is optional. Only two rules are checked here, a non-negative location count
// and a known 2FA type, and both errors are reported against "patch".
Result<scores::SecurityConfigPatch> read_patch(Args& args) {
  auto patch = PELTO_TRY(args.record("patch"));
  scores::SecurityConfigPatch p;
  p.wallet_id = PELTO_TRY(patch.opt_text("wallet_id"));
  p.hardware_wallet_model = PELTO_TRY(patch.opt_text("hardware_wallet_model"));
  p.firmware_up_to_date = PELTO_TRY(patch.opt_boolean("firmware_up_to_date"));
  p.passphrase_enabled = PELTO_TRY(patch.opt_boolean("passphrase_enabled"));
  p.geographic_redundancy_locations = PELTO_TRY(patch.opt_integer("geographic_redundancy_locations"));
  p.backup_tested = PELTO_TRY(patch.opt_boolean("backup_tested"));
  p.exchange_2fa_type = PELTO_TRY(patch.opt_text("exchange_2fa_type"));
  if (p.geographic_redundancy_locations && *p.geographic_redundancy_locations < 0)
    return patch.error("patch", "the number of backup locations cannot be negative");
  if (p.exchange_2fa_type) {
    bool known = false;
    // A linear scan; known stays true once any entry matches.
    for (auto type : kTwoFactorTypes) known = known || *p.exchange_2fa_type == type;
    if (!known) return patch.error("patch", "exchange 2FA must be one of none, sms, totp or hardware_key");
  }
  return p;
}

// The patch is validated and its model text screened before a connection is taken, so a rejected
// patch never reaches the database. hardware_wallet_model is the only field passed to the screen.
Outcome update_security_config(AppState& state, Args& args) {
  auto patch = PELTO_TRY(read_patch(args));
  PELTO_CHECK(bitcoin::screen_note_texts({patch.hardware_wallet_model}));
  auto pool = PELTO_TRY(state.pool_from_state());
  auto conn = PELTO_TRY(pool->get());
  return scores::update_security_config(conn.get(), patch);
}

// The counts are gathered from the database, then scored, then formatted; the privacy score
// follows the same three steps.
Outcome get_security_score(AppState& state, Args&) {
  auto pool = PELTO_TRY(state.pool_from_state());
  auto conn = PELTO_TRY(pool->get());
  auto counts = PELTO_TRY(scores::gather_security_counts(conn.get()));
  return scores::score_report_json(scores::score_security(counts));
}

Outcome get_privacy_score(AppState& state, Args&) {
  auto pool = PELTO_TRY(state.pool_from_state());
  auto conn = PELTO_TRY(pool->get());
  auto counts = PELTO_TRY(scores::gather_privacy_counts(conn.get()));
  return scores::score_report_json(scores::score_privacy(counts));
}

Outcome get_privacy_dashboard(AppState& state, Args&) {
  auto pool = PELTO_TRY(state.pool_from_state());
  auto conn = PELTO_TRY(pool->get());
  return scores::privacy_dashboard(conn.get());
}

// compute_health_score takes the whole state rather than a connection.
Outcome get_health_score(AppState& state, Args&) {
  return scores::health_score_json(PELTO_TRY(scores::compute_health_score(state)));
}

Outcome record_health_snapshot(AppState& state, Args&) { return Json(PELTO_TRY(scores::save_health_snapshot(state))); }

Outcome get_health_history(AppState& state, Args& args) {
  // The limit defaults to 90 when absent and is passed on with no range check here.
  int64_t limit = PELTO_TRY(args.opt_integer("limit")).value_or(90);
  auto pool = PELTO_TRY(state.pool_from_state());
  auto conn = PELTO_TRY(pool->get());
  return scores::health_history(conn.get(), limit);
}

// The command always answers JSON null; the snapshot call's own outcome is not passed back.
Outcome run_daily_health_snapshot(AppState& state, Args&) {
  scores::run_daily_health_snapshot(state);
  return Json(nullptr);
}

}  // namespace

// Maps each command name to its handler and run mode; the two health computations are Async and
// the daily snapshot runs as Thread.
std::vector<Command> scores_commands() {
  return {
      {"get_security_score", RunMode::Sync, get_security_score},
      {"get_privacy_score", RunMode::Sync, get_privacy_score},
      {"update_security_config", RunMode::Sync, update_security_config},
      {"get_privacy_dashboard", RunMode::Sync, get_privacy_dashboard},
      {"get_health_score", RunMode::Async, get_health_score},
      {"get_health_history", RunMode::Sync, get_health_history},
      {"record_health_snapshot", RunMode::Async, record_health_snapshot},
      {"run_daily_health_snapshot", RunMode::Thread, run_daily_health_snapshot},
  };
}

}  // namespace pelto
