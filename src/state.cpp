/*
 * Keeps the application's shared handles behind mu_ and moves the database pool through a small
 * slot state. take_pool_to_replace marks the slot Replacing, and put_pool or pool_not_reopened
 * ends that and wakes pool_back_, on which pool_from_state waits. take_pool_at_exit makes the slot
 * Ended, and every later take, put or failed reopen leaves it Ended. Each method holds the lock
 * only while it reads or changes the fields.
 */
#include "state.h"

#include "features/vault/autolock.h"
#include "crypto/vault.h"
#include "runtime/working_files.h"

namespace pelto {

AppState::AppState() : AppState(HostServices{}) {}

AppState::AppState(HostServices host)
    : sync_lock_(std::make_shared<std::mutex>()),
      activity_(std::make_shared<ActivityTracker>()),
      host_(std::move(host)) {}

AppState::~AppState() = default;

Result<std::shared_ptr<db::DbPool>> AppState::pool_from_state() const {
  // wait_for needs a unique_lock, which it unlocks while waiting and locks again before checking
  // the predicate.
  std::unique_lock<std::mutex> lock(mu_);
  // A command dispatched before a restore or an erase took the database out meets it here: it goes on with
  // the database put back, as if it had been dispatched after.
  if (!pool_back_.wait_for(lock, kReplacingWait, [this] { return slot_ != PoolSlot::Replacing; }))
    return fail(kBusyText);
  // After the wait the slot is never Replacing, so the default branch answers only None.
  switch (slot_) {
    case PoolSlot::Open:
      return db_;
    case PoolSlot::NotReopened:
      return fail(not_reopened_);
    case PoolSlot::Ended:
      return fail(kProcessEndingText);
    default:
      return fail(kNoDatabaseText);
  }
}

Result<db::PooledConnection> AppState::connection_from_state() const {
  // A missing pool passes its failure text up unchanged; otherwise get() gives a connection or its
  // own failure.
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

std::shared_ptr<db::DbPool> AppState::take_pool_as(PoolSlot slot) {
  std::shared_ptr<db::DbPool> taken;
  {
    std::lock_guard<std::mutex> guard(mu_);
    // db_ is emptied on every take, including when the slot is already Ended.
    taken.swap(db_);
    // The end stays the end: a replacement that finishes after it puts nothing back.
    if (slot_ != PoolSlot::Ended) slot_ = slot;
  }
  // Notified after the guard is released; a waiter that still sees Replacing after a replace-take
  // keeps waiting.
  pool_back_.notify_all();
  return taken;
}

std::shared_ptr<db::DbPool> AppState::take_pool() { return take_pool_as(PoolSlot::None); }
std::shared_ptr<db::DbPool> AppState::take_pool_to_replace() { return take_pool_as(PoolSlot::Replacing); }
std::shared_ptr<db::DbPool> AppState::take_pool_at_exit() { return take_pool_as(PoolSlot::Ended); }

void AppState::put_pool(std::shared_ptr<db::DbPool> pool) {
  std::shared_ptr<db::DbPool> previous;
  {
    std::lock_guard<std::mutex> guard(mu_);
    if (slot_ == PoolSlot::Ended) {
      previous = std::move(pool);  // closed below, outside the lock
    } else {
      // The old pool moves into previous, so it is released only after the guard ends.
      previous.swap(db_);
      db_ = std::move(pool);
      // Putting back a null pool leaves the slot None, so commands answer kNoDatabaseText.
      slot_ = db_ ? PoolSlot::Open : PoolSlot::None;
    }
  }
  pool_back_.notify_all();
}

void AppState::pool_not_reopened(const std::string& why) {
  {
    std::lock_guard<std::mutex> guard(mu_);
    // Once Ended, a failed reopen changes nothing and wakes no one; the exit take already woke any
    // waiter.
    if (slot_ == PoolSlot::Ended) return;
    db_.reset();
    slot_ = PoolSlot::NotReopened;
    not_reopened_ = "Pelto could not open its database again (" + why + "); close Pelto and start it again";
  }
  pool_back_.notify_all();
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
