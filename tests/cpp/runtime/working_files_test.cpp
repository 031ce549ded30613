#include "runtime/working_files.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstddef>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "support/deadline.h"
#include "support/temp_dir.h"
#include "util/data_folder_names.h"

namespace pelto {
namespace {

using testing::child_ended;
using testing::read_all;
using testing::TempDir;
using testing::within_bound;
using testing::write_all;
namespace fs = std::filesystem;

std::set<std::string> names_in(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

Result<std::filesystem::path> made(const std::filesystem::path& path) {
  write_all(path, "x");
  return path;
}

// A folder held open as a save holds it; closed when it goes.
struct Held {
  explicit Held(const fs::path& dir) {
    folder.fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    EXPECT_EQ(::fstat(folder.fd, &st), 0) << dir;
    folder.path = dir;
    folder.device = st.st_dev;
    folder.inode = st.st_ino;
  }
  ~Held() { ::close(folder.fd); }
  HeldFolder folder;
};

// What a noted creation runs: makes the file by its name in the held folder.
std::function<int(const std::string&)> making(const HeldFolder& folder) {
  return [fd = folder.fd](const std::string& name) {
    int made = ::openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (made < 0) return errno;
    ::close(made);
    return 0;
  };
}

TEST(WorkingFiles, TheEndRemovesWhatIsStillRegisteredWithItsCompanionsAndNothingElse) {
  TempDir dir;
  WorkingFiles files;
  auto copy = files.track(dir / "copy");
  ASSERT_TRUE(copy.ok());
  for (const char* name : {"copy", "copy-journal", "copy-wal", "copy-shm", "copy.kept", "kept"}) write_all(dir / name, "x");
  auto partial = files.create([&] { return made(dir / ".out.XXXXXX"); });
  ASSERT_TRUE(partial.ok());
  // Registered twice and let go once: still registered. Let go entirely: the owner's to deal with.
  auto twice = files.track(dir / "copy");
  { auto done = files.create([&] { return made(dir / "done"); }); }
  files.refuse_new();
  files.remove_all();
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"copy.kept", "kept", "done"}));
}

// The end removes a working file beside a chosen file from the folder it was made in, whatever that
// folder's path leads to by then.
TEST(WorkingFiles, TheEndRemovesAWorkingFileFromTheFolderItWasMadeIn) {
  TempDir dir;
  fs::create_directories(dir / "out");
  fs::create_directories(dir / "elsewhere");
  WorkingFiles files;
  Held out(dir / "out");
  auto saving = files.create_noted(out.folder, making(out.folder));
  ASSERT_TRUE(saving.ok()) << saving.error();
  const std::string name = saving->path().filename().string();
  fs::rename(dir / "out", dir / "moved");
  fs::create_directory_symlink(dir / "elsewhere", dir / "out");
  write_all(dir / "elsewhere" / name, "the user's");
  files.refuse_new();
  files.remove_all();
  EXPECT_TRUE(names_in(dir / "moved").empty());
  EXPECT_EQ(read_all(dir / "elsewhere" / name), "the user's");
}

TEST(WorkingFiles, OnceTheEndBeginsNothingIsCreatedOrRenamedIntoPlace) {
  TempDir dir;
  WorkingFiles files;
  write_all(dir / "partial", "half");
  auto partial = files.track(dir / "partial");
  ASSERT_TRUE(partial.ok());
  ASSERT_TRUE(files.rename(dir / "partial", dir / "landed").ok());  // before the end, a rename lands

  write_all(dir / "partial", "half");
  files.refuse_new();
  bool ran = false;
  auto created = files.create([&] {
    ran = true;
    return made(dir / "late");
  });
  EXPECT_EQ(created.error(), kProcessEndingText);
  EXPECT_FALSE(ran);
  EXPECT_EQ(files.track(dir / "late").error(), kProcessEndingText);
  EXPECT_EQ(files.rename(dir / "partial", dir / "chosen").error(), kProcessEndingText);
  files.remove_all();
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"landed"}));
}

