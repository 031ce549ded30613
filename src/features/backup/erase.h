// Erasing all data: back to the first-start state on this computer.
#pragma once

#include "state.h"
#include "util/json.h"
#include "util/result.h"

namespace pelto::backup {

// Deletes the local copies, the pre-restore copy, the working copies and, last, the database with its companions
// (util/data_folder_names.h names them all), then opens a new empty database, locks the vault, forgets a pending
// restore and the remembered passphrase. Answers {"keychain_cleared": bool}.
Result<Json> erase_all_data(AppState& state, std::string_view confirm);

}  // namespace pelto::backup
