/*
 * Returns the data folder to its first-start state. Files are deleted while the database is
 * closed, and then the vault key is dropped, the pending restore is forgotten and the keychain
 * passphrase is removed. When the database stays busy, nothing is deleted and nothing else is
 * touched. Any other deletion failure still locks the vault and clears the pending restore before
 * that failure is reported.
 */
#include "features/backup/erase.h"

#include "features/vault/keychain.h"
#include "crypto/vault.h"
#include "features/backup/files.h"
#include "features/backup/restore.h"

namespace pelto::backup {
namespace {

// Copies first and the live database last: a kill half-way never leaves copies behind a fresh set-up.
Status delete_everything(const fs::path& dir) {
  std::error_code ec;
  fs::remove_all(dir / kBackupsFolder, ec);
  // A failure here returns before any database file is touched.
  if (ec) return fail("could not delete the local copies: " + ec.message());
  reach_step("copies-deleted");
  PELTO_CHECK(remove_with_wal(dir / kPreRestoreName));
  PELTO_CHECK(remove_working_copies(dir));
  reach_step("leftovers-deleted");
  return remove_with_wal(dir / kDatabaseFileName);
}

}  // namespace

Result<Json> erase_all_data(AppState& state, std::string_view confirm) {
  // The match is exact and case-sensitive.
  if (confirm != "ERASE") return fail("type ERASE to confirm");
  auto dir = PELTO_TRY(state.app_data_dir());
  Status outcome = with_database_closed(state, dir, [&] { return delete_everything(dir); });
  if (!outcome.ok() && outcome.error() == kBusyText) return outcome.take_error();
  auto vault = PELTO_TRY(state.vault_from_state());
  vault->take_key();
  state.clear_pending_restore();
  if (!outcome.ok()) return outcome.take_error();
  Json out = Json::object();
  // A keychain failure does not fail the erase; it only shows up as false in the answer.
  out["keychain_cleared"] = forget_keychain_passphrase().ok();
  return out;
}

}  // namespace pelto::backup
