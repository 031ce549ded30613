// The alert tables: `alert_events` (what the user is told) and `balance_alerts` (one threshold per
// wallet). Only this store writes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.h"
#include "util/json.h"
#include "util/result.h"

namespace pelto::alerts {

// Adds one event unless one of the same kind and ref_id exists; answers the rows added (0 or 1).
Result<int64_t> insert_alert_event(db::Connection& conn, std::string_view kind,
                                   const std::optional<std::string>& wallet_id,
                                   const std::optional<std::string>& list_id,
                                   const std::optional<std::string>& ref_id, const std::string& message);

// The newest 100 events (unread only unless `include_read`), as the front end sees them.
Result<Json> list_alert_events(db::Connection& conn, bool include_read);
// Marks the given events read (an earlier read time stays), or every unread one when none are given.
Status mark_alert_events_read(db::Connection& conn, const std::optional<std::vector<std::string>>& ids);

struct BalanceAlertRow {
  std::string wallet_id;
  int64_t threshold_sats = 0;
  bool is_above = false;
  std::string wallet_name;
};
// Thresholds of wallets that are not archived, with the wallet's name.
Result<std::vector<BalanceAlertRow>> active_balance_alerts(db::Connection& conn);
Status set_balance_alert_state(db::Connection& conn, std::string_view wallet_id, bool is_above);
// Every threshold, archived wallets' included.
Result<Json> list_balance_alert_rows(db::Connection& conn);
// Saves (or replaces) a wallet's threshold with its starting state.
Status upsert_balance_alert(db::Connection& conn, std::string_view wallet_id, int64_t threshold_sats, bool is_above);
Status delete_balance_alert(db::Connection& conn, std::string_view wallet_id);

}  // namespace pelto::alerts
