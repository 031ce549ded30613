#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "shell/folder_lock.h"
#include "support/temp_dir.h"

namespace pelto::shell {
namespace {

namespace fs = std::filesystem;

// Another process tries the folder's lock once, without waiting. The child only makes system calls: the
// test binary may have threads, and anything else could deadlock after fork.
enum class Elsewhere { Got, Taken, Failed };
Elsewhere try_lock_in_another_process(const fs::path& dir) {
  const char* path = dir.c_str();
  pid_t pid = ::fork();
  if (pid == 0) {
    int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) _exit(2);
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) _exit(0);
    _exit(errno == EWOULDBLOCK ? 1 : 2);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return Elsewhere::Failed;
  return WEXITSTATUS(status) == 0 ? Elsewhere::Got : WEXITSTATUS(status) == 1 ? Elsewhere::Taken : Elsewhere::Failed;
}

// A stray entry named as the old lock file (a folder, a link, a pipe) once made the lock "unusable", and
// a second start then opened a second window on the same database. The lock is on the folder itself:
// whatever lies in it, the first start holds the folder, and a second open here or in another process
// finds it taken. The entry is left as it was.
TEST(FolderLock, NoStrayEntryInTheFolderTurnsTheLockOff) {
  struct Row {
    const char* name;
    std::function<void(const fs::path& entry, const fs::path& outside)> make;
  };
  const Row rows[] = {
      {"nothing", [](const fs::path&, const fs::path&) {}},
      {"a regular file", [](const fs::path& e, const fs::path&) { testing::write_all(e, ""); }},
      {"a folder with a file in it",
       [](const fs::path& e, const fs::path&) {
         fs::create_directory(e);
         testing::write_all(e / "kept", "x");
       }},
      {"a link to a file elsewhere",
       [](const fs::path& e, const fs::path& outside) {
         testing::write_all(outside / "target", "");
         fs::create_symlink(outside / "target", e);
       }},
      {"a dangling link", [](const fs::path& e, const fs::path& outside) { fs::create_symlink(outside / "gone", e); }},
      {"a named pipe", [](const fs::path& e, const fs::path&) { ASSERT_EQ(::mkfifo(e.c_str(), 0600), 0); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::TempDir tmp;
    const fs::path dir = tmp / "com.pelto.app";
    fs::create_directory(dir);
    const fs::path entry = dir / "pelto.lock";
    row.make(entry, tmp.path());
    const auto before = fs::symlink_status(entry).type();

    auto first = lock_data_folder(dir);
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_EQ(*first, FolderLock::Held);
    auto second = lock_data_folder(dir);
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_EQ(*second, FolderLock::Taken);
    EXPECT_EQ(try_lock_in_another_process(dir), Elsewhere::Taken);
    EXPECT_EQ(fs::symlink_status(entry).type(), before);
  }
}

// The lock is the holding process's: taken while it runs, free as soon as it has ended. A missing folder is
// made, for its owner only.
TEST(FolderLock, ALockHeldByAnotherProcessEndsWithIt) {
  testing::TempDir tmp;
  const fs::path dir = tmp / "made" / "com.pelto.app";
  ASSERT_EQ(try_lock_in_another_process(tmp.path()), Elsewhere::Got);

  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  fs::create_directories(dir);
  const char* path = dir.c_str();
  pid_t holder = ::fork();
  if (holder == 0) {
    ::close(ready[0]);
    ::close(release[1]);  // else its own copy would keep the read below from ever ending
    int fd = ::open(path, O_RDONLY | O_DIRECTORY);
    char byte = (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ? 'y' : 'n';
    (void)!::write(ready[1], &byte, 1);
    (void)!::read(release[0], &byte, 1);  // until the test closes its end
    _exit(0);
  }
  ASSERT_GT(holder, 0);
  ::close(ready[1]);
  ::close(release[0]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');

  auto while_held = lock_data_folder(dir);
  ::close(release[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  ::close(ready[0]);
  ASSERT_TRUE(while_held.ok()) << while_held.error();
  EXPECT_EQ(*while_held, FolderLock::Taken);

  auto after = lock_data_folder(dir);
  ASSERT_TRUE(after.ok()) << after.error();
  EXPECT_EQ(*after, FolderLock::Held);

  testing::TempDir fresh;
  const fs::path made = fresh / "a" / "com.pelto.app";
  auto lock = lock_data_folder(made);
  ASSERT_TRUE(lock.ok()) << lock.error();
  EXPECT_EQ(*lock, FolderLock::Held);
  EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all);
}

// Two data folders that are links to one real folder are one folder: a start through either finds the other
// holding it. A program the application spawns (a browser opening a link) keeps no descriptor of the folder,
// so the lock still ends with the application.
TEST(FolderLock, TheLockIsTheRealFoldersAndNoSpawnedProgramKeepsIt) {
  testing::TempDir tmp;
  const fs::path real = tmp / "real";
  fs::create_directory(real);
  fs::create_directory_symlink(real, tmp / "one");
  fs::create_directory_symlink("real", tmp / "other");
  auto held = lock_data_folder(tmp / "one");
  ASSERT_TRUE(held.ok()) << held.error();
  EXPECT_EQ(*held, FolderLock::Held);
  auto second = lock_data_folder(tmp / "other");
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(*second, FolderLock::Taken);
  EXPECT_EQ(try_lock_in_another_process(real), Elsewhere::Taken);

  // A program that waits on its input until the test closes it; every descriptor it holds is listed.
  int input[2];
  ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  char* argv[] = {const_cast<char*>("cat"), nullptr};
  pid_t child = 0;
  ASSERT_EQ(::posix_spawnp(&child, "cat", &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(input[0]);
  const std::string folder = fs::canonical(real).string();
  size_t descriptors = 0;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(child) + "/fd")) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(fd.path(), ec);
    ++descriptors;
    EXPECT_NE(target.string(), folder) << "descriptor " << fd.path().filename();
  }
  ::close(input[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_GT(descriptors, 0u);
}

// A data folder that cannot be made ends the start with that said, the folder named and the system's own
// reason given (it once read as a folder that could not be locked).
TEST(FolderLock, AFolderThatCannotBeCreatedIsAFailureNamingItAndTheReason) {
  testing::TempDir tmp;
  testing::write_all(tmp / "file", "a file, not a folder");
  fs::create_directory_symlink("loop", tmp / "loop");
  struct Row {
    const char* name;
    fs::path dir;
    const char* reason;
  };
  const Row rows[] = {
      {"a file in its place", tmp / "file", "Not a directory"},
      {"below a file", tmp / "file" / "com.pelto.app", "Not a directory"},
      {"below a link to itself", tmp / "loop" / "com.pelto.app", "Too many levels of symbolic links"},
      {"a name longer than the system takes", tmp / std::string(300, 'x') / "com.pelto.app", "File name too long"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto lock = lock_data_folder(row.dir);
    ASSERT_FALSE(lock.ok());
    EXPECT_EQ(lock.error(), "the data folder " + row.dir.string() + " could not be created (" + row.reason + ")");
  }
}

}  // namespace
}  // namespace pelto::shell
