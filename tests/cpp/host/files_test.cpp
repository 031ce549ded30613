#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "host/files.h"
#include "host/scripted_dialogs.h"
#include "runtime/working_files.h"
#include "support/child_process.h"
#include "support/deadline.h"
#include "support/temp_dir.h"

namespace pelto {
namespace {

using pelto::testing::read_all;
using pelto::testing::become_nobody;
using pelto::testing::in_child;
using pelto::testing::kNobody;
using pelto::testing::own_mount_namespace;
using pelto::testing::TempDir;
using pelto::testing::write_all;

ChosenFile path_file(const std::filesystem::path& p) { return ChosenFile{ChosenFile::Kind::Path, p.string()}; }

// A state with the data folder whose database no save may land on.
std::unique_ptr<AppState> saving_state(const std::filesystem::path& data_dir) {
  auto state = std::make_unique<AppState>();
  state->set_data_dir(data_dir);
  return state;
}

// What reading `file` answered, in a few words; a read that waits (on a pipe, a device) fails the test.
std::string read_text(const ChosenFile& file, uint64_t limit, std::string_view too_large) {
  auto bytes = pelto::testing::within_bound("reading " + file.value,
                                            [&] { return read_file_limited(file, limit, too_large); });
  if (!bytes.ok()) return "error: " + bytes.error();
  return "read " + std::to_string(bytes->size());
}

// Names of the files in a folder, to show that nothing was left behind.
std::vector<std::string> listing(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}


// What a save answered, in a few words.
std::string saved_or_why(const Status& saved) { return saved.ok() ? "saved" : saved.error(); }

TEST(FileHelpers, DisplayNames) {
  struct Case {
    ChosenFile::Kind kind;
    std::string value;
    std::string name;
  };
  const Case cases[] = {
      {ChosenFile::Kind::Path, "/home/ann/My backups/pelto-vault-backup.peltobak",
       "/home/ann/My backups/pelto-vault-backup.peltobak"},
      {ChosenFile::Kind::Path, "/tmp/caf\xe9-\xf0\x9f\x98\x80.md", "/tmp/caf\xef\xbf\xbd-\xf0\x9f\x98\x80.md"},
      {ChosenFile::Kind::Uri, "content://docs/tree/primary/report%20final.md", "report final.md"},
      {ChosenFile::Kind::Uri, "content://docs/document/primary%3A1234", "the file you chose"},
      {ChosenFile::Kind::Uri, "content://docs/a/%E2%82%ac%zz%4.txt?x=/y.z#frag", "\xe2\x82\xac%zz%4.txt"},
      {ChosenFile::Kind::Uri, "content://docs/a/%ff.json", "\xef\xbf\xbd.json"},
      {ChosenFile::Kind::Uri, "file:///home/ann/letter%20one.md", "/home/ann/letter one.md"},
      {ChosenFile::Kind::Uri, "file://localhost/home/ann/x", "/home/ann/x"},
      {ChosenFile::Kind::Uri, "file://server/share/x.md", "x.md"},
  };
  for (const auto& c : cases) EXPECT_EQ(chosen_file_name(ChosenFile{c.kind, c.value}), c.name) << c.value;
}

TEST(FileHelpers, ReadingStopsOneBytePastTheLimit) {
  TempDir tmp;
  const uint64_t packet_cap = 8 * 1024 * 1024;
  write_all(tmp / "exact.json", std::string(packet_cap, 'a'));
  write_all(tmp / "over.json", std::string(packet_cap + 1, 'a'));
  write_all(tmp / "empty.json", "");
  const char* too_large = "that file is too large to be a packet";
  EXPECT_EQ(read_text(path_file(tmp / "exact.json"), packet_cap, too_large), "read 8388608");
  EXPECT_EQ(read_text(path_file(tmp / "over.json"), packet_cap, too_large), "error: that file is too large to be a packet");
  EXPECT_EQ(read_text(path_file(tmp / "empty.json"), 0, too_large), "read 0");
  EXPECT_EQ(read_text(path_file(tmp / "exact.json"), UINT64_MAX, too_large), "read 8388608");

  auto gone = tmp / "deleted.peltobak";
  EXPECT_EQ(read_text(path_file(gone), 10, too_large),
            "error: could not open " + gone.string() + ": No such file or directory");
  EXPECT_EQ(read_text(path_file(tmp.path()), 10, too_large),
            "error: could not read " + tmp.path().string() + ": Is a directory");
  EXPECT_EQ(read_text(ChosenFile{ChosenFile::Kind::Uri, "content://d/a.md"}, 10, too_large),
            "error: could not open a.md: a file URI is only used on phones");
}

TEST(FileHelpers, ReadingIsBoundedWhateverThePathNames) {
  TempDir tmp;
  const char* too_large = "that file is too large to be a Pelto backup";
  // A pipe with a writer that never writes, and one with no writer at all: neither may hold the read.
  auto pipe_path = tmp / "backup.peltobak";
  ASSERT_EQ(::mkfifo(pipe_path.c_str(), 0600), 0);
  EXPECT_EQ(read_text(path_file(pipe_path), 1024, too_large),
            "error: could not read " + pipe_path.string() + ": not a regular file");
  int writer = ::open(pipe_path.c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  EXPECT_EQ(read_text(path_file(pipe_path), 1024, too_large),
            "error: could not read " + pipe_path.string() + ": not a regular file");
  ::close(writer);
  // A device that never ends.
  EXPECT_EQ(read_text(path_file("/dev/zero"), 1024, too_large), "error: could not read /dev/zero: not a regular file");
  // A link to a file above the limit is judged by the file's size.
  write_all(tmp / "big.bin", std::string(2048, 'a'));
  std::filesystem::create_symlink(tmp / "big.bin", tmp / "link.peltobak");
  EXPECT_EQ(read_text(path_file(tmp / "link.peltobak"), 1024, too_large), "error: " + std::string(too_large));
}

TEST(FileHelpers, WritingReplacesTheFileWhole) {
  TempDir tmp;
  auto saving = saving_state(tmp / "data");
  auto target = tmp / "letter.md";
  write_all(target, std::string(5000, 'x'));
  ASSERT_TRUE(write_chosen_file(*saving, path_file(target), std::string_view("short")).ok());
  EXPECT_EQ(read_all(target), "short");
  EXPECT_EQ(listing(tmp.path()), std::vector<std::string>{"letter.md"});

  // A new file is the owner's only; a link is written through, not replaced.
  auto fresh = tmp / "packet.json";
  ASSERT_TRUE(write_chosen_file(*saving, path_file(fresh), std::vector<uint8_t>{'{', '}'}).ok());
  struct stat st {};
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::filesystem::create_symlink(fresh, tmp / "link.json");
  ASSERT_TRUE(write_chosen_file(*saving, path_file(tmp / "link.json"), std::string_view("[]")).ok());
  EXPECT_TRUE(std::filesystem::is_symlink(tmp / "link.json"));
  EXPECT_EQ(read_all(fresh), "[]");

  // A relative link leads on from its own folder, through a chain of links.
  std::filesystem::create_directories(tmp / "a");
  std::filesystem::create_directories(tmp / "b");
  std::filesystem::create_symlink("../b/hop.md", tmp / "a" / "chain.md");
  std::filesystem::create_symlink("real.md", tmp / "b" / "hop.md");
  ASSERT_TRUE(write_chosen_file(*saving, path_file(tmp / "a" / "chain.md"), std::string_view("via")).ok());
  EXPECT_EQ(read_all(tmp / "b" / "real.md"), "via");
  EXPECT_EQ(listing(tmp / "b"), (std::vector<std::string>{"hop.md", "real.md"}));

  const ChosenFile uri{ChosenFile::Kind::Uri, "content://d/a.md"};
  EXPECT_EQ(write_chosen_file(*saving, uri, std::string_view("x")).error(),
            "could not write a.md: a file URI is only used on phones");
  auto nowhere = tmp / "missing" / "a.md";
  EXPECT_EQ(write_chosen_file(*saving, path_file(nowhere), std::string_view("x")).error(),
            "could not write " + nowhere.string() + ": No such file or directory");
  // A NUL byte names no file: nothing is written where the path's text would end at it.
  const std::string cut = (tmp / "cut").string() + std::string(1, '\0') + "/a.md";
  EXPECT_EQ(write_chosen_file(*saving, ChosenFile{ChosenFile::Kind::Path, cut}, std::string_view("x")).error(),
            "could not write " + chosen_file_name(ChosenFile{ChosenFile::Kind::Path, cut}) + ": Invalid argument");
  EXPECT_FALSE(std::filesystem::exists(tmp / "cut"));
}

TEST(FileHelpers, FailedWriteKeepsThePreviousFile) {
  TempDir tmp;
  auto saving = saving_state(tmp / "data");
  auto target = tmp / "pelto-vault-backup.peltobak";
  std::string previous(3000, 'p');
  write_all(target, previous);

  // The disk refuses to grow a file past 1000 bytes (a full disk or a quota, as the writer sees it).
  struct rlimit old_limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto written = write_chosen_file(*saving, path_file(target), std::string(5000, 'n'));
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "could not write " + target.string() + ": File too large");
  EXPECT_EQ(read_all(target), previous);
  EXPECT_EQ(listing(tmp.path()), std::vector<std::string>{"pelto-vault-backup.peltobak"});

  // The rename itself failing (the name is taken by a folder) leaves nothing behind either.
  std::filesystem::create_directory(tmp / "taken.md");
  EXPECT_EQ(write_chosen_file(*saving, path_file(tmp / "taken.md"), std::string_view("x")).error(),
            "could not write " + (tmp / "taken.md").string() + ": Is a directory");
  EXPECT_EQ(listing(tmp.path()), (std::vector<std::string>{"pelto-vault-backup.peltobak", "taken.md"}));
}

TEST(FileHelpers, EveryNameTheFileSystemTakesCanBeSaved) {
  TempDir tmp;
  auto saving = saving_state(tmp / "data");
  std::string cjk;
  while (cjk.size() + 3 <= 255) cjk += "\xe6\x96\x87";  // 85 characters of three bytes each
  for (const std::string& name : {std::string(255, 'n'), std::string(248, 'n') + ".md", cjk}) {
    ASSERT_TRUE(write_chosen_file(*saving, path_file(tmp / name), std::string_view("kept")).ok()) << name.size();
    EXPECT_EQ(read_all(tmp / name), "kept");
    EXPECT_EQ(listing(tmp.path()), std::vector<std::string>{name});
    std::filesystem::remove(tmp / name);
  }
}

// Folders where a user may create and rename files but may not list them: a drop box of another user's,
// one with the sticky bit as in a shared folder, and the user's own folder without its read bit.
TEST(FileHelpers, ASaveLandsInAnyFolderTheUserMayWriteInButNotList) {
  TempDir tmp;
  const bool root = ::geteuid() == 0;
  const uid_t user = root ? kNobody : ::geteuid();
  ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
  const struct {
    const char* name;
    mode_t mode;
    bool users_own;
  } folders[] = {
      {"drop-box", 0733, false},
      {"shared-drop-box", 01733, false},
      {"own-unlisted", 0333, true},
  };
  // The data folder is the user's, so the save's check of it runs as it does for the user.
  std::filesystem::create_directory(tmp / "data");
  ASSERT_EQ(::chown((tmp / "data").c_str(), user, user), 0);
  std::vector<std::filesystem::path> dirs;
  std::string expected;
  for (const auto& f : folders) {
    if (!root && !f.users_own) continue;  // only root makes a folder of another user's
    dirs.push_back(tmp / f.name);
    std::filesystem::create_directory(dirs.back());
    if (f.users_own) {
      ASSERT_EQ(::chown(dirs.back().c_str(), user, user), 0);
    }
    ASSERT_EQ(::chmod(dirs.back().c_str(), f.mode), 0);
    expected += std::string(f.name) + ": not listed, saved, saved\n";
  }

  std::string answers = in_child([&] {
    if (root && !become_nobody()) return std::string("still root");
    auto saving = saving_state(tmp / "data");
    std::string out;
    for (const auto& dir : dirs) {
      DIR* listed = ::opendir(dir.c_str());
      out += dir.filename().string() + (listed ? ": listed" : ": not listed");
      if (listed) ::closedir(listed);
      // A new file, then the same name replaced.
      for (const char* text : {"first", "second"})
        out += ", " + saved_or_why(write_chosen_file(*saving, path_file(dir / "letter.md"), std::string_view(text)));
      out += "\n";
    }
    return out;
  });
  EXPECT_EQ(answers, expected);
  for (const auto& dir : dirs) {
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    EXPECT_EQ(read_all(dir / "letter.md"), "second") << dir;
    EXPECT_EQ(listing(dir), std::vector<std::string>{"letter.md"}) << dir;
  }
}

// A folder of the data folder mounted at another path is the same folder, however its path reads and
// whatever its parents there: no save lands in it or below it. The mounts live in the test child's own
// mount namespace and go with it.
TEST(FileHelpers, AFolderOfTheDataFolderMountedElsewhereIsStillInsideIt) {
  TempDir tmp;
  const auto data = tmp / "data";
  std::filesystem::create_directories(data / "backups" / "kept");
  write_all(data / "pelto.db", "the user's wallets");
  std::filesystem::create_directories(tmp / "mine");
  for (const char* at : {"backups-here", "data-here", "mine-here"}) std::filesystem::create_directories(tmp / "mnt" / at);
  const std::string inside = "that is inside Pelto's data folder " + data.string() +
                             ", which holds only Pelto's own files; choose another folder";
  const struct {
    const char* name;
    std::filesystem::path target;
    std::string answer;
  } saves[] = {
      {"in its backups folder, mounted", tmp / "mnt" / "backups-here" / "family-letter.db", inside},
      {"in a folder below that mount", tmp / "mnt" / "backups-here" / "kept" / "letter.md", inside},
      {"in the data folder, mounted", tmp / "mnt" / "data-here" / "letter.md", inside},
      {"in the user's own folder, mounted", tmp / "mnt" / "mine-here" / "letter.md", "saved"},
  };

  std::string answers = in_child([&]() -> std::string {
    if (std::string refused = own_mount_namespace(); !refused.empty()) return "skip: " + refused;
    if (::mount((data / "backups").c_str(), (tmp / "mnt" / "backups-here").c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(data.c_str(), (tmp / "mnt" / "data-here").c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount((tmp / "mine").c_str(), (tmp / "mnt" / "mine-here").c_str(), nullptr, MS_BIND, nullptr) != 0)
      return std::string("skip: ") + std::strerror(errno);
    auto saving = saving_state(data);
    std::string out;
    for (const auto& s : saves)
      out += std::string(s.name) + ": " + saved_or_why(write_chosen_file(*saving, path_file(s.target), "a letter")) + "\n";
    return out;
  });
  if (answers.starts_with("skip: ")) GTEST_SKIP() << "no bind mount may be made here: " << answers.substr(6);
  std::string expected;
  for (const auto& s : saves)
    expected += std::string(s.name) + ": " + (s.answer == "saved" ? s.answer : "could not write " + s.target.string() + ": " + s.answer) + "\n";
  EXPECT_EQ(answers, expected);
  EXPECT_EQ(listing(data), (std::vector<std::string>{"backups", "pelto.db"}));
  EXPECT_EQ(listing(data / "backups"), std::vector<std::string>{"kept"});
  EXPECT_TRUE(listing(data / "backups" / "kept").empty());
  EXPECT_EQ(read_all(tmp / "mine" / "letter.md"), "a letter");
}

// Another process swaps the chosen folder with a link to the data folder, over and over, while saves run:
// each save lands in the real folder or is refused, and never reaches the database.
TEST(FileHelpers, AFolderSwappedForALinkMidSaveNeverLeadsIntoTheDataFolder) {
  TempDir tmp;
  const auto data = tmp / "data";
  std::filesystem::create_directories(data);
  const std::string database = "SQLite format 3" + std::string(1, '\0') + "the user's wallets";
  write_all(data / "pelto.db", database);
  std::filesystem::create_directories(tmp / "out");
  std::filesystem::create_directory_symlink(data, tmp / "swap");
  auto saving = saving_state(data);

  std::atomic<bool> saving_done{false};
  std::atomic<int> swaps{0};
  std::thread swapper([&] {
    while (!saving_done.load()) {
      if (::renameat2(AT_FDCWD, (tmp / "out").c_str(), AT_FDCWD, (tmp / "swap").c_str(), RENAME_EXCHANGE) == 0)
        swaps.fetch_add(1);
    }
  });
  int saved = 0;
  for (int i = 0; i < 5000; ++i)
    saved += write_chosen_file(*saving, path_file(tmp / "out" / "pelto.db"), std::string_view("# A letter about")).ok();
  saving_done = true;
  swapper.join();
  ASSERT_GT(swaps.load(), 0);

  EXPECT_EQ(read_all(data / "pelto.db"), database);
  EXPECT_EQ(listing(data), std::vector<std::string>{"pelto.db"});
  EXPECT_GT(saved, 0);
}

// Swaps the chosen folder "out" with "swap", a link to the data folder, as the save is about to rename its
// finished file into place.
std::filesystem::path g_swap_under;
void swap_before_rename(std::string_view step) {
  if (step == "renaming pelto.db")
    ::renameat2(AT_FDCWD, (g_swap_under / "out").c_str(), AT_FDCWD, (g_swap_under / "swap").c_str(), RENAME_EXCHANGE);
}

TEST(FileHelpers, TheFolderCheckedIsTheFolderWrittenIn) {
  TempDir tmp;
  const auto data = tmp / "data";
  std::filesystem::create_directories(data);
  write_all(data / "pelto.db", "the user's wallets");
  std::filesystem::create_directories(tmp / "out");
  std::filesystem::create_directory_symlink(data, tmp / "swap");
  auto saving = saving_state(data);
  g_swap_under = tmp.path();
  working_file_registry().set_step_hook(swap_before_rename);
  auto saved = write_chosen_file(*saving, path_file(tmp / "out" / "pelto.db"), std::string_view("# A letter about"));
  working_file_registry().set_step_hook(nullptr);

  // The folder that was "out" when the save began, now at "swap", has the letter and nothing else.
  ASSERT_TRUE(saved.ok()) << saved.error();
  ASSERT_TRUE(std::filesystem::is_symlink(tmp / "out"));
  EXPECT_EQ(listing(tmp / "swap"), std::vector<std::string>{"pelto.db"});
  EXPECT_EQ(read_all(tmp / "swap" / "pelto.db"), "# A letter about");
  EXPECT_EQ(listing(data), std::vector<std::string>{"pelto.db"});
  EXPECT_EQ(read_all(data / "pelto.db"), "the user's wallets");
}

TEST(FileDialogs, AnswersCancelAndClosedDialogs) {
  auto dialogs = std::make_shared<ScriptedDialogs>();
  HostServices host;
  host.dialogs = dialogs;
  AppState state(host);

  dialogs->queue(DialogOutcome(ChosenFile{ChosenFile::Kind::Path, "/tmp/b.peltobak"}));
  auto picked = pick_file_to_save(state, "Save encrypted vault backup", "pelto-vault-backup.peltobak",
                                  "Pelto encrypted backup", {"peltobak"});
  ASSERT_TRUE(picked.ok());
  ASSERT_TRUE(picked->has_value());
  EXPECT_EQ((*picked)->value, "/tmp/b.peltobak");

  ASSERT_TRUE(dialogs->queue_json(nullptr));
  EXPECT_FALSE(dialogs->queue_json(42));
  auto cancelled = pick_file_to_open(state, "Choose a letter or packet", "Pelto letter or packet",
                                     {"md", "json", "pelto-inherit", "txt"});
  ASSERT_TRUE(cancelled.ok());
  EXPECT_FALSE(cancelled->has_value());

  // Nothing queued: the dialog goes away without answering.
  EXPECT_EQ(pick_file_to_open(state, "Choose an encrypted Pelto backup", "Pelto encrypted backup", {"peltobak"}).error(),
            "the file dialog was closed");

  Json expected = Json::parse(R"([
    {"kind": "save", "title": "Save encrypted vault backup", "default_name": "pelto-vault-backup.peltobak",
     "filters": [{"name": "Pelto encrypted backup", "extensions": ["peltobak"]}], "show_hidden": false},
    {"kind": "open", "title": "Choose a letter or packet", "default_name": "",
     "filters": [{"name": "Pelto letter or packet", "extensions": ["md", "json", "pelto-inherit", "txt"]}],
     "show_hidden": false},
    {"kind": "open", "title": "Choose an encrypted Pelto backup", "default_name": "",
     "filters": [{"name": "Pelto encrypted backup", "extensions": ["peltobak"]}], "show_hidden": false}])");
  EXPECT_EQ(dialogs->asked_json(), expected);

  bool yes = true;
  dialogs->ask_yes_no("Archive", "Archive this wallet?", [&](bool answer) { yes = answer; });
  EXPECT_FALSE(yes);
  EXPECT_EQ(dialogs->asked_json().back(),
            Json::parse(R"({"kind": "message", "title": "Archive", "message": "Archive this wallet?"})"));

  AppState without_dialogs;
  EXPECT_EQ(pick_file_to_open(without_dialogs, "t", "f", {"x"}).error(), "the file dialog was closed");
}

// A dialog shown on another thread, answering later, as the window's thread does.
class LaterDialogs : public DialogProvider {
 public:
  explicit LaterDialogs(bool answer) : answer_(answer) {}
  void show_file_dialog(const DialogRequest& request, std::function<void(DialogOutcome)> done) override {
    std::thread([done = std::move(done), answer = answer_, title = request.title] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (answer) done(ChosenFile{ChosenFile::Kind::Path, "/tmp/" + title});
    }).detach();
  }
  void ask_yes_no(const std::string&, const std::string&, std::function<void(bool)> done) override { done(false); }

 private:
  bool answer_;
};

TEST(FileDialogs, AnswerFromAnotherThread) {
  for (bool answers : {true, false}) {
    HostServices host;
    host.dialogs = std::make_shared<LaterDialogs>(answers);
    AppState state(host);
    auto picked = pick_file_to_open(state, "x.md", "Markdown", {"md"});
    if (answers) {
      ASSERT_TRUE(picked.ok()) << picked.error();
      EXPECT_EQ((*picked)->value, "/tmp/x.md");
    } else {
      EXPECT_EQ(picked.error(), "the file dialog was closed");
    }
  }
}

}  // namespace
}  // namespace pelto
