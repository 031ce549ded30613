// The receive-address table: the addresses handed out per wallet, with their label, requested amount and
// device check. Only this store writes `receive_addresses`; other features read through it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.h"
#include "util/json.h"
#include "util/result.h"

namespace pelto::receive {

// Path shown for every row of a wallet whose descriptor has no range.
inline constexpr const char* kFixedAddressPath = "one fixed address (no /* range)";

// One handed-out address, with what the wallet's synced addresses and coins say about it.
struct ReceiveAddress {
  std::string id;
  uint32_t index = 0;
  std::string address;
  std::string path;
  std::optional<std::string> label;
  std::optional<int64_t> amount_sats;
  std::optional<std::string> device_checked_at;
  std::string created_at;
  bool used = false;
  int64_t received_sats = 0;
};

Json write_receive_address(const ReceiveAddress& row);

// One row by id ("no such address" when it does not exist); `base_path` empty means a fixed descriptor.
Result<ReceiveAddress> load_receive_address(db::Connection& conn, std::string_view id, std::string_view base_path);
// Every row of a wallet, highest index first.
Result<std::vector<ReceiveAddress>> load_receive_addresses(db::Connection& conn, std::string_view wallet_id,
                                                           std::string_view base_path);
// The id of the wallet that owns a row, or "no such address".
Result<std::string> receive_address_wallet_id(db::Connection& conn, std::string_view id);

// The highest external index the sync found used, if any.
Result<std::optional<int64_t>> last_used_external_index(db::Connection& conn, std::string_view wallet_id);
// Rows above the last used external index whose address has not been used.
Result<int64_t> count_unused_handed_out(db::Connection& conn, std::string_view wallet_id);
// One past the larger of the highest handed-out index and the highest used external index (0 when
// neither exists). May reach 2^31 or more; the caller refuses such an index.
Result<int64_t> next_receive_index(db::Connection& conn, std::string_view wallet_id);
Result<bool> has_receive_addresses(db::Connection& conn, std::string_view wallet_id);

struct NewReceiveAddress {
  std::string wallet_id;
  uint32_t index = 0;
  std::string address;
  std::optional<std::string> label;
  std::optional<int64_t> amount_sats;
};
// Inserts the row and answers its new id.
Result<std::string> insert_receive_address(db::Connection& conn, const NewReceiveAddress& row);
// Replaces label and amount (absent clears them).
Status update_receive_address(db::Connection& conn, std::string_view id, const std::optional<std::string>& label,
                              std::optional<int64_t> amount_sats);
// Stamps the device check with the current time, or clears it.
Status set_receive_checked(db::Connection& conn, std::string_view id, bool checked);

}  // namespace pelto::receive

namespace pelto::receive {

// A handed-out address that the sync saw used and that has no "Received" alert yet, with its wallet's
// name and the sum of the coins on its address row (spent or not).
struct PaidReceiveAddress {
  std::string id;
  std::string wallet_id;
  int64_t index = 0;
  std::optional<std::string> label;
  std::string wallet_name;
  int64_t received_sats = 0;
};
Result<std::vector<PaidReceiveAddress>> paid_receive_addresses_not_alerted(db::Connection& conn);

}  // namespace pelto::receive
