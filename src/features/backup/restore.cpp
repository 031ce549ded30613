#include "features/backup/restore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "host/files.h"
#include "crypto/aes_gcm.h"
#include "crypto/backup_file.h"
#include "crypto/key_material.h"
#include "crypto/sealing.h"
#include "crypto/vault.h"
#include "db/migrations.h"
#include "db/pool.h"
#include "db/schema_table.h"
#include "db/stored_kinds.h"
#include "features/backup/files.h"
#include "features/backup/key_screen.h"
#include "features/backup/store.h"
#include "features/vault/autolock.h"

namespace pelto::backup {

Status with_database_closed(AppState& state, const fs::path& data_dir, const std::function<Status()>& work) {
  // One window at a time: a restore or an erase replaces or deletes what another one would be working on
  // (the live file, its pre-restore copy and that copy's temporary file).
  static std::mutex one_at_a_time;
  std::lock_guard<std::mutex> closed(one_at_a_time);
  std::weak_ptr<db::DbPool> old;
  {
    // Only the weak handle is kept: the pool closes its connections once no running command holds it.
    // Commands that ask for the database meanwhile wait for the one put back.
    auto pool = state.take_pool_to_replace();
    old = pool;
  }
  Status outcome = wait_until_database_free(data_dir, old);
  if (outcome.ok()) outcome = work();
  auto reopened = db::open_database(data_dir);
  if (!reopened.ok()) {
    state.pool_not_reopened(reopened.error());
    return reopened.take_error();
  }
  state.put_pool(*reopened);
  return outcome;
}

namespace {

fs::path database_path(const fs::path& dir) { return dir / kDatabaseFileName; }

// The live database copied (with its write-ahead log) to the pre-restore copy, then the log folded into
// the file so that the file alone is whole once the log is deleted.
Status keep_pre_restore_copy(const fs::path& live) {
  const fs::path kept = live.parent_path() / kPreRestoreName;
  auto conn = db::Connection::open(live.string());
  if (!conn.ok()) return fail(conn.error());
  sqlite3_busy_timeout((*conn)->raw(), 5000);
  if (auto copied = copy_database(**conn, kept); !copied.ok()) {
    // A live file SQLite cannot read is kept byte for byte: it is what the user may want back.
    std::error_code ec;
    fs::path temp = kept.string() + kTempSuffix;
    fs::copy_file(live, temp, fs::copy_options::overwrite_existing, ec);
    if (ec) return fail(ec.message());
    auto bytes = PELTO_TRY(read_whole_file(temp));
    PELTO_CHECK(write_file(temp, bytes, true));
    if (::rename(temp.c_str(), kept.c_str()) != 0) return fail(os_error_text(errno));
    PELTO_CHECK(flush_folder(live.parent_path()));
    return {};
  }
  reach_step("pre-restore-kept");
  // The first column answers 1 when the checkpoint could not finish.
  static constexpr const char* kFoldLog = "PRAGMA wal_checkpoint(TRUNCATE)";
  auto fold = (*conn)->prepare(kFoldLog);
  if (!fold.ok()) return db::sqlite_error(fold.error());
  auto row = fold->step();
  if (!row.ok()) return db::sqlite_error(row.error());
  if (*row && fold->column_int(0) != 0) return db::sqlite_error("database is locked");
  return {};
}

// The size of the schema table, read from the decrypted bytes; then the schema at the file's own version,
// the integrity, the key-material verdict, the migrations, the migrated schema and the kinds of its values,
// on the database written to the verify file; `check_vault` adds the vault checks of the current form.
Status check_restored_database(const fs::path& dir, std::span<const uint8_t> plaintext,
                               const std::function<Status(db::Connection&)>& check_vault) {
  if (!looks_like_sqlite(plaintext)) return backup_failure(BackupErrorKind::NotADatabase);
  // Measured on the bytes before SQLite opens them: it would parse the whole schema at the first statement
  // that needs it, and one of thousands of large entries takes a minute and gigabytes. (A file of the
  // current form was measured before it was read whole too; these are the bytes that were read.)
  if (!db::check_schema_table_size(plaintext).ok()) return backup_failure(BackupErrorKind::NotADatabase);
  const bool key_like = contains_extended_private_key(plaintext);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail(ec.message());
  const WorkingCopy verify = PELTO_TRY(WorkingCopy::make(dir, kVerifyName));
  PELTO_CHECK(verify.write(plaintext, false));

  auto check = [&]() -> Status {
    auto conn = db::Connection::open(verify.path().string());
    if (!conn.ok()) return backup_failure(BackupErrorKind::NotADatabase);
    sqlite3_busy_timeout((*conn)->raw(), 5000);
    auto version = db::schema_version(**conn);
    if (!version.ok() || *version < 0) return backup_failure(BackupErrorKind::NotADatabase);
    if (*version > db::kSchemaVersion) {
      return fail("this backup was made by a newer Pelto (database version " + std::to_string(*version) +
                  "; this Pelto reads up to version " + std::to_string(db::kSchemaVersion) +
                  "). Install a newer Pelto to restore it");
    }
    // Before anything reads a row: the integrity check evaluates the file's CHECK constraints and the
    // migrations fire its triggers, so a file that brought its own would have its SQL run, for as long as
    // that SQL likes. Nothing but what the steps make at the file's version goes on.
    if (!db::check_schema_at(**conn, *version).ok()) return backup_failure(BackupErrorKind::NotADatabase);
    {
      static constexpr const char* kIntegrity = "PRAGMA integrity_check";
      auto stmt = (*conn)->prepare(kIntegrity);
      if (!stmt.ok()) return backup_failure(BackupErrorKind::NotADatabase);
      auto row = stmt->step();
      if (!row.ok() || !*row || stmt->column_text(0) != "ok") return backup_failure(BackupErrorKind::NotADatabase);
    }
    if (key_like) {
      auto holds = database_holds_key_material(verify.path(), plaintext, dir);
      if (!holds.ok()) return backup_failure(BackupErrorKind::NotADatabase);
      if (*holds) return backup_failure(BackupErrorKind::KeyMaterial);
    }
    if (!db::migrate(**conn).ok()) return backup_failure(BackupErrorKind::NotADatabase);
    // The steps' own result checked too: a trigger or view on the live database would run later, with
    // every write the user makes.
    if (!db::check_current_schema(**conn).ok()) return backup_failure(BackupErrorKind::NotADatabase);
    // Values as the readers will take them, after the steps: one of another kind would fail every read of
    // its table, and nothing in the application writes over it.
    if (!db::check_stored_kinds(**conn).ok()) return backup_failure(BackupErrorKind::NotADatabase);
    return check_vault ? check_vault(**conn) : Status{};
  };
  return check();
}

// A key derived from a backup's header, kept for a later reading of a file with the same header.
struct DerivedKey {
  std::string header;
  VaultKey key;
};

bool starts_with_backup_magic(std::span<const uint8_t> file) {
  return file.size() >= kBackupMagic.size() && std::memcmp(file.data(), kBackupMagic.data(), kBackupMagic.size()) == 0;
}

// A backup of hundreds of megabytes would be held whole only to be refused for its schema: the schema
// table is measured first on its own pages, decrypted where they lie in the file under the key of its
// header. A file refused by that measure is refused outright once its tag verifies, read in pieces; with a
// tag that does not verify it gets the answer a whole reading gives. Every other file, and one whose form
// or header the whole reading refuses on its own, goes on to that reading, which checks everything again;
// the key derived here is left in `derived` for it.
Status look_at_schema_first(const ChosenFile& chosen, std::span<const uint8_t> passphrase,
                            std::optional<DerivedKey>& derived) {
  auto opened = open_chosen_file(chosen, false);
  struct stat st {};
  if (!opened.ok() || ::fstat(opened->fd(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) > kMaxBackupFileBytes)
    return {};
  const int fd = opened->fd();
  const auto size = static_cast<uint64_t>(st.st_size);
  std::vector<uint8_t> head(static_cast<size_t>(std::min<uint64_t>(size, 24 + kMaxBackupHeaderLength)));
  if (!read_at(fd, 0, head) || !starts_with_backup_magic(head)) return {};
  const auto parts = split_backup_file(head);
  if (!parts) return {};
  const auto header = read_backup_header(parts->header);
  if (!header.ok() || !backup_settings_supported(*header)) return {};
  auto key = derive_vault_key(passphrase, kdf_params_of(*header));
  if (!key.ok()) return {};
  derived = DerivedKey{std::string(parts->header), *key};
  const uint64_t at = parts->associated_data.size() + kGcmNonceSize;
  if (size < at + kGcmTagSize) return {};
  const uint64_t plain_size = size - at - kGcmTagSize;
  auto measured = db::check_schema_table_size(plain_size, [&](uint64_t offset, std::span<uint8_t> into) {
    return offset <= plain_size && into.size() <= plain_size - offset && read_at(fd, at + offset, into) &&
           aes256gcm_decrypt_unverified_at(key->bytes(), parts->nonce, offset, into);
  });
  if (measured.ok()) return {};
  const bool verified = aes256gcm_verify_in_pieces(
      key->bytes(), parts->nonce, parts->associated_data, size - at,
      [&](uint64_t offset, std::span<uint8_t> into) { return read_at(fd, at + offset, into); });
  return backup_failure(verified ? BackupErrorKind::NotADatabase : BackupErrorKind::WrongPassphraseOrDamaged);
}

// Steps of the current form up to the decrypted database, which is opened where it lies in `file`: the
// key derived from the header's parameters (or the one `derived` holds for the same header) goes to `key`.
Result<std::span<uint8_t>> open_current_form(std::span<uint8_t> file, std::span<const uint8_t> passphrase,
                                             const std::optional<DerivedKey>& derived, std::optional<VaultKey>& key,
                                             std::string& header_salt) {
  if (!starts_with_backup_magic(file)) return backup_failure(classify_foreign_file(file));
  auto parts = split_backup_file(file);
  if (!parts) return backup_failure(BackupErrorKind::NotABackup);
  auto header = read_backup_header(parts->header);
  if (!header.ok()) return backup_failure(BackupErrorKind::OtherFailure, header.error());
  if (!backup_settings_supported(*header)) return backup_failure(BackupErrorKind::UnsupportedSettings);
  auto fresh = derived && derived->header == parts->header ? Result<VaultKey>(derived->key)
                                                           : derive_vault_key(passphrase, kdf_params_of(*header));
  if (!fresh.ok()) return backup_failure(BackupErrorKind::VaultFailure, fresh.error());
  header_salt = header->kdf.salt_b64;
  auto plain = decrypt_backup_in_place(*fresh, file);
  if (!plain) return backup_failure(BackupErrorKind::WrongPassphraseOrDamaged);
  key = *fresh;
  return *plain;
}

Result<Json> answer_after_restore(AppState& state) {
  auto conn = PELTO_TRY(state.connection_from_state());
  int64_t wallets = PELTO_TRY(count_wallets(*conn));
  state.clear_pending_restore();
  Json out = Json::object();
  out["wallets"] = wallets;
  return out;
}

Result<Json> restore_older_form(AppState& state, std::vector<uint8_t> file) {
  auto key = PELTO_TRY(vault_key_copy(state));
  if (!key) return backup_failure(BackupErrorKind::OlderFormatNeedsVault);
  if (file.size() <= 19) return fail("not a valid Pelto export file");
  auto plain = decrypt_blob(*key, std::span(file).subspan(8, 12), std::span(file).subspan(20));
  if (!plain.ok())
    return fail("decryption failed: this older backup belongs to a different vault passphrase, or the file is damaged");
  std::vector<uint8_t>().swap(file);
  auto dir = PELTO_TRY(state.app_data_dir());
  PELTO_CHECK(check_restored_database(dir, plain->bytes(), nullptr));
  PELTO_CHECK(with_database_closed(state, dir, [&] { return swap_database_file(dir, plain->bytes()); }));
  return answer_after_restore(state);
}

}  // namespace

Status swap_database_file(const fs::path& dir, std::span<const uint8_t> plaintext) {
  const fs::path live = database_path(dir);
  const WorkingCopy incoming = PELTO_TRY(WorkingCopy::make(dir, kRestoreName));
  PELTO_CHECK(incoming.write(plaintext, true));
  reach_step("restore-written");
  std::error_code ec;
  if (fs::exists(live, ec)) PELTO_CHECK(keep_pre_restore_copy(live));
  reach_step("pre-restore-done");
  PELTO_CHECK(remove_if_present(live.string() + kWalSuffix));
  (void)remove_if_present(live.string() + kShmSuffix);
  reach_step("wal-removed");
  if (::rename(incoming.path().c_str(), live.c_str()) != 0) return fail(os_error_text(errno));
  PELTO_CHECK(flush_folder(dir));
  reach_step("swapped");
  return {};
}

Result<Json> restore_backup_file(AppState& state, std::span<const uint8_t> passphrase) {
  auto pending = state.pending_restore();
  if (!pending) return fail("choose a backup file first");
  std::optional<DerivedKey> derived;
  PELTO_CHECK(look_at_schema_first(*pending, passphrase, derived));
  auto file = PELTO_TRY(read_file_limited(*pending, kMaxBackupFileBytes, "that file is too large to be a Pelto backup"));
  if (file.size() >= kOlderBackupMagic.size() &&
      std::memcmp(file.data(), kOlderBackupMagic.data(), kOlderBackupMagic.size()) == 0)
    return restore_older_form(state, std::move(file));

  auto dir = PELTO_TRY(state.app_data_dir());
  std::optional<VaultKey> key;
  Status outcome = with_database_closed(state, dir, [&]() -> Status {
    std::string header_salt;
    std::span<uint8_t> plain = PELTO_TRY(open_current_form(file, passphrase, derived, key, header_salt));
    auto check_vault = [&](db::Connection& conn) -> Status {
      auto mismatch = backup_failure(BackupErrorKind::VaultMismatch);
      auto params = load_kdf_params(conn);
      if (!params.ok() || params->salt_b64 != header_salt) return mismatch;
      auto proved = unlock_with_passphrase(passphrase, *params);
      // Same salt but other costs would give another key: the two must be the same key.
      if (!proved.ok() || !(*proved == *key)) return mismatch;
      return {};
    };
    PELTO_CHECK(check_restored_database(dir, plain, check_vault));
    return swap_database_file(dir, plain);
  });
  if (!outcome.ok()) return outcome.take_error();
  auto vault = PELTO_TRY(state.vault_from_state());
  vault->put_key(*key);
  key->wipe();
  // The front end learns of the unlock only after the answer: no idle time from before counts against it.
  state.auto_lock_tracker()->reset_activity();
  return answer_after_restore(state);
}

}  // namespace pelto::backup