// An end that begins while a creation is making its file: the file is removed by the creation's own thread
// (the closing step could not know its name) and the creation fails as the end's.
TEST(WorkingFiles, AFileMadeAsTheEndBeginsIsRemovedByItsMaker) {
  TempDir dir;
  WorkingFiles files;
  auto created = files.create([&] {
    auto path = made(dir / "copy");
    files.refuse_new();
    files.remove_all();
    return path;
  });
  EXPECT_EQ(created.ok() ? "created" : created.error(), kProcessEndingText);
  EXPECT_TRUE(names_in(dir.path()).empty());
}

// A call on a file held as a stalled folder holds it, until the test lets it go.
struct Hold {
  std::mutex mu;
  std::condition_variable cv;
  bool reached = false;
  bool released = false;
  void reach_and_wait() {
    std::unique_lock<std::mutex> lock(mu);
    reached = true;
    cv.notify_all();
    cv.wait(lock, [&] { return released; });
  }
  bool wait_reached() {
    std::unique_lock<std::mutex> lock(mu);
    return cv.wait_for(lock, std::chrono::seconds(10), [&] { return reached; });
  }
  void release() {
    std::lock_guard<std::mutex> guard(mu);
    released = true;
    cv.notify_all();
  }
};
Hold* g_hold = nullptr;
void hold_the_rename_under_way(std::string_view step) {
  if (step.starts_with("rename under way ") && g_hold) g_hold->reach_and_wait();
}

void hold_the_removal(std::string_view step) {
  if (step.starts_with("removing ") && g_hold) g_hold->reach_and_wait();
}

// The end's own removal of a working file, held in a stalled folder, holds the end for a bounded time: the
// end returns while the removal is held and the note keeps the file's name for the next start; the removal,
// let go, then takes the file.
TEST(WorkingFiles, TheEndNeverWaitsLongOnARemovalHeldInItsFolder) {
  TempDir dir;
  fs::create_directories(dir / "data");
  fs::create_directories(dir / "out");
  const fs::path notes = dir / "data" / kNotesFileName;
  WorkingFiles files;
  files.note_in(notes);
  Held out(dir / "out");
  auto saving = files.create_noted(out.folder, making(out.folder));
  ASSERT_TRUE(saving.ok()) << saving.error();
  const std::string name = saving->path().filename().string();
  Hold hold;
  g_hold = &hold;
  files.set_step_hook(hold_the_removal);
  auto ended = std::async(std::launch::async, [&] {
    files.refuse_new();
    files.remove_all();
  });
  ASSERT_TRUE(hold.wait_reached()) << "the end never began to remove " << name;
  const bool end_returned = ended.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  EXPECT_TRUE(end_returned) << "the end waited for the removal held in its folder";
  EXPECT_NE(read_all(notes).find(name), std::string::npos) << "the note lost " << name;
  hold.release();
  ended.wait();
  // The hold is the test's: the removal's thread is past it once the file is gone.
  within_bound("the removal let go", [&] {
    while (!names_in(dir / "out").empty()) std::this_thread::yield();
  });
  files.set_step_hook(nullptr);
  g_hold = nullptr;
  remove_noted_files(notes);
  EXPECT_FALSE(fs::exists(notes));
}

