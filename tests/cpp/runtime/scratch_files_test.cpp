#include "runtime/scratch_files.h"

#include <gtest/gtest.h>

#include <set>

#include "support/temp_dir.h"

namespace pelto {
namespace {

using testing::TempDir;
using testing::write_all;

std::set<std::string> names_in(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

Result<std::filesystem::path> made(const std::filesystem::path& path) {
  write_all(path, "x");
  return path;
}

TEST(ScratchFiles, TheEndRemovesWhatIsStillRegisteredWithItsCompanionsAndNothingElse) {
  TempDir dir;
  ScratchFiles files;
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

TEST(ScratchFiles, OnceTheEndBeginsNothingIsCreatedOrRenamedIntoPlace) {
  TempDir dir;
  ScratchFiles files;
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

TEST(ScratchFiles, ARenameThatFailsSaysWhy) {
  TempDir dir;
  ScratchFiles files;
  EXPECT_EQ(files.rename(dir / "missing", dir / "chosen").error(), "No such file or directory");
}

}  // namespace
}  // namespace pelto
