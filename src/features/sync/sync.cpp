// The wallet sync command and its job.
#include "features/sync/sync.h"

#include "bitcoin/address.h"
#include "bitcoin/descriptors.h"
#include "bitcoin/network.h"
#include "features/alerts/evaluate.h"
#include "features/sync/public_server.h"
#include "features/wallets/store.h"

namespace pelto {
namespace {

// The parts of a sync that belong to the address and descriptor engine.
struct WatchedAddress {
  std::string text;  // standard form
  bitcoin::ScanBytes script;
};
Result<WatchedAddress> watched_address(const std::string& text, const std::string& network) {
  auto address = PELTO_TRY(bitcoin::parse_address_for_network(text, bitcoin::parse_network(network)));
  return WatchedAddress{address.text, bitcoin::script_for_address(address)};
}

// The receive keychain and, when the wallet has one, the change keychain, as script derivations. A
// descriptor without a range is a keychain of one script, at index 0.
Result<std::vector<bitcoin::ScriptAt>> descriptor_keychains(const Wallet& wallet) {
  const bitcoin::Network network = bitcoin::parse_network(wallet.network);
  std::vector<bitcoin::ScriptAt> keychains;
  for (const auto* text : {&wallet.descriptor, &wallet.change_descriptor}) {
    if (!*text) continue;
    auto parsed = std::make_shared<bitcoin::Descriptor>(PELTO_TRY(bitcoin::parse_descriptor(**text)));
    PELTO_CHECK(bitcoin::check_derivable(*parsed, network));
    const uint32_t count = bitcoin::is_ranged(*parsed) ? bitcoin::ScriptAt::kRanged : 1;
    keychains.emplace_back(
        [parsed, network](uint32_t index) -> Result<bitcoin::ScanBytes> {
          return PELTO_TRY(bitcoin::derive_at(*parsed, index, network)).script_pubkey;
        },
        count);
  }
  return keychains;
}

// A failed scan as the sync names it: a server of another chain is one whose view cannot be joined to
// the wallet's chain, whatever the kind of wallet; every other failure keeps the wallet kind's prefix.
std::string scan_failure_text(const bitcoin::ScanFailure& failure, const std::string& error, std::string_view prefix) {
  if (failure.kind == bitcoin::ScanFailure::Kind::CannotConnect) return "cannot connect update: " + error;
  return std::string(prefix) + error;
}

AddressOf address_encoder(const std::string& network) {
  return [net = bitcoin::parse_network(network)](const bitcoin::ScanBytes& script) {
    return bitcoin::encode_address(script, net);
  };
}

}  // namespace

Result<SyncCounts> scan_and_store_descriptor_wallet(db::Connection& conn, const Wallet& wallet,
                                                    rpc::ElectrumClient& client,
                                                    const std::vector<bitcoin::ScriptAt>& keychains,
                                                    const AddressOf& address_of, const SyncLimits& limits) {
  bitcoin::ScanParams params;
  params.network = bitcoin::parse_network(wallet.network);
  params.max_scripts = limits.max_scripts;
  params.max_transactions = limits.max_transactions;
  bitcoin::ScanFailure failure{bitcoin::ScanFailure::Kind::Scan, {}};
  auto scan = bitcoin::full_scan(client, keychains, params, &failure);
  if (!scan) return fail(scan_failure_text(failure, scan.error(), "electrum client error: "));
  return write_scan_result(conn, wallet.id, *scan, address_of);
}

Result<SyncCounts> sync_with_electrum(db::Connection& conn, const Wallet& wallet, const rpc::ElectrumServer& server,
                                      rpc::ElectrumStats* traffic, const SyncLimits& limits) {
  if (!wallet.descriptor) return fail("wallet is missing a descriptor to sync");
  if (wallet.source_type == "address") {
    auto address = watched_address(*wallet.descriptor, wallet.network);
    if (!address) return fail("invalid address: " + address.error());
    auto client = rpc::connect_electrum(server, limits.answer_timeout, false);
    if (!client) return fail(rpc::electrum_error_text(client.error()));
    bitcoin::ScanParams params;
    params.network = bitcoin::parse_network(wallet.network);
    params.max_transactions = limits.max_transactions;
    bitcoin::ScanFailure failure{bitcoin::ScanFailure::Kind::Scan, {}};
    auto listed = bitcoin::scan_address_unspent(**client, address->script, params, &failure);
    if (traffic) *traffic = (*client)->stats();
    if (!listed) return fail(scan_failure_text(failure, listed.error(), rpc::electrum_error_text("")));
    return write_address_unspent(conn, wallet.id, address->text, *listed);
  }
  auto keychains = descriptor_keychains(wallet);
  if (!keychains) return fail("descriptor error: " + keychains.error());
  auto client = rpc::connect_electrum(server, limits.answer_timeout, false);
  if (!client) return fail(rpc::electrum_error_text(client.error()));
  auto stored =
      scan_and_store_descriptor_wallet(conn, wallet, **client, *keychains, address_encoder(wallet.network), limits);
  if (traffic) *traffic = (*client)->stats();
  return stored;
}

Result<Json> run_wallet_sync(const std::string& wallet_id, std::shared_ptr<db::DbPool> pool,
                             std::shared_ptr<std::mutex> sync_lock, const SyncLimits& limits) {
  std::lock_guard<std::mutex> hold(*sync_lock);
  auto conn = PELTO_TRY(pool->get());
  Wallet wallet = PELTO_TRY(load_wallet(*conn, wallet_id));
  rpc::ElectrumServer server = PELTO_TRY(choose_gated_electrum_server(*conn, kNoElectrumServer));
  SyncCounts counts = PELTO_TRY(sync_with_electrum(*conn, wallet, server, nullptr, limits));
  PELTO_CHECK(mark_wallet_synced(*conn, wallet_id));
  // Still under the sync lock, after the sync's own commit; a failed evaluation never fails the sync.
  (void)alerts::evaluate_alerts(*conn);
  Json answer = Json::object();
  answer["wallet_id"] = wallet_id;
  answer["new_addresses"] = counts.new_addresses;
  answer["new_utxos"] = counts.new_utxos;
  answer["new_transactions"] = counts.new_transactions;
  answer["balance_sats"] = static_cast<uint64_t>(std::max<int64_t>(0, counts.balance_sats));
  return answer;
}

}  // namespace pelto
