// The data folder's working copies of the database, which the start's clean-up and the erase remove (the
// folder's names are in util/data_folder_names.h).
#pragma once

#include <string_view>

#include "util/data_folder_names.h"

namespace pelto {

// Whether a file of the data folder is a working copy: one that holds a whole database only while a
// restore, an export, the key screen or the pre-restore copy is at work, and is not wanted once that work
// is over or was cut short. Its name is a copy stem (kVerifyName, kRestoreName, kCompactName,
// kExportCopyName, kPreRestoreName followed by kTempSuffix, or kExportCopyName followed by it, where an
// older Pelto wrote the export's copy first), to which backup::WorkingCopy adds "-" and six letters or
// digits of its own, and then, for SQLite's files beside it, one of kSqliteCompanions. The live database
// and its pre-restore copy are never among them, nor any other name.
bool is_working_copy(std::string_view name);

}  // namespace pelto
