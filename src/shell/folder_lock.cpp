#include "shell/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "bitcoin/hash.h"
#include "shell/setup.h"
#include "util/files.h"

namespace pelto::shell {
namespace {

Error uncreatable(const std::filesystem::path& data_dir, const std::error_code& ec) {
  return fail("the data folder " + data_dir.string() + " could not be created (" + ec.message() + ")");
}

Error unlockable(const std::filesystem::path& data_dir, int err) {
  return fail("the data folder " + data_dir.string() + " cannot be locked against a second start (" +
              os_error_text(err) + ")");
}

}  // namespace

Result<FolderLock> lock_data_folder(const std::filesystem::path& data_dir) {
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  if (ec) return uncreatable(data_dir, ec);
  std::filesystem::permissions(data_dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, ec);
  // The folder, not a file in it: a stray entry of any kind (a folder, a link, a pipe) cannot turn the lock
  // off, and a folder that is a link to another still locks the one folder both starts use.
  int fd = ::open(data_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return unlockable(data_dir, errno);
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return FolderLock::Held;  // fd stays open for the process's life
  const int err = errno;
  ::close(fd);
  if (err == EWOULDBLOCK) return FolderLock::Taken;
  return unlockable(data_dir, err);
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
