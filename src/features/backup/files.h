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
#include "util/files.h"
#include "util/result.h"

namespace pelto::backup {

namespace fs = std::filesystem;

inline constexpr const char* kBusyText =
    "Pelto is still using its database (a sync or another task may be running). Nothing was changed; wait a "
    "moment and try again.";

// Removes every working file of the data folder with its SQLite companions (remove_with_wal), stopping at
// the first failure. Called by the erase, and at start before anything could be writing one.
Status remove_working_files(const fs::path& data_dir);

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
// renamed, folder flushed. Fails with the database's or the operating system's text.
Status copy_database(db::Connection& source, const fs::path& target);

// Writes `bytes` to `path` (created 0600, truncated) and flushes them to disk when `durable`.
Status write_file(const fs::path& path, std::span<const uint8_t> bytes, bool durable);
// A new, empty owner-only file (emptied when it exists), so that SQLite's own files beside it are
// owner-only too.
Status create_private_file(const fs::path& path);
// Flushes a folder's entries (after a rename or a delete) to disk.
Status flush_folder(const fs::path& dir);
// Fills `out` with the start of a file: the system's text on failure, "the file is shorter than expected"
// when it ends first.
Status read_file_into(const fs::path& path, std::span<uint8_t> out);
// Reads a whole file: the system's text on failure.
Result<std::vector<uint8_t>> read_whole_file(const fs::path& path);

// Test-only: each named step of a restore, a local copy and an erase calls the hook installed here (the
// crash tests kill the process from it). Nothing is installed in the application.
using StepHook = void (*)(std::string_view step);
void set_step_hook(StepHook hook);
void reach_step(std::string_view step);

}  // namespace pelto::backup
