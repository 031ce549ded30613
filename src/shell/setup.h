// Start-up and closing work shared by the desktop host and the test host: the data folder, the database,
// the state slots, the auto-lock time and the watchdog. The desktop host adds the window fit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "state.h"
#include "util/result.h"

namespace pelto::shell {

inline constexpr const char* kAppIdentifier = "com.pelto.app";

// $XDG_DATA_HOME/com.pelto.app when XDG_DATA_HOME is an absolute path, else ~/.local/share/com.pelto.app.
Result<std::filesystem::path> data_folder();

// The stored "auto_lock_minutes" text as minutes: an optional "+", ASCII digits, no overflow of 32 bits,
// and one of 0, 1, 5, 10, 15, 30, 60; anything else (or nothing stored) gives 10.
uint32_t auto_lock_minutes_from(std::optional<std::string_view> stored);

// Installs the Secret Service as the credential store, finds the data folder, opens the database, removes
// what work cut short left there and beside the files the user chose (the data folder's working copies, the
// noted working files), fills the state's slots (folder, pool, a locked vault), makes the start-up copy,
// reads the auto-lock time into the tracker and starts the watchdog. Fails with the data folder's or the
// database's error text.
Status setup_app_state(AppState& state);

// The last step before the process ends: the database's pool is taken out of the state for good and
// closed, every commit folded into pelto.db itself, within a few seconds whatever a sync or a dialog still
// does (see DbPool::close_for_exit). A database that a restore or an erase has closed for its work is left
// to it. Before, nothing more of work in progress is created or renamed into place; after, its working
// files are removed, but for those a stalled call still holds, which the note keeps for the next start
// (runtime/working_files.h).
void close_app_state(AppState& state);

// The message with which a failed start-up ends the process (exit status 101).
std::string setup_failure_text(const std::string& error);

}  // namespace pelto::shell
