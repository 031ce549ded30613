// The receive commands: a wallet's overview of handed-out addresses, a new address under the gap rule,
// and the edits of a label, an amount and the device check; the payment QR code.
#include "dispatch/dispatcher.h"
#include "dispatch/features.h"
#include "features/receive/handout.h"
#include "features/receive/payment_qr.h"
#include "features/receive/store.h"

namespace pelto {
namespace {

using namespace receive;

// Given when a descriptor without a range already has its one address stored.
constexpr const char* kFixedTaken =
    "This descriptor names one fixed address (it has no /* range), and it's already shown here. Pelto can't make "
    "another from it: paying the same address again links those payments together. For more addresses, add the "
    "wallet's xpub or a descriptor ending in /*, or use Saved addresses.";
// Index 2^31 and above are hardened steps, which a public key cannot derive.
constexpr int64_t kFirstHardenedIndex = int64_t{1} << 31;

// For example, with 20 unused addresses and a gap limit of 20, the text says 20 are unused and
// that wallets stop after 20.
std::string gap_refusal(int64_t unused, int64_t gap_limit) {
  return std::to_string(unused) + " addresses handed out here are still unused. Most wallet apps stop looking after " +
         std::to_string(gap_limit) +
         " unused addresses in a row, so coins sent to a new one might not show up there. Use one of the unused "
         "addresses below, or wait until one receives coins.";
}

// The overview is answered even for wallets that cannot receive. In that case the fingerprints are
// empty, the checksum is null and the base path is a placeholder.
Outcome receive_overview(AppState& state, Args& args) {
  std::string wallet_id = PELTO_TRY(args.text("walletId"));
  auto conn = PELTO_TRY(state.connection_from_state());
  Wallet wallet = PELTO_TRY(load_wallet(*conn, wallet_id));
  std::optional<std::string> refusal = receive_refusal(wallet);
  DescriptorSummary summary;
  std::optional<std::string> checksum;
  if (refusal) {
    summary.base_path = "\u2026/0";
  } else {
    // `receive_refusal` returns none only when a descriptor is present, so dereferencing it here
    // is within that rule.
    summary = PELTO_TRY(describe_wallet_descriptor(*wallet.descriptor));
    checksum = summary.checksum;
  }
  auto rows = PELTO_TRY(load_receive_addresses(*conn, wallet.id, summary.base_path));
  int64_t unused = PELTO_TRY(count_unused_handed_out(*conn, wallet.id));

  Json out = Json::object();
  out["wallet_id"] = wallet.id;
  out["wallet_name"] = wallet.name;
  out["can_receive"] = !refusal;
  out["reason"] = json_or_null(refusal);
  out["synced"] = wallet.last_synced_at.has_value();
  out["fingerprints"] = summary.fingerprints;
  out["checksum"] = json_or_null(checksum);
  out["gap_limit"] = wallet.gap_limit;
  out["unused_given_out"] = unused;
  out["fixed"] = has_fixed_descriptor(wallet);
  Json list = Json::array();
  for (const auto& row : rows) list.push_back(write_receive_address(row));
  out["addresses"] = std::move(list);
  return out;
}

// The checks run in this order: the arguments, the wallet's refusal, the sync state, the label and
// amount, the gap or fixed rule, the index bound, derivation, and then the insert.
Outcome new_receive_address(AppState& state, Args& args) {
  std::string wallet_id = PELTO_TRY(args.text("walletId"));
  auto label_arg = PELTO_TRY(args.opt_text("label"));
  auto amount_arg = PELTO_TRY(args.opt_integer("amountSats"));
  auto conn = PELTO_TRY(state.connection_from_state());
  Wallet wallet = PELTO_TRY(load_wallet(*conn, wallet_id));
  if (auto refusal = receive_refusal(wallet)) return fail(*refusal);
  // Sync is required, because the count of unused addresses depends on knowing which addresses
  // have been used.
  if (!wallet.last_synced_at) return fail(kSyncFirst);
  auto label = PELTO_TRY(check_receive_label(label_arg));
  auto amount = PELTO_TRY(check_receive_amount(amount_arg));

  const bool fixed = has_fixed_descriptor(wallet);
  if (fixed) {
    // A fixed descriptor yields only index 0, so once any address is stored there is nothing new
    // to give.
    if (PELTO_TRY(has_receive_addresses(*conn, wallet.id))) return fail(kFixedTaken);
  } else {
    int64_t unused = PELTO_TRY(count_unused_handed_out(*conn, wallet.id));
    // The refusal starts when the unused count reaches the gap limit; for example, a limit of 20
    // allows the 20th unused address and refuses the 21st.
    if (unused >= wallet.gap_limit) return fail(gap_refusal(unused, wallet.gap_limit));
  }
  DescriptorSummary summary = PELTO_TRY(describe_wallet_descriptor(*wallet.descriptor));
  int64_t index = fixed ? 0 : PELTO_TRY(next_receive_index(*conn, wallet.id));
  // Checked before the casts, so the index passed on stays within 0 to 2147483647.
  if (index >= kFirstHardenedIndex) {
    return fail("This wallet has handed out every address it can derive: the next one would be index " +
                std::to_string(index) + ", past the last index a public key can derive (2147483647).");
  }
  std::string address = PELTO_TRY(derive_receive_address(wallet, static_cast<uint32_t>(index)));
  std::string id = PELTO_TRY(insert_receive_address(
      *conn, NewReceiveAddress{wallet.id, static_cast<uint32_t>(index), address, label, amount}));
  // Reloads the inserted row so that the answer shows what was stored, with the base path from the
  // summary above.
  return write_receive_address(PELTO_TRY(load_receive_address(*conn, id, summary.base_path)));
}

Outcome update_receive_address_command(AppState& state, Args& args) {
  std::string id = PELTO_TRY(args.text("id"));
  // Label and amount are checked before the database is opened, so invalid input fails without
  // touching storage.
  auto label = PELTO_TRY(check_receive_label(PELTO_TRY(args.opt_text("label"))));
  auto amount = PELTO_TRY(check_receive_amount(PELTO_TRY(args.opt_integer("amountSats"))));
  auto conn = PELTO_TRY(state.connection_from_state());
  // The wallet is loaded only to get the base path for the answer row.
  Wallet wallet = PELTO_TRY(load_wallet(*conn, PELTO_TRY(receive_address_wallet_id(*conn, id))));
  PELTO_CHECK(update_receive_address(*conn, id, label, amount));
  return write_receive_address(PELTO_TRY(load_receive_address(*conn, id, receive_base_path(wallet))));
}

Outcome set_receive_checked_command(AppState& state, Args& args) {
  std::string id = PELTO_TRY(args.text("id"));
  bool checked = PELTO_TRY(args.boolean("checked"));
  auto conn = PELTO_TRY(state.connection_from_state());
  Wallet wallet = PELTO_TRY(load_wallet(*conn, PELTO_TRY(receive_address_wallet_id(*conn, id))));
  PELTO_CHECK(set_receive_checked(*conn, id, checked));
  return write_receive_address(PELTO_TRY(load_receive_address(*conn, id, receive_base_path(wallet))));
}

// Gives the QR code's side length and its module grid as JSON.
Outcome payment_qr_command(AppState&, Args& args) {
  std::string text = PELTO_TRY(args.text("text"));
  QrMatrix qr = PELTO_TRY(payment_qr(text));
  Json out = Json::object();
  out["size"] = qr.size;
  out["modules"] = std::move(qr.modules);
  return out;
}

}  // namespace

// Registers the five receive commands; each one runs as `RunMode::Sync`.
std::vector<Command> receive_commands() {
  return {
      {"new_receive_address", RunMode::Sync, new_receive_address},
      {"receive_overview", RunMode::Sync, receive_overview},
      {"set_receive_checked", RunMode::Sync, set_receive_checked_command},
      {"update_receive_address", RunMode::Sync, update_receive_address_command},
      {"payment_qr", RunMode::Sync, payment_qr_command},
  };
}

}  // namespace pelto
