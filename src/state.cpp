#include "state.h"

#include "features/vault/autolock.h"
#include "crypto/vault.h"

namespace pelto {

AppState::AppState() : AppState(HostServices{}) {}

AppState::AppState(HostServices host)
    : sync_lock_(std::make_shared<std::mutex>()),
      activity_(std::make_shared<ActivityTracker>()),
      host_(std::move(host)) {}

AppState::~AppState() = default;

Result<std::shared_ptr<db::DbPool>> AppState::pool_from_state() const {
  std::lock_guard<std::mutex> guard(mu_);
  if (!db_) return fail("database not initialized");
  return db_;
}

Result<db::PooledConnection> AppState::connection_from_state() const {
  auto pool = PELTO_TRY(pool_from_state());
  return pool->get();
}

std::shared_ptr<std::mutex> AppState::sync_lock_from_state() const {
  std::lock_guard<std::mutex> guard(mu_);
  return sync_lock_;
}

Result<std::filesystem::path> AppState::app_data_dir() const {
  std::lock_guard<std::mutex> guard(mu_);
  if (!data_dir_) return fail("app data dir not set");
  return *data_dir_;
}

Result<std::shared_ptr<Vault>> AppState::vault_from_state() const {
  std::lock_guard<std::mutex> guard(mu_);
  if (!vault_) return fail("vault not initialized");
  return vault_;
}

std::shared_ptr<ActivityTracker> AppState::auto_lock_tracker() const {
  std::lock_guard<std::mutex> guard(mu_);
  return activity_;
}

void AppState::set_data_dir(std::filesystem::path dir) {
  std::lock_guard<std::mutex> guard(mu_);
  data_dir_ = std::move(dir);
}

void AppState::set_vault(std::shared_ptr<Vault> vault) {
  std::lock_guard<std::mutex> guard(mu_);
  vault_ = std::move(vault);
}

std::shared_ptr<db::DbPool> AppState::take_pool() {
  std::shared_ptr<db::DbPool> taken;
  {
    std::lock_guard<std::mutex> guard(mu_);
    taken.swap(db_);
  }
  return taken;
}

void AppState::put_pool(std::shared_ptr<db::DbPool> pool) {
  std::shared_ptr<db::DbPool> previous;
  {
    std::lock_guard<std::mutex> guard(mu_);
    previous.swap(db_);
    db_ = std::move(pool);
  }
}

void AppState::set_pending_restore(ChosenFile file) {
  std::lock_guard<std::mutex> guard(mu_);
  pending_restore_ = std::move(file);
}

std::optional<ChosenFile> AppState::pending_restore() const {
  std::lock_guard<std::mutex> guard(mu_);
  return pending_restore_;
}

void AppState::clear_pending_restore() {
  std::lock_guard<std::mutex> guard(mu_);
  pending_restore_.reset();
}

}  // namespace pelto
