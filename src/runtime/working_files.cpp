#include "runtime/working_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string_view>
#include <thread>
#include <vector>

#include "crypto/random.h"
#include "util/data_folder_names.h"
#include "util/files.h"
#include "util/text_decode.h"

namespace pelto {
namespace {

constexpr std::string_view kNameAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// A working file's name is short and fixed in length, so any name the file system takes for the chosen file
// leaves room for it.
constexpr std::string_view kWorkingPrefix = ".pelto-save-";
constexpr size_t kRandomPart = 10;
constexpr size_t kSetAsideRandomPart = 6;
constexpr int kNameTries = 8;
// Far above what the notes of one run hold: each note is crossed out when its save ends, and the file goes
// once none is left.
constexpr size_t kMaxNotesBytes = 1 << 20;

// A note is one record: '+' (noted before the file exists) or '-' (done with it), then
// "{device}:{inode}:{path}" for the working file's folder and the file's absolute path, then a NUL byte
// (the one byte no path holds). A record cut short by the end of the process has no NUL and is ignored.
constexpr char kNoted = '+';
constexpr char kDone = '-';

bool is_name_char(char c) { return kNameAlphabet.find(c) != std::string_view::npos; }

std::string random_letters(size_t count) {
  std::vector<uint8_t> random(count);
  (void)fill_os_random(random);  // a name taken already is refused at creation and another one drawn
  std::string out;
  for (uint8_t b : random) out += kNameAlphabet[b % kNameAlphabet.size()];
  return out;
}

std::string working_name() { return std::string(kWorkingPrefix) + random_letters(kRandomPart); }

bool is_working_name(std::string_view name) {
  if (name.size() != kWorkingPrefix.size() + kRandomPart || !name.starts_with(kWorkingPrefix)) return false;
  for (char c : name.substr(kWorkingPrefix.size()))
    if (!is_name_char(c)) return false;
  return true;
}

std::string note_record(const HeldFolder& folder, const std::string& name) {
  return std::to_string(folder.device) + ":" + std::to_string(folder.inode) + ":" + (folder.path / name).string();
}

// Whether what stands at the notes' name is a note this process may read and append to: a regular file of
// this user with no other name.
bool is_own_note(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1;
}

// Renames `from` to `to` unless something is at `to`; the system's error number, or 0. A file system that
// cannot rename without replacing (EINVAL) gets a plain rename once nothing is seen at `to`: a name of the
// data folder that nothing else uses, so only the user could put something there in between.
int rename_unless_taken(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL) return errno;
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// The notes file when it is one this process may read and append to. Anything else there (a folder, a link,
// a pipe, a file that is also another file) is moved aside, whole, and answers false.
bool notes_usable(const std::filesystem::path& notes) {
  struct stat st {};
  if (::lstat(notes.c_str(), &st) != 0) return false;
  if (is_own_note(st)) return true;
  for (int tries = 0; tries < kNameTries; ++tries) {
    std::string aside = notes.string() + kSetAsideInfix + random_letters(kSetAsideRandomPart);
    if (rename_unless_taken(notes, aside) != EEXIST) break;
  }
  return false;
}

// Why a note is refused for what stands at its name.
const std::string kNotANote =
    std::string(kNotesFileName) + " there is not Pelto's own note; Pelto sets it aside when it next starts";

// Opens the notes file to append to it, made when it is missing (`created` then set); the descriptor, or why
// not. Never waits: what stands at the name is looked at before it is opened and opened without waiting, so
// a pipe with no reader or a device never holds a save, and anything but a note of this user is refused.
Result<int> open_notes(const std::filesystem::path& notes, bool& created) {
  constexpr int kFlags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  struct stat st {};
  if (::lstat(notes.c_str(), &st) != 0) {
    if (errno != ENOENT) return fail(os_error_text(errno));
    int fd = ::open(notes.c_str(), kFlags | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return fail(os_error_text(errno));
    created = true;
    return fd;
  }
  if (!is_own_note(st)) return fail(kNotANote);
  int fd = ::open(notes.c_str(), kFlags);
  // Something else put at the name since it was looked at.
  if (fd < 0) return fail(errno == ELOOP || errno == ENXIO || errno == EISDIR ? kNotANote : os_error_text(errno));
  if (::fstat(fd, &st) != 0 || !is_own_note(st)) {
    ::close(fd);
    return fail(kNotANote);
  }
  return fd;
}

// Removes the notes file once nothing in it is wanted, and nothing else that may have come to stand at its
// name (that is left for the next start to set aside).
void remove_notes(const std::filesystem::path& notes) {
  struct stat st {};
  if (::lstat(notes.c_str(), &st) == 0 && is_own_note(st)) (void)::unlink(notes.c_str());
}

// The whole notes file, up to the cap; empty when it cannot be read or is not a regular file.
std::string read_notes(const std::filesystem::path& notes) {
  int fd = ::open(notes.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return {};
  std::string bytes;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char chunk[65536];
    while (bytes.size() < kMaxNotesBytes) {
      ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      bytes.append(chunk, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  return bytes;
}

// Removes one noted working file: only from the folder that was noted, found again by its path, and only
// a regular file of this user under a working name.
void remove_noted(std::string_view record) {
  uint64_t device = 0, inode = 0;
  // A decimal number and its colon; a number too large for 64 bits is refused.
  auto number = [&record](uint64_t& out) {
    auto [end, ec] = std::from_chars(record.data(), record.data() + record.size(), out);
    if (ec != std::errc() || end == record.data() || end == record.data() + record.size() || *end != ':') return false;
    record.remove_prefix(static_cast<size_t>(end - record.data()) + 1);
    return true;
  };
  if (!number(device) || !number(inode)) return;
  std::filesystem::path path(record);
  std::string name = path.filename().string();
  if (!path.is_absolute() || !is_working_name(name)) return;
  int dir = ::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  struct stat folder {}, st {};
  if (::fstat(dir, &folder) == 0 && folder.st_dev == device && folder.st_ino == inode &&
      ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
    (void)::unlinkat(dir, name.c_str(), 0);
  ::close(dir);
}

}  // namespace

void remove_noted_files(const std::filesystem::path& notes) {
  if (!notes_usable(notes)) return;
  std::string bytes = read_notes(notes);
  std::map<std::string, int> open_notes;
  for (size_t at = 0; at < bytes.size();) {
    size_t end = bytes.find('\0', at);
    if (end == std::string::npos) break;
    std::string_view record(bytes.data() + at, end - at);
    at = end + 1;
    if (record.size() < 2) continue;
    std::string body(record.substr(1));
    if (record.front() == kNoted) ++open_notes[body];
    else if (record.front() == kDone) --open_notes[body];
  }
  for (const auto& [body, count] : open_notes)
    if (count > 0) remove_noted(body);
  (void)::unlink(notes.c_str());
}

WorkingFile::~WorkingFile() {
  if (files_) files_->forget(path_);
}

Result<WorkingFile> WorkingFiles::track(const std::filesystem::path& path) {
  std::lock_guard<std::mutex> guard(mu_);
  if (ending_) return fail(kProcessEndingText);
  ++files_[path].count;
  return WorkingFile(*this, path);
}

Result<WorkingFile> WorkingFiles::create(const std::function<Result<std::filesystem::path>()>& create) {
  {
    std::lock_guard<std::mutex> guard(mu_);
    if (ending_) return fail(kProcessEndingText);
  }
  // Made outside the lock: its name is known only once it is made, so a closing step that comes in
  // between leaves it to this thread, which removes it below (or to the next start, which knows the data
  // folder's working copies by their names).
  std::filesystem::path path = PELTO_TRY(create());
  {
    std::lock_guard<std::mutex> guard(mu_);
    if (!ending_) {
      ++files_[path].count;
      return WorkingFile(*this, std::move(path));
    }
  }
  (void)remove_with_wal(path);
  return fail(kProcessEndingText);
}

void WorkingFiles::note_in(std::filesystem::path notes) {
  std::lock_guard<std::mutex> guard(notes_mu_);
  notes_ = std::move(notes);
}

Result<bool> WorkingFiles::note(const std::string& record) {
  std::lock_guard<std::mutex> guard(notes_mu_);
  if (notes_.empty()) return false;
  if (auto noted = append_note(kNoted, record); !noted.ok())
    return fail("could not note the save in Pelto's data folder " + utf8_lossy(notes_.parent_path().string()) +
                ": " + noted.error());
  ++open_notes_;
  return true;
}

void WorkingFiles::done_with_note(const std::string& record) {
  std::lock_guard<std::mutex> guard(notes_mu_);
  if (notes_.empty() || open_notes_ == 0) return;
  // With no save in flight the notes go, so they never grow past what saves in flight need.
  if (--open_notes_ == 0) remove_notes(notes_);
  else (void)append_note(kDone, record);
}

Status WorkingFiles::append_note(char mark, const std::string& body) {
  bool created = false;
  const int fd = PELTO_TRY(open_notes(notes_, created));
  std::string record(1, mark);
  record.append(body).push_back('\0');
  ssize_t n = ::write(fd, record.data(), record.size());
  int error = n < 0 ? errno : (static_cast<size_t>(n) == record.size() ? 0 : ENOSPC);
  // Only a note that a file is about to exist must be on disk first; a lost "done" leaves a note of a
  // name that no longer leads anywhere.
  if (!error && mark == kNoted && ::fsync(fd) != 0) error = errno;
  ::close(fd);
  if (error) return fail(os_error_text(error));
  // A new notes file needs its name on disk too.
  if (created) return flush_path(notes_.parent_path());
  return {};
}

Result<WorkingFile> WorkingFiles::create_noted(const HeldFolder& folder,
                                               const std::function<int(const std::string& name)>& create) {
  {
    std::lock_guard<std::mutex> guard(mu_);
    if (ending_) return fail(kProcessEndingText);
  }
  int error = EEXIST;
  for (int tries = 0; tries < kNameTries && error == EEXIST; ++tries) {
    std::string name = working_name();
    // A name that is taken is never noted: the next start would take that file for one of ours.
    struct stat st {};
    if (::fstatat(folder.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
    std::string record = note_record(folder, name);
    const bool noted = PELTO_TRY(note(record));
    // The registry's own hold on the folder, for the closing step's removal.
    const int held = ::fcntl(folder.fd, F_DUPFD_CLOEXEC, 0);
    error = held < 0 ? errno : 0;
    const std::filesystem::path path = folder.path / name;
    bool ending = false;
    if (!error) {
      {
        std::lock_guard<std::mutex> guard(mu_);
        ending = ending_;
        // In flight from here: a closing step leaves it to this thread and keeps its note.
        if (!ending) files_[path] = Entry{1, noted ? record : std::string(), held, Step::InFlight};
      }
      if (!ending) {
        // Outside the lock: the folder may stall the creation for as long as it likes.
        error = create(name);
        {
          std::lock_guard<std::mutex> guard(mu_);
          ending = ending_;
          if (!ending && !error) {
            files_[path].step = Step::Made;
            return WorkingFile(*this, path);
          }
          files_.erase(path);
        }
        // Made as the process began to end: removed here, by the one thread that knows it is there.
        if (ending && !error) (void)::unlinkat(held, name.c_str(), 0);
      }
    }
    if (held >= 0) ::close(held);
    if (noted) done_with_note(record);
    if (ending) return fail(kProcessEndingText);
  }
  return fail(os_error_text(error));
}

Status WorkingFiles::rename_registered(const std::filesystem::path& from, const std::filesystem::path& to,
                                       const std::function<int()>& rename, const std::function<void()>& remove) {
  StepHook hook;
  {
    std::lock_guard<std::mutex> guard(mu_);
    hook = hook_;
  }
  if (hook) hook("renaming " + to.filename().string());
  {
    std::lock_guard<std::mutex> guard(mu_);
    if (ending_) return fail(kProcessEndingText);
    if (auto it = files_.find(from); it != files_.end()) it->second.step = Step::InFlight;
  }
  // No lock is held across the rename, which a stalled folder can hold for as long as it likes: a closing
  // step meanwhile leaves the file to this thread, its note kept for the next start.
  if (hook) hook("rename under way " + to.filename().string());
  const int error = rename();
  bool ending = false;
  {
    std::lock_guard<std::mutex> guard(mu_);
    ending = ending_;
    if (auto it = files_.find(from); it != files_.end()) it->second.step = Step::Made;
  }
  // A rename that landed made the file whole under its name and left nothing behind; one that failed as
  // the process ends leaves its working file, which the closing step did not touch, to go here.
  if (ending && error) remove();
  if (error) return fail(os_error_text(error));
  return {};
}

Status WorkingFiles::rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  return rename_registered(
      from, to, [&] { return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno; },
      [&] { (void)remove_with_wal(from); });
}

Status WorkingFiles::rename_in(const HeldFolder& folder, const std::string& from, const std::string& to) {
  return rename_registered(
      folder.path / from, to,
      [&] { return ::renameat(folder.fd, from.c_str(), folder.fd, to.c_str()) == 0 ? 0 : errno; },
      [&] { (void)::unlinkat(folder.fd, from.c_str(), 0); });
}

void WorkingFiles::refuse_new() {
  std::lock_guard<std::mutex> guard(mu_);
  ending_ = true;
}

void WorkingFiles::remove_all() {
  // What the closing step removes itself: every registered file not in flight, taken out of the registry.
  auto removals = std::make_shared<Removals>();
  bool noted_in_flight = false;
  StepHook hook;
  {
    std::lock_guard<std::mutex> guard(mu_);
    hook = hook_;
    ending_ = true;
    for (auto it = files_.begin(); it != files_.end();) {
      if (it->second.step == Step::InFlight) {
        noted_in_flight = noted_in_flight || !it->second.record.empty();
        ++it;
        continue;
      }
      removals->files.push_back({it->first, it->second.folder});
      it = files_.erase(it);
    }
  }
  // A file still open in a thread goes all the same: its writes land in a file no name leads to. The
  // removals run on a thread of their own, waited for a bounded time: a folder that stalls them keeps
  // what is noted there for the next start, and the process ends all the same.
  std::thread([removals, hook] {
    bool all_gone = true;
    for (const auto& [path, folder] : removals->files) {
      if (hook) hook("removing " + path.filename().string());
      const bool gone = folder < 0 ? remove_with_wal(path).ok()
                                   : ::unlinkat(folder, path.filename().c_str(), 0) == 0 || errno == ENOENT;
      all_gone = gone && all_gone;
      if (folder >= 0) ::close(folder);
    }
    std::lock_guard<std::mutex> guard(removals->mu);
    removals->all_gone = all_gone;
    removals->done = true;
    removals->cv.notify_all();
  }).detach();
  bool all_gone = false;
  {
    std::unique_lock<std::mutex> lock(removals->mu);
    if (removals->cv.wait_for(lock, kRemovalBound, [&] { return removals->done; })) all_gone = removals->all_gone;
  }
  // Nothing is noted from here on; the notes stay for the next start when a noted file could not go, or
  // is still in flight in another thread.
  std::lock_guard<std::mutex> guard(notes_mu_);
  if (all_gone && !noted_in_flight && !notes_.empty()) remove_notes(notes_);
  notes_.clear();
}

void WorkingFiles::set_step_hook(StepHook hook) {
  std::lock_guard<std::mutex> guard(mu_);
  hook_ = hook;
}

void WorkingFiles::forget(const std::filesystem::path& path) {
  std::string record;
  {
    std::lock_guard<std::mutex> guard(mu_);
    auto it = files_.find(path);
    if (it == files_.end() || --it->second.count > 0) return;
    record = std::move(it->second.record);
    if (it->second.folder >= 0) ::close(it->second.folder);
    files_.erase(it);
  }
  if (!record.empty()) done_with_note(record);
}

WorkingFiles& working_file_registry() {
  // Never destroyed: threads cut off by the process's end may still hold registrations.
  static WorkingFiles* files = new WorkingFiles;
  return *files;
}

}  // namespace pelto
