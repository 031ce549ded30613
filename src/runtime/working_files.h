// Working files: the files work in progress makes and must not outlive the process, the data folder's
// working copies of the database (runtime/data_folder.h) and the file a save writes beside the user's
// chosen file, under a working name, before renaming it over that file. Whoever makes one registers it
// here; when the process ends (a signal, the window closed), its closing step refuses every later creation
// and rename, closes the database, and then removes every registered file with its SQLite companions,
// whatever the thread that made it is still doing.
//
// No lock is held across a call on a file: a folder on a stalled network or FUSE file system can hold a
// creation or a rename for as long as it likes, and the process must end all the same. Each registered
// file is made, or in flight (being created or renamed into place). The closing step removes what is made,
// never waiting on a file in flight: that one is left to its own thread, which, when its call returns and
// finds the process ending, removes what it made or what failed to move, and the note keeps its name for
// the next start meanwhile. A rename under way as the end begins may still land, whole; none starts after.
//
// A process killed outright (the out-of-memory killer, a power cut) runs no closing step. The data folder's
// working copies are known by name and removed at the next start; a working file beside a file the user
// chose is noted in the data folder, the note on disk, before it exists, and the next start removes what
// is noted (remove_noted_files).
//
// A working file beside a chosen file is made and renamed through the folder's descriptor, never by path:
// the folder a save checked is the folder it writes in, whatever the path leads to meanwhile.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/result.h"

namespace pelto {

// What a creation or a rename refused at the end says.
inline constexpr const char* kProcessEndingText = "Pelto is closing";

// A folder held open by its descriptor (the caller's to close), with the absolute path it was reached by
// and its identity, which a later start checks before it trusts that path to lead to the same folder.
struct HeldFolder {
  int fd = -1;
  std::filesystem::path path;
  uint64_t device = 0;
  uint64_t inode = 0;
};

// At start, before anything could be writing: removes each file that `notes` holds as noted and not yet
// done with, when its folder is still the one noted, its name has the working-name form and it is a
// regular file of this user (never a link, a folder or anyone else's file), then `notes` itself. An
// unreadable or missing `notes` removes nothing. Anything at that name that is not a regular file of this
// user with no other name (a folder, a link, a pipe) is renamed aside, kept whole, to `notes` +
// kSetAsideInfix (util/data_folder_names.h) and six letters or digits, so that later saves can note again.
void remove_noted_files(const std::filesystem::path& notes);

class WorkingFiles;

// One registration, dropped when this goes (the file itself is its owner's to remove or rename).
class WorkingFile {
 public:
  WorkingFile(WorkingFiles& files, std::filesystem::path path) : files_(&files), path_(std::move(path)) {}
  WorkingFile(WorkingFile&& other) noexcept : files_(other.files_), path_(std::move(other.path_)) {
    other.files_ = nullptr;
  }
  WorkingFile(const WorkingFile&) = delete;
  WorkingFile& operator=(const WorkingFile&) = delete;
  WorkingFile& operator=(WorkingFile&&) = delete;
  ~WorkingFile();

  const std::filesystem::path& path() const { return path_; }

