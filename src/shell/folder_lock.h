// One running application per data folder, whatever the session bus can tell: an exclusive lock on a file
// in the folder, held until the process ends.
#pragma once

#include <filesystem>
#include <string>

namespace pelto::shell {

inline constexpr const char* kFolderLockName = "pelto.lock";

enum class FolderLock {
  Held,      // by this process, until it ends
  Taken,     // by another process, which has the folder's database open
  Unusable,  // the folder or its lock file cannot be made, or its file system keeps no locks
};

// Takes the lock on <data_dir>/pelto.lock, making the folder (0700) and the file (0600) when missing. The
// file is never closed, and no child process inherits it, so the lock ends exactly with this process.
FolderLock lock_data_folder(const std::filesystem::path& data_dir);

// The application identifier under which the application on this data folder is found on the session bus:
// "com.pelto.app.d" and 16 hexadecimal digits of the SHA-256 of the folder's resolved path.
std::string instance_id(const std::filesystem::path& data_dir);

// What a start says when the folder's lock is taken and the running application could not be reached.
std::string already_running_text(const std::filesystem::path& data_dir);

}  // namespace pelto::shell
