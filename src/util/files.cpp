#include "util/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace pelto {

std::string os_error_text(int err) { return std::error_code(err, std::generic_category()).message(); }

Status flush_path(const std::filesystem::path& path) {
  // Never waits on the open: a pipe put at the name would hold it until someone wrote to it.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return fail(os_error_text(errno));
  int error = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  if (error) return fail(os_error_text(error));
  return {};
}

Status remove_if_present(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
  return fail("could not delete " + path.string() + ": " + os_error_text(errno));
}

Status remove_with_wal(const std::filesystem::path& path) {
  PELTO_CHECK(remove_if_present(path));
  for (const char* suffix : kSqliteCompanions) PELTO_CHECK(remove_if_present(path.string() + suffix));
  return {};
}

}  // namespace pelto
