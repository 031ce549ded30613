// The one application state: handles to the data folder, the pending restore file, the sync lock, the
// auto-lock tracker, the database pool and the vault, behind one lock that is held only to copy or swap.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "db/pool.h"
#include "host/host.h"
#include "util/result.h"

namespace pelto {

class Vault;
class ActivityTracker;

// What a command answers when the database is out of its slot: never opened (only before the setup hook,
// which ends the process when it fails), or still being replaced once the wait for it ran out.
inline constexpr const char* kNoDatabaseText = "Pelto's database is not open";
inline constexpr const char* kBusyText =
    "Pelto is still using its database (a sync or another task may be running). Nothing was changed; wait a "
    "moment and try again.";
// How long a command waits for a restore or an erase to put the database back.
inline constexpr std::chrono::seconds kReplacingWait{30};

class AppState {
 public:
  // Sync lock and activity tracker (10 minutes, last activity now) filled; everything else empty.
  AppState();
  explicit AppState(HostServices host);
  ~AppState();

  // Accessors: each takes the lock, clones what it needs and releases it.
  // The pool; while a restore or an erase has it out (take_pool_to_replace), waits for it to be put back, at
  // most kReplacingWait (kBusyText after that). Otherwise kNoDatabaseText when there is none, the reopen's
  // failure text (pool_not_reopened), or kProcessEndingText (runtime/working_files.h) once the process ends.
  Result<std::shared_ptr<db::DbPool>> pool_from_state() const;
  Result<db::PooledConnection> connection_from_state() const;                 // + the pool's timeout text
  std::shared_ptr<std::mutex> sync_lock_from_state() const;
  Result<std::filesystem::path> app_data_dir() const;                         // "app data dir not set"
  Result<std::shared_ptr<Vault>> vault_from_state() const;                    // "vault not initialized"
  std::shared_ptr<ActivityTracker> auto_lock_tracker() const;

  // Slot operations.
  void set_data_dir(std::filesystem::path dir);
  void set_vault(std::shared_ptr<Vault> vault);
  // Takes the pool out and leaves no database (kNoDatabaseText).
  std::shared_ptr<db::DbPool> take_pool();
  // Takes the pool out while the database file is replaced or deleted: callers wait until put_pool or
  // pool_not_reopened ends the replacement.
  std::shared_ptr<db::DbPool> take_pool_to_replace();
  // Takes the pool out for good as the process ends: callers answer kProcessEndingText from then on, and a
  // pool put back later is closed at once.
  std::shared_ptr<db::DbPool> take_pool_at_exit();
  void put_pool(std::shared_ptr<db::DbPool> pool);
  // Ends a replacement whose database could not be opened again: callers answer that, naming `why`.
  void pool_not_reopened(const std::string& why);
  void set_pending_restore(ChosenFile file);
  std::optional<ChosenFile> pending_restore() const;
  void clear_pending_restore();

  // Runs `fn` while holding the state lock (the setup hook's start-up copy only).
  template <class F>
  auto with_lock(F&& fn) const {
    std::lock_guard<std::mutex> guard(mu_);
    return fn();
  }

  // The host's services (events, dialogs, links); set before the first command and never replaced.
  const HostServices& host() const { return host_; }
  HostServices& mutable_host() { return host_; }

 private:
  enum class PoolSlot { None, Open, Replacing, NotReopened, Ended };
  std::shared_ptr<db::DbPool> take_pool_as(PoolSlot slot);

  mutable std::mutex mu_;
  mutable std::condition_variable pool_back_;
  PoolSlot slot_ = PoolSlot::None;
  std::string not_reopened_;
  std::optional<std::filesystem::path> data_dir_;
  std::optional<ChosenFile> pending_restore_;
  std::shared_ptr<std::mutex> sync_lock_;
  std::shared_ptr<ActivityTracker> activity_;
  std::shared_ptr<db::DbPool> db_;
  std::shared_ptr<Vault> vault_;
  HostServices host_;
};

}  // namespace pelto