 private:
  WorkingFiles* files_;
  std::filesystem::path path_;
};

class WorkingFiles {
 public:
  // Registers `path` for a file about to be made; kProcessEndingText once the process is ending.
  Result<WorkingFile> track(const std::filesystem::path& path);
  // Runs `create`, which makes a file and answers its path, and registers that path; kProcessEndingText,
  // without running `create`, once the process is ending, or after it, having removed the file with its
  // companions, when the end began meanwhile. `create`'s failure is answered as it is.
  Result<WorkingFile> create(const std::function<Result<std::filesystem::path>()>& create);
  // Where working names are noted from now on (a file of the data folder, kNotesFileName); set at start,
  // after remove_noted_files. Unset, create_noted notes nothing.
  void note_in(std::filesystem::path notes);
  // Makes a new file in `folder` under a fresh working name, ".pelto-save-" and ten letters or digits
  // whatever the chosen file's name (another is drawn when one is taken): the name is noted first, the
  // note flushed to disk, then `create` makes the file by that name in folder.fd, never opening one that is
  // there, and answers 0 or the system's error number. The note is marked done once the registration goes
  // or `create` fails. Fails with kProcessEndingText; "could not note the save in Pelto's data folder
  // {dir}: {why}" when the note cannot be written, or something other than a regular file of this user
  // with no other name stands at its name (looked at, never waited on); or the system's text for what
  // `create` answered.
  Result<WorkingFile> create_noted(const HeldFolder& folder, const std::function<int(const std::string& name)>& create);
  // Renames `from` over `to` (rename(2)); the system's text when that fails, kProcessEndingText once the
  // process is ending. The registration of `from` stays with its owner. A rename that fails once the end has
  // begun removes `from` itself, since the closing step left it alone.
  Status rename(const std::filesystem::path& from, const std::filesystem::path& to);
  // The same for two names in `folder`, through its descriptor.
  Status rename_in(const HeldFolder& folder, const std::string& from, const std::string& to);

  // The closing step, in two parts: first nothing more is created or renamed, then (once the database is
  // closed) every registered file not in flight goes with its "-journal", "-wal" and "-shm" companions, and
  // the notes with them when nothing noted is left. The removals are waited for at most kRemovalBound.
  void refuse_new();
  void remove_all();
  static constexpr std::chrono::milliseconds kRemovalBound{1000};

  // Test-only: called with "renaming <file name of the target>" before each rename, and with "rename under
  // way <file name of the target>" once it is in flight, just before the call (the tests hold a thread
  // there to end the process under it); and by the closing step's removals with "removing <file name>"
  // just before each (the tests hold it there as a stalled folder would). Nothing is installed in the
  // application.
  using StepHook = void (*)(std::string_view step);
  void set_step_hook(StepHook hook);

 private:
  friend class WorkingFile;
  // Made: the closing step removes it. In flight: a creation or a rename is under way, and its thread has
  // the last word.
  enum class Step { Made, InFlight };
  // A registered file: how many registrations hold it (a path registered twice counts twice), its note's
  // record (empty when not noted), the registry's own descriptor of its folder when it was made by
  // create_noted (-1 otherwise; the closing step removes it through that), and its step.
  struct Entry {
    int count = 0;
    std::string record;
    int folder = -1;
    Step step = Step::Made;
  };
  // What the closing step removes, on a thread of its own.
  struct Removals {
    std::vector<std::pair<std::filesystem::path, int>> files;  // path, folder descriptor or -1
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    bool all_gone = false;
  };
  void forget(const std::filesystem::path& path);
  // Notes `record` on disk as about to exist: whether it was noted (notes are kept), or the data-folder text.
  Result<bool> note(const std::string& record);
  void done_with_note(const std::string& record);
  Status append_note(char mark, const std::string& record);
  // Renames the registered file `from` onto `to` with `rename`; `remove` removes `from` when the rename
  // fails once the process is ending.
  Status rename_registered(const std::filesystem::path& from, const std::filesystem::path& to,
                           const std::function<int()>& rename, const std::function<void()>& remove);

  // mu_ guards the registry's state only, and is never held across a call on a file; the note's file is
  // written under notes_mu_ alone, so nothing at the note's name ever holds mu_.
  std::mutex mu_;
  bool ending_ = false;
  std::map<std::filesystem::path, Entry> files_;
  StepHook hook_ = nullptr;
  std::mutex notes_mu_;
  std::filesystem::path notes_;  // empty: nothing is noted
  size_t open_notes_ = 0;        // notes of files about to exist or existing, not yet marked done
};

// The process's registry.
WorkingFiles& working_file_registry();

}  // namespace pelto
