#include "shell/setup.h"

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <limits>

#include "features/vault/autolock.h"
#include "shell/credential_store_secret.h"
#include "crypto/vault.h"
#include "db/meta.h"
#include "db/pool.h"
#include "features/backup/files.h"
#include "features/backup/local_copy.h"
#include "runtime/working_files.h"
#include "util/data_folder_names.h"

namespace pelto::shell {
namespace {

// The stored "auto_lock_minutes"; none when it is absent or cannot be read.
std::optional<std::string> stored_auto_lock_minutes(AppState& state) {
  auto conn = state.connection_from_state();
  if (!conn.ok()) return std::nullopt;
  auto stored = db::read_preference(conn->get(), "auto_lock_minutes");
  return stored.ok() ? *stored : std::nullopt;
}

// The start-up copy of the database into the backups folder (automatic local copies); its outcome is
// dropped. Called under the state lock.
void make_startup_copy(const std::filesystem::path& data_dir, const std::shared_ptr<db::DbPool>& pool) {
  (void)backup::make_local_backup(data_dir, *pool);
}

}  // namespace

Result<std::filesystem::path> data_folder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return std::filesystem::path(xdg) / kAppIdentifier;
  const char* home = std::getenv("HOME");
  std::string home_dir = home && home[0] == '/' ? home : "";
  if (home_dir.empty()) {
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') home_dir = pw->pw_dir;
  }
  if (home_dir.empty()) return fail("could not find the local data folder (no home folder)");
  return std::filesystem::path(home_dir) / ".local" / "share" / kAppIdentifier;
}

uint32_t auto_lock_minutes_from(std::optional<std::string_view> stored) {
  if (!stored) return kDefaultAutoLockMinutes;
  std::string_view text = *stored;
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return kDefaultAutoLockMinutes;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return kDefaultAutoLockMinutes;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > std::numeric_limits<uint32_t>::max()) return kDefaultAutoLockMinutes;
  }
  return is_auto_lock_choice(static_cast<uint32_t>(value)) ? static_cast<uint32_t>(value) : kDefaultAutoLockMinutes;
}

Status setup_app_state(AppState& state) {
  install_credential_store(secret_service_store());
  std::filesystem::path dir = PELTO_TRY(data_folder());
  std::shared_ptr<db::DbPool> pool = PELTO_TRY(db::open_database(dir));
  // What work that a killed process never finished left behind: nothing of it is still running.
  (void)backup::remove_working_copies(dir);
  remove_noted_files(dir / kNotesFileName);
  working_file_registry().note_in(dir / kNotesFileName);
  state.set_data_dir(dir);
  state.put_pool(pool);
  state.set_vault(std::make_shared<Vault>());
  state.with_lock([&] { make_startup_copy(dir, pool); });

  std::optional<std::string> stored = stored_auto_lock_minutes(state);
  state.auto_lock_tracker()->set_auto_lock_minutes(
      auto_lock_minutes_from(stored ? std::optional<std::string_view>(*stored) : std::nullopt));
  start_autolock_watchdog(state);
  return {};
}

void close_app_state(AppState& state) {
  static constexpr std::chrono::milliseconds kClosingBound{3000};
  working_file_registry().refuse_new();
  if (std::shared_ptr<db::DbPool> pool = state.take_pool_at_exit()) (void)pool->close_for_exit(kClosingBound);
  working_file_registry().remove_all();
}

std::string setup_failure_text(const std::string& error) {
  return "Failed to setup app: error encountered during setup hook: " + error;
}

}  // namespace pelto::shell
