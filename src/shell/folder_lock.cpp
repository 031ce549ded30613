#include "shell/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "bitcoin/hash.h"
#include "shell/setup.h"

namespace pelto::shell {

FolderLock lock_data_folder(const std::filesystem::path& data_dir) {
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  if (ec) return FolderLock::Unusable;
  std::filesystem::permissions(data_dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, ec);
  // Read-only is enough for flock, and works where the file exists in a folder that is not writable. Never
  // waiting: a named pipe put in the file's place would hold the open until something wrote to it.
  const int flags = O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  int fd = ::open((data_dir / kFolderLockName).c_str(), flags, 0600);
  if (fd < 0) return FolderLock::Unusable;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return FolderLock::Held;  // fd stays open for the process's life
  const int err = errno;
  ::close(fd);
  return err == EWOULDBLOCK ? FolderLock::Taken : FolderLock::Unusable;
}

std::string instance_id(const std::filesystem::path& data_dir) {
  std::error_code ec;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(data_dir, ec);
  if (ec) resolved = data_dir.lexically_normal();
  const std::string& text = resolved.native();
  auto digest = bitcoin::sha256({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  return std::string(kAppIdentifier) + ".d" + bitcoin::to_hex(digest).substr(0, 16);
}

std::string already_running_text(const std::filesystem::path& data_dir) {
  return "Pelto is already running on the data folder " + data_dir.string() +
         ", and this start could not reach it to bring its window to the front. Switch to its window, or "
         "close it before starting Pelto again.";
}

}  // namespace pelto::shell
