#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include <gtest/gtest.h>

#include "shell/folder_lock.h"
#include "support/temp_dir.h"

namespace pelto::shell {
namespace {

// A named pipe in place of the lock file held the start in its open, with no window and no word, until
// something wrote to the pipe. It is answered at once, and still keeps a second start out.
TEST(FolderLock, ALockFileThatIsANamedPipeIsAnsweredAtOnce) {
  testing::TempDir tmp;
  const auto lock_file = tmp / kFolderLockName;
  ASSERT_EQ(::mkfifo(lock_file.c_str(), 0600), 0);
  auto first = std::async(std::launch::async, [&] { return lock_data_folder(tmp.path()); });
  if (first.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    // Lets the waiting open go, so that the test can end.
    int fd = ::open(lock_file.c_str(), O_WRONLY | O_NONBLOCK);
    ADD_FAILURE() << "the lock waited on the pipe";
    first.wait();
    if (fd >= 0) ::close(fd);
    return;
  }
  EXPECT_EQ(first.get(), FolderLock::Held);
  EXPECT_EQ(lock_data_folder(tmp.path()), FolderLock::Taken);
}

}  // namespace
}  // namespace pelto::shell
