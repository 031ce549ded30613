#include "host/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>

#include "bitcoin/secret_screen.h"
#include "db/pool.h"
#include "runtime/scratch_files.h"
#include "util/files.h"
#include "util/unicode.h"
#include "util/url.h"

namespace pelto {
namespace {

constexpr const char* kUriRefused = "a file URI is only used on phones";
constexpr const char* kUnnamedFile = "the file you chose";
constexpr const char* kOwnDatabase = "that file is part of Pelto's own database; choose another name or folder";
constexpr const char* kOwnWorkingName =
    "Pelto uses that name in its data folder for its own work; choose another name or folder";

// UTF-8 with every maximal ill-formed subsequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    auto b = static_cast<unsigned char>(bytes[i]);
    size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    size_t j = i + 1;
    for (size_t k = 0; k < need; ++k, ++j) {
      if (j >= bytes.size()) break;
      auto c = static_cast<unsigned char>(bytes[j]);
      if (c < (k == 0 ? lo : 0x80) || c > (k == 0 ? hi : 0xBF)) break;
    }
    if (j - i == need + 1) {
      out.append(bytes.substr(i, need + 1));
    } else {
      out += "\xEF\xBF\xBD";
    }
    i = j;
  }
  return out;
}

struct UriParts {
  std::string scheme;
  std::string host;
  bool has_authority = false;
  std::string path;  // still percent-encoded
};

UriParts split_uri(std::string_view uri) {
  UriParts parts;
  size_t colon = uri.find(':');
  if (colon == std::string_view::npos) {
    parts.path = std::string(uri.substr(0, uri.find_first_of("?#")));
    return parts;
  }
  parts.scheme = ascii_lower(uri.substr(0, colon));
  std::string_view rest = uri.substr(colon + 1);
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.substr(0, 2) == "//") {
    parts.has_authority = true;
    rest.remove_prefix(2);
    size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    size_t at = authority.rfind('@');
    if (at != std::string_view::npos) authority.remove_prefix(at + 1);
    size_t port = authority.rfind(':');
    if (port != std::string_view::npos && authority.find(']', port) == std::string_view::npos)
      authority = authority.substr(0, port);
    parts.host = std::string(authority);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  parts.path = std::string(rest);
  return parts;
}

// One dialog request and the wait for its outcome. The callback may be called once or dropped; when the
// last copy of it goes without a call, the waiter learns that the dialog was closed.
Result<std::optional<ChosenFile>> run_dialog(const AppState& state, DialogRequest request) {
  std::shared_ptr<DialogProvider> provider = state.host().dialogs;
  if (!provider) return fail(kDialogClosed);

  struct Channel {
    std::promise<std::optional<DialogOutcome>> promise;
    std::atomic<bool> sent{false};
    void send(std::optional<DialogOutcome> outcome) {
      if (!sent.exchange(true)) promise.set_value(std::move(outcome));
    }
  };
  struct Sender {
    explicit Sender(std::shared_ptr<Channel> c) : channel(std::move(c)) {}
    ~Sender() { channel->send(std::nullopt); }
    std::shared_ptr<Channel> channel;
  };
  auto channel = std::make_shared<Channel>();
  auto answered = channel->promise.get_future();
  {
    auto sender = std::make_shared<Sender>(channel);
    provider->show_file_dialog(request, [sender](DialogOutcome outcome) { sender->channel->send(std::move(outcome)); });
  }
  std::optional<DialogOutcome> outcome = answered.get();
  if (!outcome) return fail(kDialogClosed);
  return *outcome;
}

