// Writing the packet and the letter to a file the user chooses, and reading a packet or letter file back
// into watch-only wallets.
#pragma once

#include "dispatch/dispatcher.h"

namespace pelto {

// export_inheritance_packet: {format, includeNotes, includeArchived, includeBasis?, template?} -> the
// chosen file's name, or null when the save dialog was cancelled.
Result<Json> export_inheritance_packet(AppState& state, Args& args);

// import_inheritance_packet: no arguments -> the import result, or null when the open dialog was cancelled.
Result<Json> import_inheritance_packet(AppState& state, Args& args);

}  // namespace pelto
