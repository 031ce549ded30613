// The backup commands: encrypted export and restore, local copies with their log, erasing all data.
#include "host/files.h"
#include "dispatch/passphrase_arg.h"
#include "dispatch/features.h"
#include "features/backup/erase.h"
#include "features/backup/export.h"
#include "features/backup/local_copy.h"
#include "features/backup/restore.h"
#include "features/backup/store.h"

namespace pelto {
namespace {

// The handler ignores its arguments; everything the export needs comes from the state.
Outcome export_encrypted_backup(AppState& state, Args&) { return backup::export_encrypted_backup(state); }

// When the dialog is cancelled the handler answers null and the state is left alone. Otherwise the
// chosen file is kept in the state as the pending restore, and only its name goes back.
Outcome pick_backup_to_restore(AppState& state, Args&) {
  auto chosen = PELTO_TRY(pick_file_to_open(state, "Choose an encrypted Pelto backup", "Pelto encrypted backup",
                                            {"peltobak"}));
  if (!chosen) return Json(nullptr);
  std::string name = chosen_file_name(*chosen);
  state.set_pending_restore(std::move(*chosen));
  return Json(name);
}

Outcome restore_encrypted_backup(AppState& state, Args& args) {
  // The passphrase comes from the "passphrase" argument. If it cannot be read, the handler stops
  // before any restore work.
  PassphraseArg passphrase(args, "passphrase");
  PELTO_CHECK(passphrase.read());
  return backup::restore_backup_file(state, passphrase.bytes().bytes());
}

Outcome run_local_backup(AppState& state, Args&) {
  auto dir = PELTO_TRY(state.app_data_dir());
  auto pool = PELTO_TRY(state.pool_from_state());
  // Needs both the data folder and the pool; either failing stops the handler before the copy.
  return Json(PELTO_TRY(backup::make_local_backup(dir, *pool)));
}

Outcome list_backups(AppState& state, Args&) {
  auto conn = PELTO_TRY(state.connection_from_state());
  auto entries = PELTO_TRY(backup::list_backup_log(*conn));
  Json out = Json::array();
  // Each log entry is turned into JSON in the order the log returned it.
  for (const auto& entry : entries) out.push_back(backup::backup_log_entry_json(entry));
  return out;
}

Outcome erase_all_data(AppState& state, Args& args) {
  // The confirmation text is passed through unchecked; the erase itself refuses anything else.
  auto confirm = PELTO_TRY(args.text("confirm"));
  return backup::erase_all_data(state, confirm);
}

}  // namespace

// Each entry gives a command name, its run mode and its handler. The two handlers that open a file
// dialog run Async, and the rest run Sync.
std::vector<Command> backup_commands() {
  return {
      {"export_encrypted_backup", RunMode::Async, export_encrypted_backup},
      {"pick_backup_to_restore", RunMode::Async, pick_backup_to_restore},
      {"restore_encrypted_backup", RunMode::Sync, restore_encrypted_backup},
      {"run_local_backup", RunMode::Sync, run_local_backup},
      {"list_backups", RunMode::Sync, list_backups},
      {"erase_all_data", RunMode::Sync, erase_all_data},
  };
}

}  // namespace pelto
