// The alert commands: reading and acknowledging alert events, and one balance threshold per wallet.
#include "bitcoin/network.h"
#include "dispatch/dispatcher.h"
#include "dispatch/features.h"
#include "features/alerts/evaluate.h"
#include "features/alerts/store.h"

namespace pelto {
namespace {

using namespace alerts;

// The text for a threshold outside 1 to `bitcoin::kMaxMoneySats`.
constexpr const char* kThresholdRange = "the amount must be more than 0 and at most 21 million BTC";

Outcome list_alerts(AppState& state, Args& args) {
  // Without includeRead only unread events are listed.
  const bool include_read = PELTO_TRY(args.opt_boolean("includeRead")).value_or(false);
  auto conn = PELTO_TRY(state.connection_from_state());
  return list_alert_events(*conn, include_read);
}

Outcome mark_alerts_read(AppState& state, Args& args) {
  auto ids = PELTO_TRY(args.opt_text_list("ids"));
  auto conn = PELTO_TRY(state.connection_from_state());
  PELTO_CHECK(mark_alert_events_read(*conn, ids));
  return Json(nullptr);
}

Outcome list_balance_alerts(AppState& state, Args&) {
  auto conn = PELTO_TRY(state.connection_from_state());
  return list_balance_alert_rows(*conn);
}

Outcome set_balance_alert(AppState& state, Args& args) {
  const std::string wallet_id = PELTO_TRY(args.text("walletId"));
  auto threshold = PELTO_TRY(args.opt_integer("thresholdSats"));
  auto conn = PELTO_TRY(state.connection_from_state());
  // Omitting the threshold removes the wallet's alert instead of setting one.
  if (!threshold) {
    PELTO_CHECK(delete_balance_alert(*conn, wallet_id));
    return Json(nullptr);
  }
  if (*threshold < 1 || *threshold > bitcoin::kMaxMoneySats) return fail(kThresholdRange);
  // The current balance sets the stored above-state, so a wallet already over the threshold raises
  // no alert until it drops below and rises again. Example: balance 50,000 with threshold 40,000
  // stores above; an unknown wallet counts as 0.
  const auto balances = PELTO_TRY(wallet_balance_map(*conn));
  auto found = balances.find(wallet_id);
  const int64_t balance = found == balances.end() ? 0 : found->second;
  PELTO_CHECK(upsert_balance_alert(*conn, wallet_id, *threshold, balance >= *threshold));
  return Json(nullptr);
}

}  // namespace

std::vector<Command> alerts_commands() {
  return {
      {"list_alerts", RunMode::Sync, list_alerts},
      {"mark_alerts_read", RunMode::Sync, mark_alerts_read},
      {"list_balance_alerts", RunMode::Sync, list_balance_alerts},
      {"set_balance_alert", RunMode::Sync, set_balance_alert},
  };
}

}  // namespace pelto