Status write_error(const std::string& name, int error) {
  return fail("could not write " + name + ": " + os_error_text(error));
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A file name with its SQLite companions ("-wal", "-shm", "-journal").
std::vector<std::string> with_companions(const std::string& name) {
  std::vector<std::string> names = {name};
  for (const char* suffix : kSqliteCompanions) names.push_back(name + suffix);
  return names;
}

// The live database of the data folder and its SQLite companions.
std::vector<std::string> database_names() { return with_companions(db::kDatabaseFileName); }

// The names Pelto writes and removes by itself in the data folder: its working copies of the database with
// their companions, and the note of unfinished saves. A file of the user's saved under one would be lost.
std::vector<std::string> working_names() {
  std::vector<std::string> names = {kNotesFileName};
  for (const char* name : db::kWorkingFiles) {
    auto more = with_companions(name);
    names.insert(names.end(), more.begin(), more.end());
  }
  return names;
}

// Whether a file written at `target` would land on one of the files `names` of `data_dir`: the same file
// under any name (a hard link, a link, a name in another case where the file system ignores case), or one
// of those names in the same folder, whichever way the path leads there.
bool lands_on(const std::filesystem::path& data_dir, const std::filesystem::path& target,
              const std::vector<std::string>& names) {
  struct stat folder {}, there {};
  if (::stat(data_dir.c_str(), &folder) != 0) return false;
  if (::stat(target.parent_path().c_str(), &there) == 0 && same_file(folder, there) &&
      std::find(names.begin(), names.end(), target.filename().string()) != names.end())
    return true;
  if (::stat(target.c_str(), &there) != 0) return false;
  return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
    struct stat st {};
    return ::stat((data_dir / name).c_str(), &st) == 0 && same_file(st, there);
  });
}

// Writes everything, going on after short writes and interruptions.
int write_fully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

// The name as the user would recognise it, before any screening.
std::string display_name(const ChosenFile& file) {
  if (file.kind == ChosenFile::Kind::Path) return utf8_lossy(file.value);
  UriParts uri = split_uri(file.value);
  if (uri.scheme == "file" && (!uri.has_authority || uri.host.empty() || uri.host == "localhost") &&
      !uri.path.empty() && uri.path[0] == '/')
    return utf8_lossy(percent_decode(uri.path));
  std::string path = utf8_lossy(percent_decode(uri.path));
  std::string last = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  if (last.find('.') != std::string::npos) return last;
  return kUnnamedFile;
}

}  // namespace

Result<std::optional<ChosenFile>> pick_file_to_open(const AppState& state, std::string_view title,
                                                    std::string_view filter_name,
                                                    const std::vector<std::string>& extensions) {
  DialogRequest request;
  request.kind = DialogRequest::Kind::Open;
  request.title = std::string(title);
  request.filter = FileFilter{std::string(filter_name), extensions};
  return run_dialog(state, std::move(request));
}

Result<std::optional<ChosenFile>> pick_file_to_save(const AppState& state, std::string_view title,
                                                    std::string_view default_name, std::string_view filter_name,
                                                    const std::vector<std::string>& extensions) {
  DialogRequest request;
  request.kind = DialogRequest::Kind::Save;
  request.title = std::string(title);
  request.default_name = std::string(default_name);
  request.filter = FileFilter{std::string(filter_name), extensions};
  return run_dialog(state, std::move(request));
}

std::string chosen_file_name(const ChosenFile& file) {
  // Named in messages, answers and the backup log: a secret used as a file or folder name goes nowhere.
  return bitcoin::quote_path(display_name(file));
}

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

OpenFile::~OpenFile() {
  if (fd_ >= 0) ::close(fd_);
}

Status OpenFile::close() {
  if (fd_ < 0) return {};
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) return fail(os_error_text(errno));
  return {};
}

Result<OpenFile> open_chosen_file(const ChosenFile& file, bool for_writing) {
  if (file.kind == ChosenFile::Kind::Uri) return fail(kUriRefused);
  // Reading never waits on the open: a named pipe without a writer would hold it forever.
  int flags = for_writing ? (O_WRONLY | O_CREAT | O_TRUNC) : (O_RDONLY | O_NONBLOCK | O_NOCTTY);
  int fd = ::open(file.value.c_str(), flags | O_CLOEXEC, 0600);
  if (fd < 0) return fail(os_error_text(errno));
  return OpenFile(fd);
}

