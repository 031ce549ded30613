// Automatic local copies: a plain copy of the database in the "backups" folder at every start and on
// demand, the 14 newest kept, each logged in backup_log.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "db/pool.h"
#include "util/result.h"

namespace pelto::backup {

inline constexpr size_t kLocalCopiesKept = 14;

// "pelto-20261213T182107Z.db": the copy's name for the current UTC second.
std::string local_copy_name();
// True when the path's extension is exactly "db".
bool is_db_file(const std::filesystem::path& path);

// Copies the database to backups/<name> (folder 0700, file 0600), logs it as "automatic" and prunes the
// folder to the 14 newest "*.db" files. One copy at a time: a second waits for the first (in the same
// second it then replaces the first's file with a newer whole copy). Answers the copy's full path; fails
// with the first step's text (what was done before it stays). A copy the folder does not take says so,
// naming the folder and why: "could not make the local copy in the backups folder {folder}: {why}".
Result<std::string> make_local_backup(const std::filesystem::path& data_dir, db::DbPool& pool);

}  // namespace pelto::backup
