#include "runtime/scratch_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "crypto/random.h"
#include "util/files.h"

namespace pelto {
namespace {

constexpr std::string_view kNameAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kRandomPart = 6;
// Far above what the notes of one run hold: each note is crossed out when its save ends, and the file goes
// once none is left.
constexpr size_t kMaxNotesBytes = 1 << 20;

// A note is one record: '+' (noted before the file exists) or '-' (done with it), the path, a NUL byte
// (the one byte no path holds). A record cut short by the end of the process has no NUL and is ignored.
constexpr char kNoted = '+';
constexpr char kDone = '-';

bool is_name_char(char c) { return kNameAlphabet.find(c) != std::string_view::npos; }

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

}  // namespace

std::filesystem::path working_name_beside(const std::filesystem::path& target) {
  uint8_t random[kRandomPart] = {};
  (void)fill_os_random(random);  // a name taken already is refused at creation and another one drawn
  std::string name(1, '.');
  name.append(target.filename().string()).push_back('.');
  for (uint8_t b : random) name += kNameAlphabet[b % kNameAlphabet.size()];
  return target.parent_path() / name;
}

bool is_working_name(std::string_view name) {
  if (name.size() < 3 + kRandomPart || name.front() != '.' || name[name.size() - kRandomPart - 1] != '.') return false;
  for (char c : name.substr(name.size() - kRandomPart))
    if (!is_name_char(c)) return false;
  return true;
}

void remove_noted_files(const std::filesystem::path& notes) {
  std::string bytes = read_notes(notes);
  std::map<std::string, int> open_notes;
  for (size_t at = 0; at < bytes.size();) {
    size_t end = bytes.find('\0', at);
    if (end == std::string::npos) break;
    std::string_view record(bytes.data() + at, end - at);
    at = end + 1;
    if (record.size() < 2) continue;
    std::string path(record.substr(1));
    if (record.front() == kNoted) ++open_notes[path];
    else if (record.front() == kDone) --open_notes[path];
  }
  for (const auto& [text, count] : open_notes) {
    std::filesystem::path path = text;
    if (count <= 0 || !path.is_absolute() || !is_working_name(path.filename().string())) continue;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
      (void)::unlink(path.c_str());
  }
  (void)::unlink(notes.c_str());
}

ScratchFile::~ScratchFile() {
  if (files_) files_->forget(path_);
}

Result<ScratchFile> ScratchFiles::track(const std::filesystem::path& path) {
  std::lock_guard<std::mutex> guard(mu_);
  if (ending_) return fail(kProcessEndingText);
  ++paths_[path];
  return ScratchFile(*this, path);
}

Result<ScratchFile> ScratchFiles::create(const std::function<Result<std::filesystem::path>()>& create) {
  std::lock_guard<std::mutex> guard(mu_);
  if (ending_) return fail(kProcessEndingText);
  std::filesystem::path path = PELTO_TRY(create());
  ++paths_[path];
  return ScratchFile(*this, std::move(path));
}

void ScratchFiles::note_in(std::filesystem::path notes) {
  std::lock_guard<std::mutex> guard(mu_);
  notes_ = std::move(notes);
}

Status ScratchFiles::append_note(char mark, const std::filesystem::path& path) {
  bool created = false;
  int fd = ::open(notes_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0 && errno == ENOENT) {
    fd = ::open(notes_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    created = fd >= 0;
  }
  if (fd < 0) return fail(os_error_text(errno));
  std::string record(1, mark);
  record.append(path.string()).push_back('\0');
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

Result<ScratchFile> ScratchFiles::create_noted(const std::filesystem::path& path,
                                               const std::function<Status()>& create) {
  std::lock_guard<std::mutex> guard(mu_);
  if (ending_) return fail(kProcessEndingText);
  // A name that is taken is never noted: the next start would take that file for one of ours.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return fail(os_error_text(EEXIST));
  const bool noting = !notes_.empty();
  if (noting) PELTO_CHECK(append_note(kNoted, path));
  if (auto made = create(); !made.ok()) {
    if (noting) done_with_note(path);
    return made.take_error();
  }
  ++paths_[path];
  if (noting) noted_.insert(path);
  return ScratchFile(*this, path);
}

Status ScratchFiles::rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  StepHook hook;
  {
    std::lock_guard<std::mutex> guard(mu_);
    hook = hook_;
  }
  if (hook) hook("renaming " + to.filename().string());
  std::lock_guard<std::mutex> guard(mu_);
  if (ending_) return fail(kProcessEndingText);
  if (::rename(from.c_str(), to.c_str()) != 0) return fail(os_error_text(errno));
  return {};
}

void ScratchFiles::refuse_new() {
  std::lock_guard<std::mutex> guard(mu_);
  ending_ = true;
}

void ScratchFiles::remove_all() {
  std::lock_guard<std::mutex> guard(mu_);
  ending_ = true;
  // A file still open in a thread goes all the same: its writes land in a file no name leads to.
  bool all_gone = true;
  for (const auto& [path, count] : paths_) all_gone = remove_with_wal(path).ok() && all_gone;
  paths_.clear();
  if (all_gone && !notes_.empty()) (void)::unlink(notes_.c_str());
  noted_.clear();
}

void ScratchFiles::set_step_hook(StepHook hook) {
  std::lock_guard<std::mutex> guard(mu_);
  hook_ = hook;
}

void ScratchFiles::forget(const std::filesystem::path& path) {
  std::lock_guard<std::mutex> guard(mu_);
  auto it = paths_.find(path);
  if (it == paths_.end() || --it->second > 0) return;
  paths_.erase(it);
  if (noted_.erase(path) > 0) done_with_note(path);
}

void ScratchFiles::done_with_note(const std::filesystem::path& path) {
  // With no save in flight the notes go, so they never grow past what saves in flight need.
  if (noted_.empty()) (void)::unlink(notes_.c_str());
  else (void)append_note(kDone, path);
}

ScratchFiles& scratch_files() {
  // Never destroyed: threads cut off by the process's end may still hold registrations.
  static ScratchFiles* files = new ScratchFiles;
  return *files;
}

}  // namespace pelto
