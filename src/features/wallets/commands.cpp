// The wallet record and the wallet commands; the handlers of every wallet command are plugged in here.
#include "features/wallets/wallet.h"


#include <cstdio>

#include "bitcoin/screen_fields.h"
#include "dispatch/dispatcher.h"
#include "dispatch/features.h"
#include "features/wallets/handlers.h"
#include "db/fields.h"
#include "db/row_reader.h"

namespace pelto {

namespace {

// SELECT * feeds map_wallet_row, which fills a Wallet from the columns listed in kWalletFields.
constexpr const char* kLoadWallet = "SELECT * FROM wallets WHERE id = ?1";
// Oldest wallet first; archived rows are left out unless the caller asks for them through
// kListAll.
constexpr const char* kListActive = "SELECT * FROM wallets WHERE archived = 0 ORDER BY created_at ASC";
constexpr const char* kListAll = "SELECT * FROM wallets ORDER BY created_at ASC";
// The flag is bound as ?1, so this one statement both archives and restores a wallet; %f gives
// seconds with milliseconds, so updated_at is a UTC ISO-8601 time. An id that matches no row
// changes nothing and raises no error.
constexpr const char* kArchive =
    "UPDATE wallets SET archived = ?1, updated_at = strftime('%Y-%m-%dT%H:%M:%fZ','now') WHERE id = ?2";

// One statement per patchable column, run in this order.
#define PELTO_PATCH_SQL(column) \
  "UPDATE wallets SET " column " = ?1, updated_at = strftime('%Y-%m-%dT%H:%M:%fZ','now') WHERE id = ?2"
// The column name is spliced into the text at compile time and only the value is bound, as ?1,
// with the wallet id as ?2; the apply lambda in update_wallet binds in that same order.
constexpr const char* kPatchName = PELTO_PATCH_SQL("name");
constexpr const char* kPatchCustody = PELTO_PATCH_SQL("custody_type");
constexpr const char* kPatchRisk = PELTO_PATCH_SQL("risk_level");
constexpr const char* kPatchColor = PELTO_PATCH_SQL("color");
constexpr const char* kPatchNotes = PELTO_PATCH_SQL("notes");
// The balance rule in balances.cpp reads this column only for wallets whose source_type is manual.
constexpr const char* kPatchBalance = PELTO_PATCH_SQL("manual_balance_sats");
constexpr const char* kPatchBasis = PELTO_PATCH_SQL("manual_cost_basis_fiat");
#undef PELTO_PATCH_SQL

// The row's columns, which are also the answer's keys in order.
constexpr Field<Wallet> kWalletFields[] = {
    {"id", &Wallet::id},
    {"name", &Wallet::name},
    {"custody_type", &Wallet::custody_type},
    {"risk_level", &Wallet::risk_level},
    {"source_type", &Wallet::source_type},
    {"descriptor", &Wallet::descriptor},
    {"change_descriptor", &Wallet::change_descriptor},
    {"xpub", &Wallet::xpub},
    {"master_fingerprint", &Wallet::master_fingerprint},
    {"derivation_path", &Wallet::derivation_path},
    {"network", &Wallet::network},
    {"gap_limit", &Wallet::gap_limit},
    {"is_watch_only", &Wallet::is_watch_only},
    {"manual_balance_sats", &Wallet::manual_balance_sats},
    {"manual_cost_basis_fiat", &Wallet::manual_cost_basis_fiat},
    {"color", &Wallet::color},
    {"icon", &Wallet::icon},
    {"notes", &Wallet::notes},
    {"archived", &Wallet::archived},
    {"last_synced_at", &Wallet::last_synced_at},
    {"created_at", &Wallet::created_at},
    {"updated_at", &Wallet::updated_at},
};

// `update_wallet`'s `patch` record: only the fields present change.
struct WalletPatch {
  // An absent key leaves a field as nullopt and its column untouched, so a patch can set these
  // columns but never clear one to NULL.
  std::optional<std::string> name, custody_type, risk_level, color, notes;
  std::optional<int64_t> manual_balance_sats;
  std::optional<double> manual_cost_basis_fiat;
};
// The patch record's keys are snake_case column names, while the command's own arguments, such as
// id and includeArchived, are camelCase.
constexpr Field<WalletPatch> kWalletPatchFields[] = {
    {"name", &WalletPatch::name},
    {"custody_type", &WalletPatch::custody_type},
    {"risk_level", &WalletPatch::risk_level},
    {"color", &WalletPatch::color},
    {"notes", &WalletPatch::notes},
    {"manual_balance_sats", &WalletPatch::manual_balance_sats},
    {"manual_cost_basis_fiat", &WalletPatch::manual_cost_basis_fiat},
};

// includeArchived is optional and defaults to false; each row is written by write_wallet, so the
// answer's keys follow kWalletFields in order.
Result<Json> list_wallets(AppState& state, Args& args) {
  bool include_archived = PELTO_TRY(args.opt_boolean("includeArchived")).value_or(false);
  auto conn = PELTO_TRY(state.connection_from_state());
  auto query = PELTO_TRY(conn->prepare(include_archived ? kListAll : kListActive));
  auto wallets = PELTO_TRY(collect_wallet_rows(query));
  Json out = Json::array();
  for (const Wallet& w : wallets) out.push_back(write_wallet(w));
  return out;
}

// Texts are screened and the patch is read before any connection is opened, so a malformed patch
// changes nothing. For the patch {name: "A", risk_level: "extreme"}, the name is stored,
// check_risk_level then fails, and the risk level and every later column stay as they were.
Result<Json> update_wallet(AppState& state, Args& args) {
  std::string id = PELTO_TRY(args.text("id"));
  WalletPatch patch;
  PELTO_CHECK(read_arg_fields<WalletPatch>(PELTO_TRY(args.record("patch")), patch, kWalletPatchFields));
  PELTO_CHECK(bitcoin::screen_note_texts({patch.name, patch.notes, patch.color}));
  auto conn = PELTO_TRY(state.connection_from_state());
  // This is a generic lambda over optional<string>, optional<int64_t> and optional<double>:
  // nullopt succeeds without running SQL, and each present field runs its own UPDATE that stamps
  // updated_at again.
  auto apply = [&](const char* sql, const auto& value) -> Status {
    if (!value) return {};
    auto stmt = PELTO_TRY(conn->prepare(sql));
    stmt.bind(1, *value).bind(2, id);
    return stmt.run();
  };
  PELTO_CHECK(apply(kPatchName, patch.name));
  // Each choice is checked where the table would refuse it: the statements before it stay applied.
  if (patch.custody_type) PELTO_CHECK(check_custody_type(*patch.custody_type));
  PELTO_CHECK(apply(kPatchCustody, patch.custody_type));
  if (patch.risk_level) PELTO_CHECK(check_risk_level(*patch.risk_level));
  PELTO_CHECK(apply(kPatchRisk, patch.risk_level));
  PELTO_CHECK(apply(kPatchColor, patch.color));
  PELTO_CHECK(apply(kPatchNotes, patch.notes));
  PELTO_CHECK(apply(kPatchBalance, patch.manual_balance_sats));
  PELTO_CHECK(apply(kPatchBasis, patch.manual_cost_basis_fiat));
  // The answer is read back from the table, so it shows the stored values and the new updated_at;
  // for an unknown id the UPDATEs match no row and load_wallet then fails with db::kNoRows.
  return write_wallet(PELTO_TRY(load_wallet(*conn, id)));
}

// Both arguments are required, and the answer is JSON null rather than the changed row.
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

// Any field that fails to read fails the whole row, and no partly filled Wallet is returned.
Result<Wallet> map_wallet_row(const db::Statement& row) {
  db::RowReader r(row);
  Wallet w;
  PELTO_CHECK(read_row_fields<Wallet>(r, w, kWalletFields));
  return w;
}

// When no row matches, the result is the error db::kNoRows rather than an empty optional.
Result<Wallet> load_wallet(db::Connection& conn, std::string_view id) {
  auto stmt = PELTO_TRY(conn.prepare(kLoadWallet));
  stmt.bind(1, id);
  if (!PELTO_TRY(stmt.step())) return fail(db::kNoRows);
  return map_wallet_row(stmt);
}

// The caller prepares and binds the query; the first row that fails stops the loop and discards
// the rows already collected.
Result<std::vector<Wallet>> collect_wallet_rows(db::Statement& query) {
  std::vector<Wallet> out;
  while (PELTO_TRY(query.step())) out.push_back(PELTO_TRY(map_wallet_row(query)));
  return out;
}

// Ordering by address_index and then by address text gives a repeatable order, including for rows
// that share an index or have none.
Result<std::vector<std::string>> load_watched_addresses(db::Connection& conn, std::string_view wallet_id) {
  static constexpr const char* kSelectAddresses =
      "SELECT address FROM addresses WHERE wallet_id = ?1 ORDER BY address_index ASC, address ASC";
  auto stmt = PELTO_TRY(conn.prepare(kSelectAddresses));
  stmt.bind(1, wallet_id);
  std::vector<std::string> out;
  while (PELTO_TRY(stmt.step())) out.push_back(PELTO_TRY(db::RowReader(stmt).text("address")));
  return out;
}

Json write_wallet(const Wallet& w) { return write_fields<Wallet>(w, kWalletFields); }

// Maps each command name to its run mode and handler; the handlers declared in handlers.h are
// defined in the other wallet files.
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
