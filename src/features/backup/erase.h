// Erasing all data: back to the first-start state on this computer.
#pragma once

#include "state.h"
#include "util/json.h"
#include "util/result.h"

namespace pelto::backup {

// Deletes the local copies, the restore's and the export's working files and, last, the database with its
// log, then opens a new empty database, locks the vault, forgets a pending restore and the remembered
// passphrase. Answers {"keychain_cleared": bool}.
Result<Json> erase_all_data(AppState& state, std::string_view confirm);

}  // namespace pelto::backup
