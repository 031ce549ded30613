// The check of the saved addresses against the default Electrum server: which of those on the server's
// network were used and what each received, written in one transaction, then the alert evaluation, all
// under the sync lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "bitcoin/network.h"
#include "db/pool.h"
#include "electrum/client.h"
#include "util/json.h"
#include "util/result.h"

namespace pelto::address_lists {

struct AddressCheckResult {
  int64_t checked = 0;  // saved addresses looked up: those of the server's network
  int64_t newly_used = 0;
  int64_t new_alerts = 0;
  // The chain the server follows, so the page can tell lists of another network apart from unpaid ones;
  // none when no server was asked.
  std::optional<bitcoin::Network> server_network;
};
Json write_address_check_result(const AddressCheckResult& r);

// The blocking body of `check_address_lists`. `answer_timeout` bounds connecting and each answer (tests
// shorten it); `traffic`, when given, receives what the client exchanged.
Result<AddressCheckResult> check_saved_addresses(std::shared_ptr<db::DbPool> pool, std::shared_ptr<std::mutex> sync_lock,
                                                 std::chrono::milliseconds answer_timeout = std::chrono::seconds(10),
                                                 rpc::ElectrumStats* traffic = nullptr);

}  // namespace pelto::address_lists
