// Exporting the whole database as one encrypted backup file.
#pragma once

#include <filesystem>
#include <vector>

#include "crypto/vault.h"
#include "db/pool.h"
#include "state.h"
#include "util/result.h"

namespace pelto::backup {

struct BuiltBackup {
  bool key_material = false;  // refused: the file is empty
  std::vector<uint8_t> file;
};

// A file of the current form holding one committed state of the database (taken through SQLite's online
// backup API into a working copy of its own, WorkingCopy, read back through its descriptor and removed
// again), unless the database holds key material or, in its text, any other spending secret. Any number may
// be built at once.
Result<BuiltBackup> build_encrypted_backup(const std::filesystem::path& data_dir, db::DbPool& pool,
                                           const VaultKey& key, const KdfParams& params);

// The export command: asks where to save, writes the file, logs it. Answers the file's name, or null when
// the dialog was cancelled. Should the process end meanwhile, its working copy and the working file beside
// the chosen file go with it (runtime/working_files.h), and the chosen file is left as it was.
Result<Json> export_encrypted_backup(AppState& state);

}  // namespace pelto::backup
