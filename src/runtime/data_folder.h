// Everything Pelto keeps in its data folder, by name. Nothing else belongs there: the start's clean-up and
// the erase remove what is named here, and no save writes anywhere inside the folder (host/files.h).
#pragma once

#include <array>
#include <string>

namespace pelto {

// The live database. SQLite keeps its companions beside it (kSqliteCompanions, util/files.h).
inline constexpr const char* kDatabaseFileName = "pelto.db";
// The database as it was just before the last restore replaced it.
inline constexpr const char* kPreRestoreName = "pelto.db.pre-restore-bak";
// The note of unfinished saves (runtime/scratch_files.h).
inline constexpr const char* kNotesFileName = "pelto.unfinished-saves";

// Working copies of the database, each made by one piece of work: a restore's check of the incoming file
// and the file itself, the key screen's compacted copy (VACUUM INTO), an export's copy.
inline constexpr const char* kVerifyName = "pelto.db.verify-tmp";
inline constexpr const char* kRestoreName = "pelto.db.restore-tmp";
inline constexpr const char* kCompactName = "pelto.db.compact-tmp";
inline constexpr const char* kExportCopyName = "pelto.db.export-tmp";
// What a copy of the database is written as before its rename to its own name.
inline constexpr const char* kTempSuffix = ".tmp";

// The automatic local copies: backups/pelto-20261213T182107Z.db, named for the UTC second (strftime form).
inline constexpr const char* kBackupsFolder = "backups";
inline constexpr const char* kLocalCopyNameFormat = "pelto-%Y%m%dT%H%M%SZ.db";
inline constexpr const char* kLocalCopyExtension = ".db";

// The data folder's working files: each holds a whole database only while a restore, an export, the key
// screen or the pre-restore copy is at work, and none is wanted once that work is over or was cut short.
// The live database and its pre-restore copy are never among them.
const std::array<std::string, 6>& working_files();

}  // namespace pelto
