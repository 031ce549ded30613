// The address-list tables: `address_lists` and `saved_addresses`, addresses copied by hand from wallets
// the application does not derive. Only this store writes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bitcoin/network.h"
#include "db/sqlite.h"
#include "util/json.h"
#include "util/result.h"

namespace pelto::address_lists {

// Unused (fresh or given-out) addresses a list may hold.
inline constexpr int64_t kMaxUnusedPerList = 20;

struct SavedAddress {
  std::string id;
  std::string address;
  std::optional<std::string> label;
  int64_t position = 0;
  std::optional<std::string> given_out_at;
  std::optional<std::string> used_at;
  std::optional<int64_t> received_sats;
  std::optional<std::string> device_checked_at;
  std::string created_at;
  // "used", "given_out" or "fresh"
  std::string state() const { return used_at ? "used" : given_out_at ? "given_out" : "fresh"; }
};

Result<SavedAddress> read_saved_address_row(const db::Statement& row);
Json write_saved_address(const SavedAddress& a);
// The saved address with this id, or "Query returned no rows".
Result<SavedAddress> load_saved_address(db::Connection& conn, std::string_view id);

// Every list in creation order with its counts and addresses, as `list_address_lists` answers.
Result<Json> list_address_lists(db::Connection& conn);
Status insert_address_list(db::Connection& conn, std::string_view id, std::string_view name, std::string_view network);
Status update_list_settings(db::Connection& conn, std::string_view id, std::string_view name, int64_t low_at);
Status delete_address_list(db::Connection& conn, std::string_view id);
Status delete_saved_address(db::Connection& conn, std::string_view id);
Status set_saved_label(db::Connection& conn, std::string_view id, const std::optional<std::string>& label);
Status set_saved_checked(db::Connection& conn, std::string_view id, bool checked);

// Adding: the list's network (none when there is no such list), its unused count, its highest position,
// the name of a list that already holds an address, and one insert.
Result<std::optional<std::string>> list_network(db::Connection& conn, std::string_view list_id);
Result<std::optional<std::string>> list_name(db::Connection& conn, std::string_view list_id);
Result<int64_t> unused_count(db::Connection& conn, std::string_view list_id);
Result<int64_t> highest_position(db::Connection& conn, std::string_view list_id);
Result<std::optional<std::string>> list_holding(db::Connection& conn, std::string_view address);
Status insert_saved_address(db::Connection& conn, std::string_view list_id, std::string_view address, int64_t position);

// Giving out: the id of the list's next fresh address (lowest position), and the stamp.
Result<std::optional<std::string>> next_fresh_address(db::Connection& conn, std::string_view list_id);
Status mark_given_out(db::Connection& conn, std::string_view id);

// Checking: every saved address with its list's network, and the check's writes.
struct SavedForCheck {
  std::string id;
  std::string address;
  std::string network;
};
Result<std::vector<SavedForCheck>> saved_addresses_for_check(db::Connection& conn);
struct CheckedAddress {
  std::string id;
  int64_t received_sats = 0;
};
// In one transaction: marks each used address (first time only) and refreshes its amount, and stamps as
// checked the lists of the network `looked_up` (read as bitcoin::parse_network reads a list's network), or
// every list when none was looked up because no list holds an address. A list of another network was not
// asked about and keeps its time. Answers how many addresses were used for the first time.
Result<int64_t> record_check(db::Connection& conn, const std::vector<CheckedAddress>& used,
                             std::optional<bitcoin::Network> looked_up);

// What the alert evaluation reads and writes.
struct UsedSavedAddress {
  std::string id;
  std::string list_id;
  std::string list_name;
  std::string address;
  std::optional<std::string> label;
  std::optional<int64_t> received_sats;
};
// Used saved addresses with no "Address used" alert yet.
Result<std::vector<UsedSavedAddress>> used_saved_addresses_not_alerted(db::Connection& conn);
struct ListLowState {
  std::string id;
  std::string name;
  int64_t low_at = 0;
  bool low_alerted = false;
  int64_t fresh = 0;
  int64_t total = 0;
};
Result<std::vector<ListLowState>> list_low_states(db::Connection& conn);
Status set_low_alerted(db::Connection& conn, std::string_view id, bool low_alerted);

}  // namespace pelto::address_lists
