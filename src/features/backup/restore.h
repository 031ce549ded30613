// Restoring an encrypted backup, and the closed-database window that restore and erase share.
#pragma once

#include <filesystem>
#include <functional>
#include <span>

#include "crypto/secure_buffer.h"
#include "state.h"
#include "util/result.h"

namespace pelto::backup {

inline constexpr uint64_t kMaxBackupFileBytes = 536'870'912;  // 512 MiB

// Takes the pool out of the state (AppState::take_pool_to_replace: other commands wait for it), waits for
// the database to be free (kBusyText when it is not), runs `work`, then opens the database again whatever
// happened; one such window at a time, a second waiting for the first to end. A failed reopen leaves the
// slot answering its text (AppState::pool_not_reopened), which replaces the outcome; otherwise the new pool
// is put back and the outcome is the wait's or the work's.
Status with_database_closed(AppState& state, const std::filesystem::path& data_dir, const std::function<Status()>& work);

// Replaces "pelto.db" with `plaintext`: written to a working copy of its own (WorkingCopy) and flushed; the live
// database (with what its write-ahead log holds) copied to the pre-restore copy and folded into its file; the log
// deleted (the swap stops if it cannot be, since a stale log would be replayed onto the new file); then the new file
// renamed into place. A kill at any point leaves the old or the new database whole.
Status swap_database_file(const std::filesystem::path& data_dir, std::span<const uint8_t> plaintext);

// The restore command's work after the file is chosen: both file forms, every check before the live file
// is touched. Answers {"wallets": n}.
Result<Json> restore_backup_file(AppState& state, std::span<const uint8_t> passphrase);

}  // namespace pelto::backup