Result<std::vector<uint8_t>> read_file_limited(const ChosenFile& file, uint64_t limit, std::string_view too_large) {
  std::string name = chosen_file_name(file);
  auto opened = open_chosen_file(file, false);
  if (!opened.ok()) return fail("could not open " + name + ": " + opened.error());
  // limit + 1 without wrapping: one byte past the limit is what tells a file that is too large.
  uint64_t cap = limit == UINT64_MAX ? limit : limit + 1;
  std::vector<uint8_t> bytes;
  struct stat st {};
  const bool stated = ::fstat(opened->fd(), &st) == 0;
  // A pipe, socket or device could hold the read forever or feed it without end; a folder fails its read.
  if (stated && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
    return fail("could not read " + name + ": not a regular file");
  if (stated && S_ISREG(st.st_mode) && st.st_size > 0) {
    // A regular file already longer than the limit is refused by its size, without reading a byte of it.
    if (static_cast<uint64_t>(st.st_size) > limit) return fail(std::string(too_large));
    bytes.reserve(static_cast<size_t>(st.st_size));
  }
  uint8_t chunk[65536];
  while (bytes.size() < cap) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof chunk, cap - bytes.size()));
    ssize_t n = ::read(opened->fd(), chunk, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("could not read " + name + ": " + os_error_text(errno));
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  (void)opened->close();
  if (bytes.size() > limit) return fail(std::string(too_large));
  return bytes;
}

Status write_chosen_file(const AppState& state, const ChosenFile& file, std::string_view bytes) {
  std::string name = chosen_file_name(file);
  if (file.kind == ChosenFile::Kind::Uri) return fail("could not write " + name + ": " + kUriRefused);
  // The system would take the path as ending at a NUL byte, and write somewhere else.
  if (file.value.find('\0') != std::string::npos) return write_error(name, EINVAL);
  auto data_dir = PELTO_TRY(state.app_data_dir());

  // A link is followed, so the file it points to is the one replaced.
  std::error_code ec;
  std::filesystem::path target = std::filesystem::absolute(file.value, ec);
  if (ec) return write_error(name, ec.value());
  if (std::filesystem::is_symlink(target, ec)) {
    auto resolved = std::filesystem::weakly_canonical(target, ec);
    if (!ec) target = resolved;
  }
  // Replacing the database under its open connections would lose every later change, and the file itself.
  if (lands_on(data_dir, target, database_names())) return fail("could not write " + name + ": " + kOwnDatabase);
  if (lands_on(data_dir, target, working_names())) return fail("could not write " + name + ": " + kOwnWorkingName);
  std::filesystem::path folder = target.parent_path();

  // A hidden name beside the target, so the rename never crosses file systems. It goes with the process
  // should the process end before the rename, which alone makes the file appear, whole, under its name; a
  // process killed outright leaves it to the next start, which finds it noted.
  std::filesystem::path temp;
  int fd = -1;
  std::optional<ScratchFile> registered;
  std::string why;
  for (int tries = 0; tries < 8 && !registered; ++tries) {
    temp = working_name_beside(target);
    auto made = scratch_files().create_noted(temp, [&]() -> Status {
      fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0) return fail(os_error_text(errno));
      return {};
    });
    if (made.ok()) registered.emplace(std::move(*made));
    else if ((why = made.error()) != os_error_text(EEXIST)) break;  // a name taken meanwhile: draw another
  }
  if (!registered) return fail("could not write " + name + ": " + why);
  OpenFile out(fd);
  auto discard = [&] { ::unlink(temp.c_str()); };

  if (int error = write_fully(out.fd(), bytes)) {
    discard();
    return write_error(name, error);
  }
  if (auto flushed = flush_file(out); !flushed.ok()) {
    discard();
    return fail("could not save " + name + " to disk: " + flushed.error());
  }
  if (auto closed = out.close(); !closed.ok()) {
    discard();
    return fail("could not write " + name + ": " + closed.error());
  }
  if (auto renamed = scratch_files().rename(temp, target); !renamed.ok()) {
    discard();
    return fail("could not write " + name + ": " + renamed.error());
  }
  if (auto flushed = flush_path(folder); !flushed.ok())
    return fail("could not save " + name + " to disk: " + flushed.error());
  return {};
}

Status flush_file(const OpenFile& file) {
  struct stat st {};
  if (::fstat(file.fd(), &st) != 0) return fail(os_error_text(errno));
  if (!S_ISREG(st.st_mode)) return {};
  if (::fsync(file.fd()) != 0) return fail(os_error_text(errno));
  return {};
}

}  // namespace pelto
