// The coin commands: the list, the user's freeze, label and cost basis, the size distribution and tax
// readiness.
#include "bitcoin/screen_fields.h"
#include "dispatch/dispatcher.h"
#include "dispatch/features.h"
#include "features/coins/basis.h"
#include "features/coins/distribution.h"
#include "features/coins/store.h"

namespace pelto {
namespace {

// An absent "filter" record yields an all-empty filter, which query_utxos reads as the unspent
// coins of non-archived wallets. Any field the reader rejects ends the command with that failure.
Result<UtxoFilter> read_utxo_filter(const FieldReader& args) {
  UtxoFilter filter;
  auto record = PELTO_TRY(args.opt_record("filter"));
  if (!record) return filter;
  filter.wallet_id = PELTO_TRY(record->opt_text("wallet_id"));
  filter.min_amount_sats = PELTO_TRY(record->opt_integer("min_amount_sats"));
  filter.max_amount_sats = PELTO_TRY(record->opt_integer("max_amount_sats"));
  filter.is_frozen = PELTO_TRY(record->opt_boolean("is_frozen"));
  filter.include_spent = PELTO_TRY(record->opt_boolean("include_spent"));
  filter.label_contains = PELTO_TRY(record->opt_text("label_contains"));
  filter.include_archived = PELTO_TRY(record->opt_boolean("include_archived"));
  return filter;
}

// Answers a JSON array of write_utxo objects in query_utxos's order, largest amount first. The
// array is empty when nothing matches.
Result<Json> list_utxos(AppState& state, Args& args) {
  const UtxoFilter filter = PELTO_TRY(read_utxo_filter(args));
  auto conn = PELTO_TRY(state.connection_from_state());
  const auto coins = PELTO_TRY(query_utxos(*conn, filter));
  Json out = Json::array();
  for (const Utxo& coin : coins) out.push_back(write_utxo(coin));
  return out;
}

Result<Json> freeze_utxo(AppState& state, Args& args) {
  const std::string id = PELTO_TRY(args.text("id"));
  const bool frozen = PELTO_TRY(args.boolean("frozen"));
  auto conn = PELTO_TRY(state.connection_from_state());
  // An id that matches no coin still answers null here. set_utxo_basis, by contrast, reports a
  // missing coin.
  PELTO_CHECK(write_utxo_frozen(*conn, id, frozen));
  return Json(nullptr);
}

Result<Json> label_utxo(AppState& state, Args& args) {
  const std::string id = PELTO_TRY(args.text("id"));
  const auto label = PELTO_TRY(args.opt_text("label"));
  // The label is screened before a connection is taken, so text the screen rejects never reaches
  // write_utxo_label.
  PELTO_CHECK(bitcoin::screen_note_texts({label}));
  auto conn = PELTO_TRY(state.connection_from_state());
  PELTO_CHECK(write_utxo_label(*conn, id, label));
  return Json(nullptr);
}

Result<Json> set_utxo_basis(AppState& state, Args& args) {
  const std::string id = PELTO_TRY(args.text("id"));
  const auto cost = PELTO_TRY(args.opt_number("costFiat"));
  const auto acquired_at = PELTO_TRY(args.opt_text("acquiredAt"));
  const auto note = PELTO_TRY(args.opt_text("note"));
  // Only the note is screened here. apply_utxo_basis takes the pool rather than a connection
  // because it checks the remaining input before fetching one.
  PELTO_CHECK(bitcoin::screen_note_texts({note}));
  auto pool = PELTO_TRY(state.pool_from_state());
  PELTO_CHECK(apply_utxo_basis(pool, id, cost, acquired_at, note));
  return Json(nullptr);
}

Result<Json> handle_utxo_distribution(AppState& state, Args& args) {
  const auto wallet_id = PELTO_TRY(args.opt_text("walletId"));
  // An absent includeArchived counts as false, so coins of archived wallets are left out unless
  // asked for.
  const bool include_archived = PELTO_TRY(args.opt_boolean("includeArchived")).value_or(false);
  auto conn = PELTO_TRY(state.connection_from_state());
  return write_utxo_distribution(PELTO_TRY(utxo_distribution(*conn, wallet_id, include_archived)));
}

Result<Json> get_tax_readiness(AppState& state, Args&) {
  auto conn = PELTO_TRY(state.connection_from_state());
  return write_tax_readiness(PELTO_TRY(tax_readiness(*conn)));
}

}  // namespace

// Each command here is registered with RunMode::Sync and is reached by the name string the
// dispatcher matches.
std::vector<Command> coins_commands() {
  return {
      {"list_utxos", RunMode::Sync, list_utxos},
      {"freeze_utxo", RunMode::Sync, freeze_utxo},
      {"label_utxo", RunMode::Sync, label_utxo},
      {"set_utxo_basis", RunMode::Sync, set_utxo_basis},
      {"utxo_distribution", RunMode::Sync, handle_utxo_distribution},
      {"get_tax_readiness", RunMode::Sync, get_tax_readiness},
  };
}

}  // namespace pelto
