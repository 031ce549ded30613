// File-system helpers every layer shares: the operating system's error text, flushing to disk, and removing
// a file together with the files SQLite keeps beside a database.
#pragma once

#include <array>
#include <filesystem>
#include <string>

#include "util/result.h"

namespace pelto {

// What SQLite may keep beside a database file: its write-ahead log, shared memory and rollback journal.
inline constexpr const char* kWalSuffix = "-wal";
inline constexpr const char* kShmSuffix = "-shm";
inline constexpr const char* kJournalSuffix = "-journal";
inline constexpr std::array<const char*, 3> kSqliteCompanions = {kWalSuffix, kShmSuffix, kJournalSuffix};

// The operating system's text for an errno value ("No such file or directory").
std::string os_error_text(int err);

// Flushes a file, or a folder's entries (after a rename or a delete), to disk. Fails with the system's text.
Status flush_path(const std::filesystem::path& path);

// Deletes a file; absent is fine. Fails with "could not delete {path}: {why}".
Status remove_if_present(const std::filesystem::path& path);
// The same for the path and then each of its SQLite companions, stopping at the first failure.
Status remove_with_wal(const std::filesystem::path& path);

}  // namespace pelto
