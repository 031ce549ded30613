// One running application per data folder, whatever the session bus can tell: an exclusive lock on the
// folder itself, held until the process ends. Nothing put inside the folder can stand in for the lock.
#pragma once

#include <filesystem>
#include <string>

#include "util/result.h"

namespace pelto::shell {

enum class FolderLock {
  Held,   // by this process, until it ends
  Taken,  // by another process, which has the folder's database open
};

// Takes an exclusive flock on the data folder itself, making the folder (0700) when missing. The folder
// stays open, and no child process inherits it, so the lock ends exactly with this process. Fails, naming
// the folder and the system's reason, with "the data folder … could not be created (…)" when it cannot be
// made, and "… cannot be locked against a second start (…)" when it cannot be opened or its file system
// keeps no locks: the start must not go on, as it could not tell whether another one has the database open.
Result<FolderLock> lock_data_folder(const std::filesystem::path& data_dir);

// The application identifier under which the application on this data folder is found on the session bus:
// "com.pelto.app.d" and 16 hexadecimal digits of the SHA-256 of the folder's resolved path.
std::string instance_id(const std::filesystem::path& data_dir);

// What a start says when the folder's lock is taken and the running application could not be reached.
std::string already_running_text(const std::filesystem::path& data_dir);

}  // namespace pelto::shell
