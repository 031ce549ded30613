/*
 * Tests for ScratchFiles: paths registered through track, create or create_noted stay registered
 * while their returned handle lives, and refuse_new followed by remove_all deletes what is still
 * registered. After refuse_new, creations, tracking and renames fail with kProcessEndingText. A
 * file of notes lets remove_noted_files clean up after a process that was killed before its
 * handles were dropped.
 */
#include "runtime/scratch_files.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>

#include "support/temp_dir.h"

namespace pelto {
namespace {

using testing::read_all;
using testing::TempDir;
using testing::write_all;
namespace fs = std::filesystem;

// Compares bare file names as a set, so expectations ignore directory order and full paths.
std::set<std::string> names_in(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// A creation callback: writes the file, then reports its path as the created one.
Result<std::filesystem::path> made(const std::filesystem::path& path) {
  write_all(path, "x");
  return path;
}

// What a noted creation runs: makes the file.
std::function<Status()> making(const std::filesystem::path& path) {
  return [path] {
    write_all(path, "x");
    return Status{};
  };
}

TEST(ScratchFiles, TheEndRemovesWhatIsStillRegisteredWithItsCompanionsAndNothingElse) {
  TempDir dir;
  ScratchFiles files;
  auto copy = files.track(dir / "copy");
  ASSERT_TRUE(copy.ok());
  // The -journal, -wal and -shm files go with "copy"; "copy.kept" and "kept" only share a prefix
  // and must survive.
  for (const char* name : {"copy", "copy-journal", "copy-wal", "copy-shm", "copy.kept", "kept"}) write_all(dir / name, "x");
  auto partial = files.create([&] { return made(dir / ".out.XXXXXX"); });
  ASSERT_TRUE(partial.ok());
  // Registered twice and let go once: still registered. Let go entirely: the owner's to deal with.
  auto twice = files.track(dir / "copy");
  { auto done = files.create([&] { return made(dir / "done"); }); }
  // Refusing first means nothing can register while remove_all walks the registrations.
  files.refuse_new();
  files.remove_all();
  // "done" survives because its handle was dropped inside the block, unregistering it before the
  // end.
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"copy.kept", "kept", "done"}));
}

TEST(ScratchFiles, OnceTheEndBeginsNothingIsCreatedOrRenamedIntoPlace) {
  TempDir dir;
  ScratchFiles files;
  write_all(dir / "partial", "half");
  auto partial = files.track(dir / "partial");
  ASSERT_TRUE(partial.ok());
  ASSERT_TRUE(files.rename(dir / "partial", dir / "landed").ok());  // before the end, a rename lands

  // Recreated after the rename moved it; the later refused rename leaves it registered, so
  // remove_all takes it while "landed" stays.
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

TEST(ScratchFiles, AStartAfterAKillRemovesWhatWasNotedAndNothingOfTheUsers) {
  TempDir dir;
  const fs::path notes = dir / "data" / kNotesFileName;
  fs::create_directory(dir / "data");
  write_all(dir / "mine.md", "the user's");
  write_all(dir / ".taken.md.EEEEEE", "the user's");
  // A process notes its working files and is killed with some of them still there.
  pid_t child = fork();
  // The child exits only by SIGKILL, so no destructors run and only the notes file records its
  // working files.
  if (child == 0) {
    ScratchFiles files;
    files.note_in(notes);
    std::vector<ScratchFile> held;
    for (const char* name : {".cut.md.AAAAAA", ".link.md.BBBBBB", ".folder.md.CCCCCC", "plain.md"})
      held.push_back(files.create_noted(dir / name, making(dir / name)).value());
    (void)files.create_noted(dir / ".done.md.DDDDDD", making(dir / ".done.md.DDDDDD"));
    // The child removes this one itself, freeing the name for the user's file written after the
    // kill.
    fs::remove(dir / ".done.md.DDDDDD");
    // A name that is taken is refused, and never noted.
    if (files.create_noted(dir / ".taken.md.EEEEEE", [] { return Status{}; }).ok()) _exit(1);
    ::raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A kill by any other means, or the _exit(1), fails here, since cleanup by destructors would
  // void the test.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  // Meanwhile the user's own files took some of those names.
  fs::remove(dir / ".link.md.BBBBBB");
  fs::create_symlink(dir / "mine.md", dir / ".link.md.BBBBBB");
  fs::remove(dir / ".folder.md.CCCCCC");
  fs::create_directory(dir / ".folder.md.CCCCCC");
  write_all(dir / ".done.md.DDDDDD", "the user's");

  // Expected: only ".cut.md.AAAAAA" is removed; names now held by the user's link, folder or file
  // are left, as are "plain.md" and the refused ".taken.md.EEEEEE", and the notes file itself
  // goes.
  remove_noted_files(notes);
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{".done.md.DDDDDD", ".folder.md.CCCCCC", ".link.md.BBBBBB",
                                                         ".taken.md.EEEEEE", "data", "mine.md", "plain.md"}));
  EXPECT_EQ(read_all(dir / "mine.md"), "the user's");
  EXPECT_TRUE(names_in(dir / "data").empty());

  // While the process runs, the notes stand only as long as a noted file does.
  ScratchFiles files;
  files.note_in(notes);
  {
    auto saving = files.create_noted(dir / ".next.md.FFFFFF", making(dir / ".next.md.FFFFFF"));
    ASSERT_TRUE(saving.ok());
    EXPECT_TRUE(fs::exists(notes));
  }
  // Dropping the last noted handle removes the notes file.
  EXPECT_FALSE(fs::exists(notes));
}

TEST(ScratchFiles, ARenameThatFailsSaysWhy) {
  TempDir dir;
  ScratchFiles files;
  // The error is the system's own message for a missing source.
  EXPECT_EQ(files.rename(dir / "missing", dir / "chosen").error(), "No such file or directory");
}

}  // namespace
}  // namespace pelto
