/*
 * Builds alert messages and records alert events from what syncs and checks have stored.
 * `evaluate_alerts` makes four passes inside one immediate transaction: balance thresholds, paid
 * receive addresses, used saved addresses and low lists. The first and last passes fire only on a
 * transition, comparing the current value with a stored flag and writing the flag back. The middle
 * two pick rows that have no event yet. Each pass adds what `insert_alert_event` answers to the
 * total, and the commit comes last.
 */
#include "features/alerts/evaluate.h"


#include "features/address_lists/store.h"
#include "features/alerts/store.h"
#include "features/receive/store.h"
#include "features/wallets/wallet.h"
#include "util/unicode.h"
#include "util/uuid.h"

namespace pelto::alerts {
namespace {

// " (label)" when there is a label, else nothing.
std::string label_part(const std::optional<std::string>& label) { return label ? " (" + *label + ")" : ""; }

// Wording for 0, 1 and more fresh addresses.
std::string fresh_left(int64_t fresh) {
  if (fresh == 0) return "no fresh addresses left";
  if (fresh == 1) return "only 1 fresh address left";
  return "only " + std::to_string(fresh) + " fresh addresses left";
}

}  // namespace

std::string format_thousands(int64_t value) {
  // The magnitude as unsigned, so INT64_MIN has one too.
  uint64_t magnitude = value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::string digits = std::to_string(magnitude);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before every digit whose count of remaining digits is a multiple of three: for
    // 1234567 (7 digits) after positions 1 and 4, giving "1,234,567".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return value < 0 ? "-" + out : out;
}

std::string shorten_address(std::string_view address) {
  // Counted in characters, not bytes; addresses are ASCII, but a stored text need not be.
  const size_t chars = count_scalar_values(address);
  // Example: a 42-character address becomes its first 8 characters, "…", and its last 6.
  if (chars <= 16) return std::string(address);
  const std::string_view head = first_scalar_values(address, 8);
  // The byte length of all but the last 6 characters, so the substring below starts exactly on a
  // character boundary.
  const std::string_view all_but_tail = first_scalar_values(address, chars - 6);
  return std::string(head) + "\u2026" + std::string(address.substr(all_but_tail.size()));
}

Result<std::unordered_map<std::string, int64_t>> wallet_balance_map(db::Connection& conn) {
  std::unordered_map<std::string, int64_t> out;
  // A repeated wallet id keeps the last balance read.
  for (const auto& b : PELTO_TRY(query_wallet_balances(conn, true))) out[b.wallet_id] = b.balance_sats;
  return out;
}

Result<int64_t> evaluate_alerts(db::Connection& conn) {
  auto tx = PELTO_TRY(db::Transaction::begin(conn, db::Transaction::Kind::Immediate));
  int64_t added = 0;
  const auto balances = PELTO_TRY(wallet_balance_map(conn));

  for (const auto& alert : PELTO_TRY(active_balance_alerts(conn))) {
    auto found = balances.find(alert.wallet_id);
    const int64_t balance = found == balances.end() ? 0 : found->second;
    // An event fires only when the balance crosses from below to at or over the threshold; the
    // flag is written on every change, so dropping below re-arms it.
    const bool now_above = balance >= alert.threshold_sats;
    if (now_above && !alert.is_above) {
      added += PELTO_TRY(insert_alert_event(conn, "balance_over", alert.wallet_id, std::nullopt, std::nullopt,
                                            alert.wallet_name + " is over " + format_thousands(alert.threshold_sats) +
                                                " sats: it holds " + format_thousands(balance) + " sats now."));
    }
    if (now_above != alert.is_above) PELTO_CHECK(set_balance_alert_state(conn, alert.wallet_id, now_above));
  }

  for (const auto& paid : PELTO_TRY(receive::paid_receive_addresses_not_alerted(conn))) {
    // An amount under 1 sat is written as "coins".
    const std::string amount = paid.received_sats >= 1 ? format_thousands(paid.received_sats) + " sats" : "coins";
    added += PELTO_TRY(insert_alert_event(conn, "receive_paid", paid.wallet_id, std::nullopt, paid.id,
                                          paid.wallet_name + ": address #" + std::to_string(paid.index) +
                                              label_part(paid.label) + " received " + amount + "."));
  }

  for (const auto& used : PELTO_TRY(address_lists::used_saved_addresses_not_alerted(conn))) {
    // The amount clause is left out when it is unknown or zero.
    const std::string amount = used.received_sats && *used.received_sats > 0
                                   ? ", " + format_thousands(*used.received_sats) + " sats received"
                                   : "";
    added += PELTO_TRY(insert_alert_event(conn, "saved_used", std::nullopt, used.list_id, used.id,
                                          used.list_name + ": " + shorten_address(used.address) +
                                              label_part(used.label) + " was used" + amount + "."));
  }

  for (const auto& list : PELTO_TRY(address_lists::list_low_states(conn))) {
    // The same low rule as the list view: the list has addresses and fresh is at most `low_at`.
    const bool low = list.total > 0 && list.fresh <= list.low_at;
    if (low && !list.low_alerted) {
      // A new reference each time, so every spell of running low is its own event, while
      // `low_alerted` keeps it to one per spell.
      added += PELTO_TRY(insert_alert_event(conn, "list_low", std::nullopt, list.id, new_uuid_v4(),
                                            list.name + ": " + fresh_left(list.fresh) +
                                                ". Add more from that wallet the next time you open it."));
    }
    if (low != list.low_alerted) PELTO_CHECK(address_lists::set_low_alerted(conn, list.id, low));
  }

  // Commit comes last, so a failed pass returns before any event or flag is committed.
  PELTO_CHECK(tx->commit());
  return added;
}

}  // namespace pelto::alerts
