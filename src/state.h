// The one application state: handles to the data folder, the pending restore file, the sync lock, the
// auto-lock tracker, the database pool and the vault, behind one lock that is held only to copy or swap.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "db/pool.h"
#include "host/host.h"
#include "util/result.h"

namespace pelto {

class Vault;
class ActivityTracker;

class AppState {
 public:
  // Sync lock and activity tracker (10 minutes, last activity now) filled; everything else empty.
  AppState();
  explicit AppState(HostServices host);
  ~AppState();

  // Accessors: each takes the lock, clones what it needs and releases it.
  Result<std::shared_ptr<db::DbPool>> pool_from_state() const;                // "database not initialized"
  Result<db::PooledConnection> connection_from_state() const;                 // + the pool's timeout text
  std::shared_ptr<std::mutex> sync_lock_from_state() const;
  Result<std::filesystem::path> app_data_dir() const;                         // "app data dir not set"
  Result<std::shared_ptr<Vault>> vault_from_state() const;                    // "vault not initialized"
  std::shared_ptr<ActivityTracker> auto_lock_tracker() const;

  // Slot operations.
  void set_data_dir(std::filesystem::path dir);
  void set_vault(std::shared_ptr<Vault> vault);
  std::shared_ptr<db::DbPool> take_pool();
  void put_pool(std::shared_ptr<db::DbPool> pool);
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
  mutable std::mutex mu_;
  std::optional<std::filesystem::path> data_dir_;
  std::optional<ChosenFile> pending_restore_;
  std::shared_ptr<std::mutex> sync_lock_;
  std::shared_ptr<ActivityTracker> activity_;
  std::shared_ptr<db::DbPool> db_;
  std::shared_ptr<Vault> vault_;
  HostServices host_;
};

}  // namespace pelto
