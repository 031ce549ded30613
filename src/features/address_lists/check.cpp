#include "features/address_lists/check.h"

#include "bitcoin/address.h"
#include "bitcoin/network.h"
#include "electrum/script_receipts.h"
#include "electrum/servers.h"
#include "features/address_lists/store.h"
#include "features/alerts/evaluate.h"
#include "features/sync/public_server.h"
#include "features/sync/sync.h"

namespace pelto::address_lists {

Json write_address_check_result(const AddressCheckResult& r) {
  Json j = Json::object();
  j["checked"] = r.checked;
  j["newly_used"] = r.newly_used;
  j["new_alerts"] = r.new_alerts;
  j["server_network"] = r.server_network ? Json(std::string(bitcoin::network_name(*r.server_network))) : Json(nullptr);
  return j;
}

Result<AddressCheckResult> check_saved_addresses(std::shared_ptr<db::DbPool> pool, std::shared_ptr<std::mutex> sync_lock,
                                                 std::chrono::milliseconds answer_timeout, rpc::ElectrumStats* traffic) {
  std::lock_guard<std::mutex> hold(*sync_lock);
  auto conn = PELTO_TRY(pool->get());
  const auto saved = PELTO_TRY(saved_addresses_for_check(*conn));

  // Addresses that no longer parse for their list's network are left out.
  std::vector<std::string> ids;
  std::vector<bitcoin::WatchedScript> scripts;
  for (const auto& s : saved) {
    const bitcoin::Network network = bitcoin::parse_network(s.network);
    auto parsed = bitcoin::parse_address_for_network(s.address, network);
    if (!parsed) continue;
    ids.push_back(s.id);
    scripts.push_back({bitcoin::script_for_address(*parsed), network});
  }

  AddressCheckResult result;
  std::vector<CheckedAddress> used;
  if (!saved.empty()) {
    // The one default server is asked about the lists of the network it follows, and only once it has
    // shown which that is.
    rpc::ElectrumServer server = PELTO_TRY(choose_gated_electrum_server(*conn, kNoElectrumServer));
    auto client = rpc::connect_electrum(server, answer_timeout, false);
    if (!client) return fail(client.error());
    auto receipts = bitcoin::script_receipts(**client, scripts);
    if (traffic) *traffic = (*client)->stats();
    if (!receipts) return fail(receipts.error());
    result.server_network = receipts->network;
    for (size_t i = 0; i < ids.size(); ++i) {
      const auto& r = receipts->scripts[i];
      result.checked += r.asked ? 1 : 0;
      if (r.used) used.push_back({ids[i], r.received});
    }
  }
  result.newly_used = PELTO_TRY(record_check(*conn, used, result.server_network));
  // After the commit, still under the sync lock; its failure is the check's, its writes stay.
  result.new_alerts = PELTO_TRY(alerts::evaluate_alerts(*conn));
  return result;
}

}  // namespace pelto::address_lists
