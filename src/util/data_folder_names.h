// Everything Pelto keeps in its data folder, by name: plain constants that every layer may use, from the
// database up to the window. No save writes anywhere inside the folder (host/files.h).
//
// The erase removes the live database with its companions, the pre-restore copy, the local copies and the
// working copies (runtime/data_folder.h); the start's clean-up removes the working copies and the working
// files that the note names (runtime/working_files.h). The note goes by itself once no save is in flight,
// so the erase leaves it to that; whatever was found at its name and set aside is kept whole for the user.
#pragma once

namespace pelto {

// The live database. SQLite keeps its companions beside it (kSqliteCompanions, util/files.h).
inline constexpr const char* kDatabaseFileName = "pelto.db";
// The database as it was just before the last restore replaced it.
inline constexpr const char* kPreRestoreName = "pelto.db.pre-restore-bak";
// The note of the working files beside chosen files (runtime/working_files.h), and what is put between its
// name and a few random letters when something that is not a note stands at that name and is set aside.
inline constexpr const char* kNotesFileName = "pelto.unfinished-saves";
inline constexpr const char* kSetAsideInfix = ".set-aside-";

// The copy stems, which begin the names of the database's working copies: a restore's check of the incoming
// file and the file itself, the key screen's compacted copy (VACUUM INTO), an export's copy. Each copy adds
// "-" and six letters or digits of its own, so that work going on at once never meets in one file
// (runtime/data_folder.h).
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

}  // namespace pelto
