// Power loss at every step: a child process runs a restore, a local copy or an erase and is killed with
// SIGKILL at one named step; then the folder must open, with the old or the new database whole.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "backup_fixture.h"
#include "features/backup/files.h"
#include "features/backup/local_copy.h"

namespace pelto {
namespace {

using testing::Instance;
using testing::kPassphrase;
using testing::TempDir;
namespace fs = std::filesystem;

std::string g_kill_at;

void kill_at_step(std::string_view step) {
  if (step == g_kill_at) ::raise(SIGKILL);
}

// Runs `work` in a child process that dies at `step`; answers whether it was killed there.
template <class F>
bool killed_at(const std::string& step, F work) {
  pid_t child = fork();
  if (child == 0) {
    g_kill_at = step;
    backup::set_step_hook(kill_at_step);
    work();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

std::set<std::string> wallet_names(const fs::path& database) {
  std::set<std::string> names;
  auto conn = db::Connection::open(database.string());
  if (!conn.ok()) return {"<" + conn.error() + ">"};
  auto check = (*conn)->prepare("PRAGMA integrity_check");
  if (!check.ok() || !*check->step() || check->column_text(0) != "ok") return {"<damaged>"};
  auto stmt = (*conn)->prepare("SELECT name FROM wallets");
  if (!stmt.ok()) return {"<" + stmt.error() + ">"};
  while (*stmt->step()) names.insert(stmt->column_text(0));
  return names;
}

// Starts on the folder as the application does (its working copies removed, the database opened) and
// answers its wallets.
std::set<std::string> wallets_after_start(const fs::path& dir) {
  EXPECT_TRUE(backup::remove_working_copies(dir).ok());
  auto pool = db::open_database(dir);
  if (!pool.ok()) return {"<" + pool.error() + ">"};
  pool->reset();
  return wallet_names(dir / "pelto.db");
}

class BackupCrash : public ::testing::Test {
 protected:
  TempDir tmp;
  const std::set<std::string> kOld{"Old", "Old in the log"};
  const std::set<std::string> kNew{"New"};

  void SetUp() override {
    Instance source(tmp / "new");
    source.init_vault();
    source.add_wallet("n1", "New");
    source.choose(tmp / "new.peltobak");
    source.ok("export_encrypted_backup");
    Instance old(tmp / "old");
    old.add_wallet("o1", "Old");
    old.close();
  }
  // A fresh copy of the old folder whose last wallet is still only in the write-ahead log.
  fs::path fresh_old_folder(const std::string& name) {
    fs::path dir = tmp / name;
    fs::copy(tmp / "old", dir, fs::copy_options::recursive);
    return dir;
  }
};

TEST_F(BackupCrash, RestoreKilledAtEveryStepLeavesOneWholeDatabase) {
  const std::vector<std::pair<std::string, bool>> steps = {
      {"restore-written", false}, {"copy-written", false}, {"pre-restore-kept", false},
      {"pre-restore-done", false}, {"wal-removed", false}, {"swapped", true},
  };
  for (const auto& [step, restored] : steps) {
    fs::path dir = fresh_old_folder("restore-" + step);
    bool killed = killed_at(step, [&] {
      Instance app(dir);
      app.add_wallet("o2", "Old in the log");
      app.choose(tmp / "new.peltobak");
      (void)app.call("pick_backup_to_restore");
      (void)app.call("restore_encrypted_backup", Json{{"passphrase", kPassphrase}});
    });
    ASSERT_TRUE(killed) << step;
    EXPECT_EQ(wallets_after_start(dir), restored ? kNew : kOld) << step;
    fs::path pre_restore = dir / "pelto.db.pre-restore-bak";
    if (fs::exists(pre_restore)) {
      EXPECT_EQ(wallet_names(pre_restore), kOld) << step;
    }
    // Nothing of the restore's own is left: no second copy of the database stays about.
    const std::set<std::string> kept = {"pelto.db", "pelto.db-wal", "pelto.db-shm", "pelto.db.pre-restore-bak"};
    for (const auto& entry : fs::directory_iterator(dir))
      EXPECT_TRUE(kept.count(entry.path().filename().string())) << step << ": " << entry.path().filename();
  }
}

TEST_F(BackupCrash, LocalCopyAndEraseKilledHalfWay) {
  for (const std::string step : {"copy-written", "copy-in-place"}) {
    fs::path dir = fresh_old_folder("copy-" + step);
    ASSERT_TRUE(killed_at(step, [&] {
      Instance app(dir);
      (void)app.call("run_local_backup");
    })) << step;
    EXPECT_EQ(wallets_after_start(dir), std::set<std::string>{"Old"}) << step;
    // No torn file under a final name; the next copy clears what the killed one left.
    for (const auto& entry : fs::directory_iterator(dir / "backups")) {
      if (backup::is_db_file(entry.path())) {
        EXPECT_EQ(wallet_names(entry.path()), std::set<std::string>{"Old"});
      }
    }
    Instance app(dir);
    app.ok("run_local_backup");
    for (const auto& entry : fs::directory_iterator(dir / "backups"))
      EXPECT_TRUE(backup::is_db_file(entry.path())) << entry.path();
  }
  for (const std::string step : {"copies-deleted", "leftovers-deleted"}) {
    fs::path dir = fresh_old_folder("erase-" + step);
    ASSERT_TRUE(killed_at(step, [&] {
      Instance app(dir);
      app.ok("run_local_backup");
      (void)app.call("erase_all_data", Json{{"confirm", "ERASE"}});
    })) << step;
    // The copies go first, so a killed erase never leaves copies behind a fresh set-up screen.
    EXPECT_FALSE(fs::exists(dir / "backups")) << step;
    EXPECT_EQ(wallets_after_start(dir), std::set<std::string>{"Old"}) << step;
  }
}

}  // namespace
}  // namespace pelto
