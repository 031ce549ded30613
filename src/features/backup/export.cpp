#include "features/backup/export.h"

#include "host/files.h"
#include "crypto/backup_file.h"
#include "crypto/sealing.h"
#include "features/backup/files.h"
#include "features/backup/key_screen.h"
#include "features/backup/store.h"

namespace pelto::backup {

namespace {

constexpr const char* kVaultChanged =
    "the vault was erased, or replaced by a restore, while the backup was being made; nothing was written";

}  // namespace

Result<BuiltBackup> build_encrypted_backup(const fs::path& data_dir, db::DbPool& pool, const VaultKey& key,
                                           const KdfParams& params) {
  // A copy of its own, read back through the descriptor that made it: another export, restore or key
  // screen at work meanwhile has files of its own, so what is sealed is exactly the copy made here.
  WorkingCopy copy = PELTO_TRY(WorkingCopy::make(data_dir, kExportCopyName));
  {
    auto conn = PELTO_TRY(pool.get());
    PELTO_CHECK(copy_database_into(*conn, copy));
  }
  reach_step("export-copied");
  const uint64_t size = PELTO_TRY(copy.size());
  // The copy is read straight into the file's buffer and sealed there: the database is held once.
  BackupFileBuffer buffer = start_backup_file(new_backup_header(params), static_cast<size_t>(size));
  PELTO_CHECK(copy.read_into(buffer.plaintext()));
  BuiltBackup built;
  built.key_material = PELTO_TRY(database_holds_key_material(copy.path(), buffer.plaintext(), data_dir)) ||
                       PELTO_TRY(database_holds_secret_text(copy.path()));
  if (built.key_material) return built;
  PELTO_CHECK(seal_backup_file_in_place(key, buffer));
  built.file = std::move(buffer.file);
  return built;
}

Result<Json> export_encrypted_backup(AppState& state) {
  {
    auto proof = PELTO_TRY(vault_key_copy(state));
    if (!proof) return vault_locked_error();
  }
  auto chosen = PELTO_TRY(pick_file_to_save(state, "Save encrypted vault backup", "pelto-vault-backup.peltobak",
                                            "Pelto encrypted backup", {"peltobak"}));
  if (!chosen) return Json(nullptr);
  std::string name = chosen_file_name(*chosen);
  auto key = PELTO_TRY(vault_key_copy(state));
  if (!key) return vault_locked_error();
  reach_step("export-key-copied");
  auto dir = PELTO_TRY(state.app_data_dir());
  auto pool = PELTO_TRY(state.pool_from_state());
  KdfParams params;
  {
    auto conn = PELTO_TRY(pool->get());
    auto loaded = load_kdf_params(*conn);
    if (!loaded.ok() && loaded.error() != kVaultNotSetUp) return loaded.take_error();
    // The key was copied before the database was reached: an erase or a restore in between leaves no
    // vault, or another one, and a file sealed under one vault's parameters with another's key would open
    // with neither passphrase.
    if (!loaded.ok() || !key_opens_canary(*key, *loaded))
      return fail("could not make the backup " + name + ": " + kVaultChanged);
    params = std::move(loaded).value();
  }
  // Whatever stops the build is told as the chosen file's: nothing was written there.
  auto build = [&]() -> Result<BuiltBackup> {
    auto made = build_encrypted_backup(dir, *pool, *key, params);
    if (!made.ok()) return fail("could not make the backup " + name + ": " + made.error());
    return made;
  };
  auto built = PELTO_TRY(build());
  if (built.key_material) {
    // Deleted text can linger in free pages and in the write-ahead log: compact both away and try once more.
    if (auto conn = pool->get(); conn.ok()) {
      (void)(*conn)->exec("VACUUM;");
      (void)(*conn)->exec("PRAGMA wal_checkpoint(TRUNCATE);");
    }
    built = PELTO_TRY(build());
    if (built.key_material) return fail(locate_key_material(*pool));
  }
  PELTO_CHECK(write_chosen_file(state, *chosen, built.file));
  // The file is written whatever happens to the log row: a failure here says so.
  Status logged = [&]() -> Status {
    auto conn = PELTO_TRY(pool->get());
    return insert_backup_log(*conn, name, static_cast<int64_t>(built.file.size()), "export");
  }();
  if (!logged.ok())
    return fail("the backup " + name + " was saved, but Pelto could not add it to its list of backups: " +
                logged.error());
  return Json(name);
}

}  // namespace pelto::backup