// The end never waits on a creation or a rename held in its folder: it returns while the call is held,
// the note keeps the working name, and the call's own thread, let go after the end, removes what it made
// or what did not move, or lands the file whole; the next start then removes nothing of the user's.
TEST(WorkingFiles, TheEndNeverWaitsOnACallHeldInItsFolder) {
  enum class Call { Creation, RenameThatLands, RenameThatFails };
  struct Row {
    const char* name;
    Call held;
    std::string answer;
    std::set<std::string> left;
  };
  const std::vector<Row> rows = {
      {"a creation", Call::Creation, kProcessEndingText, {}},
      {"a rename that lands", Call::RenameThatLands, "", {"chosen"}},
      {"a rename that fails", Call::RenameThatFails, "Is a directory", {"chosen"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    fs::create_directories(dir / "data");
    fs::create_directories(dir / "out");
    const fs::path notes = dir / "data" / kNotesFileName;
    WorkingFiles files;
    files.note_in(notes);
    Held out(dir / "out");
    Hold hold;
    g_hold = &hold;
    files.set_step_hook(hold_the_rename_under_way);
    std::optional<WorkingFile> saving;
    if (row.held != Call::Creation) {
      auto made = files.create_noted(out.folder, making(out.folder));
      ASSERT_TRUE(made.ok()) << made.error();
      saving.emplace(std::move(made).value());
      if (row.held == Call::RenameThatFails) fs::create_directories(dir / "out" / "chosen" / "inside");
    }
    std::string name = saving ? saving->path().filename().string() : "";
    std::string answer = "<not answered>";
    std::thread call([&] {
      if (row.held == Call::Creation) {
        auto made = files.create_noted(out.folder, [&](const std::string& as) {
          name = as;
          hold.reach_and_wait();
          return making(out.folder)(as);
        });
        answer = made.ok() ? "" : made.error();
      } else {
        auto renamed = files.rename_in(out.folder, name, "chosen");
        answer = renamed.ok() ? "" : renamed.error();
      }
    });
    ASSERT_TRUE(hold.wait_reached()) << "the call never reached its folder";
    auto ended = std::async(std::launch::async, [&] {
      files.refuse_new();
      files.remove_all();
    });
    const bool end_returned = ended.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(end_returned) << "the end waited for the call held in its folder";
    EXPECT_NE(read_all(notes).find(name), std::string::npos) << "the note lost " << name;
    hold.release();
    call.join();
    ended.wait();
    saving.reset();
    files.set_step_hook(nullptr);
    g_hold = nullptr;
    EXPECT_EQ(answer, row.answer);
    EXPECT_EQ(names_in(dir / "out"), row.left);
    remove_noted_files(notes);
    EXPECT_FALSE(fs::exists(notes));
    EXPECT_EQ(names_in(dir / "out"), row.left);
    if (row.held == Call::RenameThatFails) EXPECT_TRUE(fs::exists(dir / "out" / "chosen" / "inside"));
  }
}

TEST(WorkingFiles, AStartAfterAKillRemovesWhatWasNotedAndNothingOfTheUsers) {
  TempDir dir;
  const fs::path notes = dir / "data" / kNotesFileName;
  fs::create_directories(dir / "data");
  fs::create_directories(dir / "moved");
  write_all(dir / "mine.md", "the user's");
  // A process notes its working files and is killed with some of them still there; it tells their names
  // through a pipe first.
  int names_pipe[2];
  ASSERT_EQ(::pipe(names_pipe), 0);
  pid_t child = fork();
  if (child == 0) {
    testing::bound_child();
    WorkingFiles files;
    files.note_in(notes);
    Held here(dir.path()), moved(dir / "moved");
    std::vector<WorkingFile> held;
    std::string names;
    for (int i = 0; i < 3; ++i) {
      held.push_back(files.create_noted(here.folder, making(here.folder)).value());
      names += held.back().path().filename().string() + "/";
    }
    held.push_back(files.create_noted(moved.folder, making(moved.folder)).value());
    names += held.back().path().filename().string() + "/";
    std::string done = files.create_noted(here.folder, making(here.folder)).value().path().filename().string();
    fs::remove(dir / done);
    names += done + "/";
    if (::write(names_pipe[1], names.data(), names.size()) != static_cast<ssize_t>(names.size())) _exit(1);
    ::raise(SIGKILL);
  }
  ::close(names_pipe[1]);
  std::string told;
  char chunk[512];
  for (ssize_t n; (n = ::read(names_pipe[0], chunk, sizeof chunk)) > 0;) told.append(chunk, static_cast<size_t>(n));
  ::close(names_pipe[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << child_ended(status);
  std::vector<std::string> name;
  for (size_t at = 0, end; (end = told.find('/', at)) != std::string::npos; at = end + 1)
    name.push_back(told.substr(at, end - at));
  ASSERT_EQ(name.size(), 5u);
  for (const std::string& n : name) EXPECT_EQ(n.size(), std::string(".pelto-save-").size() + 10) << n;

  // Meanwhile the user's own files took some of those names, and another folder took the place of one.
  fs::remove(dir / name[1]);
  fs::create_symlink(dir / "mine.md", dir / name[1]);
  fs::remove(dir / name[2]);
  fs::create_directory(dir / name[2]);
  fs::rename(dir / "moved", dir / "moved-away");
  fs::create_directory(dir / "moved");
  write_all(dir / "moved" / name[3], "the user's");
  write_all(dir / name[4], "the user's");
  // A note of a file that is no working file of Pelto's, in the right folder, is not followed either.
  struct stat st {};
  ASSERT_EQ(::stat(dir.path().c_str(), &st), 0);
  std::ofstream(notes, std::ios::app) << '+' << st.st_dev << ':' << st.st_ino << ':' << (dir / "mine.md").string()
                                      << '\0';

  remove_noted_files(notes);
  EXPECT_EQ(names_in(dir.path()),
            (std::set<std::string>{name[1], name[2], name[4], "data", "mine.md", "moved", "moved-away"}));
  EXPECT_EQ(read_all(dir / "mine.md"), "the user's");
  EXPECT_EQ(read_all(dir / "moved" / name[3]), "the user's");
  EXPECT_TRUE(names_in(dir / "data").empty());

  // While the process runs, the notes stand only as long as a noted file does.
  WorkingFiles files;
  files.note_in(notes);
  Held here(dir.path());
  {
    auto saving = files.create_noted(here.folder, making(here.folder));
    ASSERT_TRUE(saving.ok());
    EXPECT_TRUE(fs::exists(notes));
  }
  EXPECT_FALSE(fs::exists(notes));
}

// Whatever stands at the note's name while Pelto runs, a save is refused at once with the data folder's
// name and nothing is made beside the chosen file; a copy and the closing step go on meanwhile. The next
// start moves it aside, whole, and saves note again.
TEST(WorkingFiles, WhatStandsAtTheNotesNameNeverHoldsASaveAndIsSetAsideAtStart) {
  TempDir dir;
  const fs::path data = dir / "data";
  const fs::path notes = data / kNotesFileName;
  const fs::path chosen = dir / "chosen";
  fs::create_directories(chosen);
  Held here(chosen);
  const std::string why = "could not note the save in Pelto's data folder " + data.string() +
                          ": pelto.unfinished-saves there is not Pelto's own note; Pelto sets it aside when it "
                          "next starts";
  int reader = -1;
  const struct {
    const char* name;
    std::function<void()> make;
  } kinds[] = {
      {"a folder", [&] { fs::create_directories(notes / "kept"); }},
      {"a pipe that is read", [&] {
         ASSERT_EQ(::mkfifo(notes.c_str(), 0600), 0);
         reader = ::open(notes.c_str(), O_RDONLY | O_NONBLOCK);
         ASSERT_GE(reader, 0);
       }},
      {"a pipe nobody reads", [&] { ASSERT_EQ(::mkfifo(notes.c_str(), 0600), 0); }},
      {"a link to a file", [&] {
         write_all(dir / "elsewhere", "the user's");
         fs::create_symlink(dir / "elsewhere", notes);
       }},
      {"a file with another name", [&] {
         write_all(dir / "elsewhere", "the user's");
         fs::create_hard_link(dir / "elsewhere", notes);
       }},
  };
  for (const auto& kind : kinds) {
    fs::remove_all(data);
    fs::create_directories(data);
    kind.make();
    WorkingFiles files;
    files.note_in(notes);
    // Neither the save nor the next start may wait on what stands there (a pipe nobody reads would hold
    // an open that waits for its other end).
    const std::string there = std::string(" with ") + kind.name + " at the note's name";
    EXPECT_EQ(within_bound("a save" + there, [&] { return files.create_noted(here.folder, making(here.folder)); }).error(),
              why)
        << kind.name;
    EXPECT_TRUE(names_in(chosen).empty()) << kind.name;
    if (reader >= 0) {
      char byte;
      EXPECT_EQ(::read(reader, &byte, 1), 0) << "nothing was written into the pipe";
      ::close(reader);
      reader = -1;
    }
    // A copy registers and the closing step ends, with the thing left where it stands.
    EXPECT_TRUE(files.track(data / "copy").ok()) << kind.name;
    files.refuse_new();
    files.remove_all();
    EXPECT_EQ(names_in(data), (std::set<std::string>{kNotesFileName})) << kind.name;

    within_bound("the start's set-aside" + there, [&] { remove_noted_files(notes); });
    auto left = names_in(data);
    ASSERT_EQ(left.size(), 1u) << kind.name;
    EXPECT_TRUE(left.begin()->starts_with(std::string(kNotesFileName) + ".set-aside-")) << *left.begin();
    WorkingFiles next;
    next.note_in(notes);
    auto saving = next.create_noted(here.folder, making(here.folder));
    ASSERT_TRUE(saving.ok()) << kind.name << ": " << saving.error();
    EXPECT_TRUE(fs::is_regular_file(notes)) << kind.name;
    fs::remove(saving->path());
  }
  EXPECT_EQ(read_all(dir / "elsewhere"), "the user's");

  // The data folder gone: the system says why.
  WorkingFiles files;
  files.note_in(notes);
  fs::rename(data, dir / "data-away");
  EXPECT_EQ(files.create_noted(here.folder, making(here.folder)).error(),
            "could not note the save in Pelto's data folder " + data.string() + ": No such file or directory");
  EXPECT_TRUE(names_in(chosen).empty());
}

// A file system that cannot rename without replacing (it answers EINVAL, as some network and user-space
// ones do) still gets the thing at the note's name set aside. The test child's system answers so.
TEST(WorkingFiles, TheSetAsideHappensWhereRenamingWithoutReplacingIsRefused) {
  TempDir dir;
  const fs::path notes = dir / kNotesFileName;
  fs::create_directories(notes / "kept");
  int told[2];
  ASSERT_EQ(::pipe(told), 0);
  pid_t child = fork();
  if (child == 0) {
    testing::bound_child();
    struct sock_filter refuse_renameat2[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program = {sizeof refuse_renameat2 / sizeof refuse_renameat2[0], refuse_renameat2};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
      _exit(2);
    // The filter is in force: the rename the set-aside tries first is refused.
    char answer = ::renameat2(AT_FDCWD, notes.c_str(), AT_FDCWD, (dir / "x").c_str(), RENAME_NOREPLACE) != 0 &&
                          errno == EINVAL
                      ? 'y'
                      : 'n';
    remove_noted_files(notes);
    _exit(::write(told[1], &answer, 1) == 1 ? 0 : 1);
  }
  ::close(told[1]);
  char answer = 0;
  EXPECT_EQ(::read(told[0], &answer, 1), 1);
  ::close(told[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << child_ended(status);
  EXPECT_EQ(answer, 'y');
  auto left = names_in(dir.path());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left.begin()->starts_with(std::string(kNotesFileName) + ".set-aside-")) << *left.begin();
  EXPECT_TRUE(fs::is_directory(dir / *left.begin() / "kept"));
}

TEST(WorkingFiles, ARenameThatFailsSaysWhy) {
  TempDir dir;
  WorkingFiles files;
  EXPECT_EQ(files.rename(dir / "missing", dir / "chosen").error(), "No such file or directory");
}

}  // namespace
}  // namespace pelto
