// The files of the data folder that backups, restores and erasing work on, and the file operations they
// share: consistent copies of a live database, writes that land whole or not at all, and telling whether
// the database is still open.
//
// Every file is written under a temporary name (never ending in ".db"), flushed, renamed into place and
// the folder flushed, so a kill at any moment leaves either the old file or the new one under a final name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/pool.h"
#include "db/sqlite.h"
#include "runtime/data_folder.h"
#include "runtime/working_files.h"
#include "util/files.h"
#include "util/result.h"

namespace pelto::backup {

namespace fs = std::filesystem;

// Removes every working copy of the data folder (is_working_copy, runtime/data_folder.h), stopping at the
// first failure ("could not delete {path}: {why}"). Called by the erase, and at start before anything could
// be writing one.
Status remove_working_copies(const fs::path& data_dir);

// What a working copy answers when its name no longer leads to the file it made.
inline constexpr const char* kWorkingCopyLost =
    "Pelto's working copy of its database was removed or replaced while in use";

// A working copy of the database in the data folder under a name of its own: `stem` (a copy stem,
// util/data_folder_names.h) followed by "-" and six letters or digits, so that any number of exports,
// restores and key screens at once each work in a file of their own. `make` creates it empty and
// owner-only, never opening a file that is there, and holds it open: what is read back is read through
// that descriptor, from the file that was made. Registered from its creation, so that the process's end
// removes it (runtime/working_files.h); removed with its SQLite companions when this goes.
class WorkingCopy {
 public:
  // Fails with kProcessEndingText once the process is ending, or with the system's text.
  static Result<WorkingCopy> make(const fs::path& data_dir, const char* stem);
  WorkingCopy(WorkingCopy&& other) noexcept;
  WorkingCopy(const WorkingCopy&) = delete;
  WorkingCopy& operator=(const WorkingCopy&) = delete;
  WorkingCopy& operator=(WorkingCopy&&) = delete;
  ~WorkingCopy();

  // Where SQLite opens it.
  const fs::path& path() const { return registration_.path(); }
  // Writes `bytes` from the file's start, flushed to disk when `durable`: the system's text on failure.
  Status write(std::span<const uint8_t> bytes, bool durable) const;
  // The file's size, once its name is found to lead to it still (kWorkingCopyLost when not: whatever
  // SQLite wrote by that name went elsewhere), or the system's text.
  Result<uint64_t> size() const;
  // Fills `out` from the file's start: the system's text, or "the file is shorter than expected".
  Status read_into(std::span<uint8_t> out) const;
  // size() and then that many bytes.
  Result<std::vector<uint8_t>> read_all() const;

 private:
  WorkingCopy(WorkingFile registration, int fd) : registration_(std::move(registration)), fd_(fd) {}
  WorkingFile registration_;
  int fd_ = -1;
};

// Whether the database of the data folder is open: a connection of `pool` (the pool just taken out of the
// state; it stays alive while a running command holds one of its connections) is still live, or any
// process (this one too: a command still holding a connection of an earlier pool) holds a lock on
// "pelto.db" or its "-shm" file. Locks are read from /proc/locks; the file is never opened to find out,
// since closing any descriptor of it would drop this process's SQLite locks.
bool database_in_use(const fs::path& data_dir, const std::weak_ptr<db::DbPool>& pool);
// Waits up to 2 s, testing every 50 ms, for the database to be free: the busy text when it stays open.
Status wait_until_database_free(const fs::path& data_dir, const std::weak_ptr<db::DbPool>& pool);

// Copies the database open on `source` to `target` through SQLite's online backup API, so the copy is one
// committed state whatever other connections write meanwhile: written to target + ".tmp" (0600), flushed,
// renamed, folder flushed. Fails with the database's or the operating system's text. Two copies to one
// target at once would share that temporary file: callers make one at a time.
Status copy_database(db::Connection& source, const fs::path& target);
// The same into a working copy, which is read back and removed, never kept: not flushed to disk.
Status copy_database_into(db::Connection& source, const WorkingCopy& copy);

// Writes `bytes` to `path` (created 0600, truncated) and flushes them to disk when `durable`.
Status write_file(const fs::path& path, std::span<const uint8_t> bytes, bool durable);
// A new, empty owner-only file (emptied when it exists), so that SQLite's own files beside it are
// owner-only too.
Status create_private_file(const fs::path& path);
// Flushes a folder's entries (after a rename or a delete) to disk.
Status flush_folder(const fs::path& dir);
// Fills `into` from `offset` of an open file: false when a read fails or the file ends first (errno is then
// the failure's, or 0).
bool read_at(int fd, uint64_t offset, std::span<uint8_t> into);
// Reads a whole file: the system's text on failure.
Result<std::vector<uint8_t>> read_whole_file(const fs::path& path);

// Test-only: each named step of a restore, an export, a local copy and an erase calls the hook installed here (the
// crash tests kill the process from it). Nothing is installed in the application.
using StepHook = void (*)(std::string_view step);
void set_step_hook(StepHook hook);
void reach_step(std::string_view step);

}  // namespace pelto::backup
