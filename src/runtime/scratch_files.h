// Files that work in progress writes under a working name and that must not outlive the process: a working
// copy of the database, a file written beside the user's chosen file before its rename. Whoever makes one
// registers it here; when the process ends (a signal, the window closed), its closing step refuses every
// later creation and rename, closes the database, and then removes every registered file with its SQLite
// companions, whatever the thread that made it is still doing.
//
// Creating and renaming into place go through the registry under its lock, so the closing step never comes
// between a file's creation and its registration, and no rename lands a file after the clean-up.
//
// A process killed outright (the out-of-memory killer, a power cut) runs no closing step. The data folder's
// own working files are known by name and removed at the next start; a working file beside a file the user
// chose is noted in the data folder, the note on disk, before it exists, and the next start removes what
// is noted (remove_noted_files).
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "util/result.h"

namespace pelto {

// What a creation or a rename refused at the end says.
inline constexpr const char* kProcessEndingText = "Pelto is closing";

// The data folder's file of noted working names.
inline constexpr const char* kNotesFileName = "pelto.unfinished-saves";

// A fresh working name beside `target`, in its folder: "." + its file name + "." + six random letters and
// digits.
std::filesystem::path working_name_beside(const std::filesystem::path& target);
// Whether a file name has that form.
bool is_working_name(std::string_view file_name);

// At start, before anything could be writing: removes each file that `notes` holds as noted and not yet
// done with, when its name has the working-name form and it is a regular file of this user (never a link,
// a folder or anyone else's file), then `notes` itself. An unreadable or missing `notes` removes nothing.
void remove_noted_files(const std::filesystem::path& notes);

class ScratchFiles;

// One registration, dropped when this goes (the file itself is its owner's to remove or rename).
class ScratchFile {
 public:
  ScratchFile(ScratchFiles& files, std::filesystem::path path) : files_(&files), path_(std::move(path)) {}
  ScratchFile(ScratchFile&& other) noexcept : files_(other.files_), path_(std::move(other.path_)) {
    other.files_ = nullptr;
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  ScratchFile& operator=(ScratchFile&&) = delete;
  ~ScratchFile();

  const std::filesystem::path& path() const { return path_; }

 private:
  ScratchFiles* files_;
  std::filesystem::path path_;
};

class ScratchFiles {
 public:
  // Registers `path` for a file about to be made; kProcessEndingText once the process is ending.
  Result<ScratchFile> track(const std::filesystem::path& path);
  // Runs `create`, which makes a file and answers its path, and registers that path, both under the lock;
  // kProcessEndingText, without running `create`, once the process is ending. `create`'s failure is answered
  // as it is.
  Result<ScratchFile> create(const std::function<Result<std::filesystem::path>()>& create);
  // Where working names are noted from now on (a file of the data folder, kNotesFileName); set at start,
  // after remove_noted_files. Unset, create_noted notes nothing.
  void note_in(std::filesystem::path notes);
  // Like create, for a file `create` makes new at `path` (never opening one that is there): the path is
  // noted first, the note flushed to disk, and marked done once the registration goes or `create` fails.
  // A path already taken, or a note that cannot be written, fails without running `create`.
  Result<ScratchFile> create_noted(const std::filesystem::path& path, const std::function<Status()>& create);
  // Renames `from` over `to` (rename(2)); the system's text when that fails, kProcessEndingText once the
  // process is ending. The registration of `from` stays with its owner.
  Status rename(const std::filesystem::path& from, const std::filesystem::path& to);

  // The closing step, in two parts: first nothing more is created or renamed, then (once the database is
  // closed) every registered file goes with its "-journal", "-wal" and "-shm" companions, and the notes
  // with them when nothing noted is left.
  void refuse_new();
  void remove_all();

  // Test-only: called with "renaming <file name of the target>" before each rename (the tests hold a
  // thread there to end the process under it). Nothing is installed in the application.
  using StepHook = void (*)(std::string_view step);
  void set_step_hook(StepHook hook);

 private:
  friend class ScratchFile;
  void forget(const std::filesystem::path& path);
  Status append_note(char mark, const std::filesystem::path& path);
  void done_with_note(const std::filesystem::path& path);

  std::mutex mu_;
  bool ending_ = false;
  std::map<std::filesystem::path, int> paths_;  // a path registered twice counts twice
  std::set<std::filesystem::path> noted_;  // registered paths whose note stands
  std::filesystem::path notes_;
  StepHook hook_ = nullptr;
};

// The process's registry.
ScratchFiles& scratch_files();

}  // namespace pelto
