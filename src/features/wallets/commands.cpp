// The wallet record and the wallet commands; the handlers of every wallet command are plugged in here.
#include "features/wallets/wallet.h"


#include <cstdio>

#include "dispatch/dispatcher.h"
#include "dispatch/features.h"
#include "features/wallets/handlers.h"
#include "db/row_reader.h"

namespace pelto {

namespace {

constexpr const char* kLoadWallet = "SELECT * FROM wallets WHERE id = ?1";
constexpr const char* kListActive = "SELECT * FROM wallets WHERE archived = 0 ORDER BY created_at ASC";
constexpr const char* kListAll = "SELECT * FROM wallets ORDER BY created_at ASC";
constexpr const char* kArchive =
    "UPDATE wallets SET archived = ?1, updated_at = strftime('%Y-%m-%dT%H:%M:%fZ','now') WHERE id = ?2";

// One statement per patchable column, run in this order.
#define PELTO_PATCH_SQL(column) \
  "UPDATE wallets SET " column " = ?1, updated_at = strftime('%Y-%m-%dT%H:%M:%fZ','now') WHERE id = ?2"
constexpr const char* kPatchName = PELTO_PATCH_SQL("name");
constexpr const char* kPatchCustody = PELTO_PATCH_SQL("custody_type");
constexpr const char* kPatchRisk = PELTO_PATCH_SQL("risk_level");
constexpr const char* kPatchColor = PELTO_PATCH_SQL("color");
constexpr const char* kPatchNotes = PELTO_PATCH_SQL("notes");
constexpr const char* kPatchBalance = PELTO_PATCH_SQL("manual_balance_sats");
constexpr const char* kPatchBasis = PELTO_PATCH_SQL("manual_cost_basis_fiat");
#undef PELTO_PATCH_SQL

Result<Json> list_wallets(AppState& state, Args& args) {
  bool include_archived = PELTO_TRY(args.opt_boolean("includeArchived")).value_or(false);
  auto conn = PELTO_TRY(state.connection_from_state());
  auto query = PELTO_TRY(conn->prepare(include_archived ? kListAll : kListActive));
  auto wallets = PELTO_TRY(collect_wallet_rows(query));
  Json out = Json::array();
  for (const Wallet& w : wallets) out.push_back(write_wallet(w));
  return out;
}

Result<Json> update_wallet(AppState& state, Args& args) {
  std::string id = PELTO_TRY(args.text("id"));
  FieldReader patch = PELTO_TRY(args.record("patch"));
  auto name = PELTO_TRY(patch.opt_text("name"));
  auto custody = PELTO_TRY(patch.opt_text("custody_type"));
  auto risk = PELTO_TRY(patch.opt_text("risk_level"));
  auto color = PELTO_TRY(patch.opt_text("color"));
  auto notes = PELTO_TRY(patch.opt_text("notes"));
  auto balance = PELTO_TRY(patch.opt_integer("manual_balance_sats"));
  auto basis = PELTO_TRY(patch.opt_number("manual_cost_basis_fiat"));

  auto conn = PELTO_TRY(state.connection_from_state());
  auto apply = [&](const char* sql, const auto& value) -> Status {
    if (!value) return {};
    auto stmt = PELTO_TRY(conn->prepare(sql));
    stmt.bind(1, *value).bind(2, id);
    return stmt.run();
  };
  PELTO_CHECK(apply(kPatchName, name));
  // Each choice is checked where the table would refuse it: the statements before it stay applied.
  if (custody) PELTO_CHECK(check_custody_type(*custody));
  PELTO_CHECK(apply(kPatchCustody, custody));
  if (risk) PELTO_CHECK(check_risk_level(*risk));
  PELTO_CHECK(apply(kPatchRisk, risk));
  PELTO_CHECK(apply(kPatchColor, color));
  PELTO_CHECK(apply(kPatchNotes, notes));
  PELTO_CHECK(apply(kPatchBalance, balance));
  PELTO_CHECK(apply(kPatchBasis, basis));
  return write_wallet(PELTO_TRY(load_wallet(*conn, id)));
}

Result<Json> archive_wallet(AppState& state, Args& args) {
  std::string id = PELTO_TRY(args.text("id"));
  bool archived = PELTO_TRY(args.boolean("archived"));
  auto conn = PELTO_TRY(state.connection_from_state());
  auto stmt = PELTO_TRY(conn->prepare(kArchive));
  stmt.bind(1, archived).bind(2, id);
  PELTO_CHECK(stmt.run());
  return Json(nullptr);
}

}  // namespace

Result<Wallet> map_wallet_row(const db::Statement& row) {
  db::RowReader r(row);
  Wallet w;
  w.id = PELTO_TRY(r.text("id"));
  w.name = PELTO_TRY(r.text("name"));
  w.custody_type = PELTO_TRY(r.text("custody_type"));
  w.risk_level = PELTO_TRY(r.text("risk_level"));
  w.source_type = PELTO_TRY(r.text("source_type"));
  w.descriptor = PELTO_TRY(r.opt_text("descriptor"));
  w.change_descriptor = PELTO_TRY(r.opt_text("change_descriptor"));
  w.xpub = PELTO_TRY(r.opt_text("xpub"));
  w.master_fingerprint = PELTO_TRY(r.opt_text("master_fingerprint"));
  w.derivation_path = PELTO_TRY(r.opt_text("derivation_path"));
  w.network = PELTO_TRY(r.text("network"));
  w.gap_limit = PELTO_TRY(r.integer("gap_limit"));
  w.is_watch_only = PELTO_TRY(r.integer("is_watch_only")) != 0;
  w.manual_balance_sats = PELTO_TRY(r.opt_integer("manual_balance_sats"));
  w.manual_cost_basis_fiat = PELTO_TRY(r.opt_real("manual_cost_basis_fiat"));
  w.color = PELTO_TRY(r.opt_text("color"));
  w.icon = PELTO_TRY(r.opt_text("icon"));
  w.notes = PELTO_TRY(r.opt_text("notes"));
  w.archived = PELTO_TRY(r.integer("archived")) != 0;
  w.last_synced_at = PELTO_TRY(r.opt_text("last_synced_at"));
  w.created_at = PELTO_TRY(r.text("created_at"));
  w.updated_at = PELTO_TRY(r.text("updated_at"));
  return w;
}

Result<Wallet> load_wallet(db::Connection& conn, std::string_view id) {
  auto stmt = PELTO_TRY(conn.prepare(kLoadWallet));
  stmt.bind(1, id);
  if (!PELTO_TRY(stmt.step())) return fail(db::kNoRows);
  return map_wallet_row(stmt);
}

Result<std::vector<Wallet>> collect_wallet_rows(db::Statement& query) {
  std::vector<Wallet> out;
  while (PELTO_TRY(query.step())) out.push_back(PELTO_TRY(map_wallet_row(query)));
  return out;
}

Result<std::vector<std::string>> load_watched_addresses(db::Connection& conn, std::string_view wallet_id) {
  static constexpr const char* kSelectAddresses =
      "SELECT address FROM addresses WHERE wallet_id = ?1 ORDER BY address_index ASC, address ASC";
  auto stmt = PELTO_TRY(conn.prepare(kSelectAddresses));
  stmt.bind(1, wallet_id);
  std::vector<std::string> out;
  while (PELTO_TRY(stmt.step())) out.push_back(PELTO_TRY(db::RowReader(stmt).text("address")));
  return out;
}

Json write_wallet(const Wallet& w) {
  Json j = Json::object();
  j["id"] = w.id;
  j["name"] = w.name;
  j["custody_type"] = w.custody_type;
  j["risk_level"] = w.risk_level;
  j["source_type"] = w.source_type;
  j["descriptor"] = json_or_null(w.descriptor);
  j["change_descriptor"] = json_or_null(w.change_descriptor);
  j["xpub"] = json_or_null(w.xpub);
  j["master_fingerprint"] = json_or_null(w.master_fingerprint);
  j["derivation_path"] = json_or_null(w.derivation_path);
  j["network"] = w.network;
  j["gap_limit"] = w.gap_limit;
  j["is_watch_only"] = w.is_watch_only;
  j["manual_balance_sats"] = w.manual_balance_sats ? Json(*w.manual_balance_sats) : Json(nullptr);
  j["manual_cost_basis_fiat"] = w.manual_cost_basis_fiat ? Json(*w.manual_cost_basis_fiat) : Json(nullptr);
  j["color"] = json_or_null(w.color);
  j["icon"] = json_or_null(w.icon);
  j["notes"] = json_or_null(w.notes);
  j["archived"] = w.archived;
  j["last_synced_at"] = json_or_null(w.last_synced_at);
  j["created_at"] = w.created_at;
  j["updated_at"] = w.updated_at;
  return j;
}

std::vector<Command> wallets_commands() {
  return {
      {"list_wallets", RunMode::Inline, list_wallets},
      {"update_wallet", RunMode::Inline, update_wallet},
      {"archive_wallet", RunMode::Inline, archive_wallet},
      {"add_wallet", RunMode::Inline, handle_add_wallet},
      {"detect_source_type", RunMode::Inline, handle_detect_source_type},
      {"add_multisig_wallet", RunMode::Sync, handle_add_multisig_wallet},
      {"get_multisig_config", RunMode::Sync, handle_get_multisig_config},
      {"list_wallet_balances", RunMode::Sync, handle_list_wallet_balances},
      {"portfolio_summary", RunMode::Sync, handle_portfolio_summary},
      {"snapshot_wallets", RunMode::Sync, handle_snapshot_wallets},
  };
}

}  // namespace pelto
