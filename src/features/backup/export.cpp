#include "features/backup/export.h"

#include "host/files.h"
#include "crypto/backup_file.h"
#include "crypto/sealing.h"
#include "features/backup/files.h"
#include "features/backup/key_screen.h"
#include "features/backup/store.h"
#include "runtime/scratch_files.h"

namespace pelto::backup {

Result<BuiltBackup> build_encrypted_backup(const fs::path& data_dir, db::DbPool& pool, const VaultKey& key,
                                           const KdfParams& params) {
  const fs::path copy = data_dir / kExportCopyName;
  const fs::path compact = data_dir / kCompactName;
  // Each holds the whole database: should the process end before they are removed here, it removes them.
  ScratchFile copy_registered = PELTO_TRY(scratch_files().track(copy));
  ScratchFile compact_registered = PELTO_TRY(scratch_files().track(compact));
  auto build = [&]() -> Result<BuiltBackup> {
    {
      auto conn = PELTO_TRY(pool.get());
      PELTO_CHECK(copy_database(*conn, copy));
    }
    reach_step("export-copied");
    std::error_code ec;
    auto size = fs::file_size(copy, ec);
    if (ec) return fail(ec.message());
    // The copy is read straight into the file's buffer and sealed there: the database is held once.
    BackupFileBuffer buffer = start_backup_file(new_backup_header(params), static_cast<size_t>(size));
    PELTO_CHECK(read_file_into(copy, buffer.plaintext()));
    BuiltBackup built;
    built.key_material = PELTO_TRY(database_holds_key_material(copy, buffer.plaintext(), compact));
    if (built.key_material) return built;
    PELTO_CHECK(seal_backup_file_in_place(key, buffer));
    built.file = std::move(buffer.file);
    return built;
  };
  auto built = build();
  (void)remove_with_wal(copy);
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
  auto dir = PELTO_TRY(state.app_data_dir());
  auto pool = PELTO_TRY(state.pool_from_state());
  KdfParams params;
  {
    auto conn = PELTO_TRY(pool->get());
    params = PELTO_TRY(load_kdf_params(*conn));
  }
  auto built = PELTO_TRY(build_encrypted_backup(dir, *pool, *key, params));
  if (built.key_material) {
    // Deleted text can linger in free pages and in the write-ahead log: compact both away and try once more.
    if (auto conn = pool->get(); conn.ok()) {
      (void)(*conn)->exec("VACUUM;");
      (void)(*conn)->exec("PRAGMA wal_checkpoint(TRUNCATE);");
    }
    built = PELTO_TRY(build_encrypted_backup(dir, *pool, *key, params));
    if (built.key_material) return fail(locate_key_material(*pool));
  }
  PELTO_CHECK(write_chosen_file(state, *chosen, built.file));
  {
    auto conn = PELTO_TRY(pool->get());
    PELTO_CHECK(insert_backup_log(*conn, name, static_cast<int64_t>(built.file.size()), "export"));
  }
  return Json(name);
}

}  // namespace pelto::backup
