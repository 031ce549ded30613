#include "host/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <future>
#include <memory>
#include <set>

#include "bitcoin/secret_screen.h"
#include "runtime/working_files.h"
#include "util/data_folder_names.h"
#include "util/files.h"
#include "util/unicode.h"
#include "util/url.h"

namespace pelto {
namespace {

constexpr const char* kUriRefused = "a file URI is only used on phones";
constexpr const char* kUnnamedFile = "the file you chose";
constexpr const char* kOwnDatabase = "that file is part of Pelto's own database; choose another name or folder";
// Links followed from the chosen name to the file it leads to, as the system itself allows.
constexpr int kMaxLinks = 40;
// Far deeper than any folder a path can name (each level takes at least two of its 4096 bytes).
constexpr int kMaxDepth = 4096;
// Far more folders, and names in them, than the data folder holds (backups/ and its copies, unless the user
// put more there).
constexpr size_t kMaxDataFolders = 4096;
constexpr size_t kMaxDataFolderNames = 1 << 16;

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

// "could not write {name}: that is inside Pelto's data folder {dir}, ...".
std::string inside_data_folder_text(const std::filesystem::path& data_dir) {
  return "that is inside Pelto's data folder " + utf8_lossy(data_dir.string()) +
         ", which holds only Pelto's own files; choose another folder";
}

// A path cut into its folder and its last name ("." for a path without a folder, "" after a final slash).
std::pair<std::string, std::string> split_last(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Where a save lands: the folder, held open, and the file's name in it.
struct SaveTarget {
  OpenFile folder{-1};
  HeldFolder held;
  std::string name;
};

// Opens the folder of `path` (following links on the way, as the path does) and follows the file's own
// link, and the links that one leads to, to the name the new file takes: a link is written through, not
// replaced. The folder is held by O_PATH, which needs no right to list it: a save needs only the rights to
// create and rename in it. Fails with the system's text.
Result<SaveTarget> open_save_target(const std::filesystem::path& path) {
  SaveTarget target;
  auto [folder, name] = split_last(path.string());
  target.folder = OpenFile(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (target.folder.fd() < 0) return fail(os_error_text(errno));
  std::filesystem::path folder_path = folder;
  for (int links = 0;; ++links) {
    if (name.empty() || name == "." || name == "..") return fail(os_error_text(EISDIR));
    char link[PATH_MAX];
    ssize_t n = ::readlinkat(target.folder.fd(), name.c_str(), link, sizeof link);
    if (n < 0) {
      if (errno == EINVAL || errno == ENOENT) break;  // not a link, or nothing there yet
      return fail(os_error_text(errno));
    }
    if (links == kMaxLinks) return fail(os_error_text(ELOOP));
    if (static_cast<size_t>(n) == sizeof link) return fail(os_error_text(ENAMETOOLONG));
    auto [next_folder, next_name] = split_last(std::string(link, static_cast<size_t>(n)));
    name = next_name;
    if (next_folder == ".") continue;  // the same folder
    // A relative link leads on from the link's own folder.
    target.folder = OpenFile(::openat(target.folder.fd(), next_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (target.folder.fd() < 0) return fail(os_error_text(errno));
    folder_path = next_folder.front() == '/' ? std::filesystem::path(next_folder) : folder_path / next_folder;
  }
  struct stat st {};
  if (::fstat(target.folder.fd(), &st) != 0) return fail(os_error_text(errno));
  target.held = HeldFolder{target.folder.fd(), folder_path, static_cast<uint64_t>(st.st_dev),
                           static_cast<uint64_t>(st.st_ino)};
  target.name = std::move(name);
  return target;
}

// A file's identity: its device and inode.
using FileId = std::pair<uint64_t, uint64_t>;
FileId id_of(const struct stat& st) { return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}; }

// The data folder and every folder below it, by identity, found without following a link. A folder is the
// same folder whatever path reaches it, a bind mount of it elsewhere included, whose parent by ".." is no
// longer the data folder. Breadth first, so a walk cut short by kMaxDataFolders still holds the top levels;
// a folder that cannot be listed counts, without what lies below it.
std::set<FileId> data_folder_tree(const std::filesystem::path& data_dir) {
  std::set<FileId> folders;
  size_t names_read = 0;
  OpenFile top(::open(data_dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (top.fd() < 0) return folders;
  std::deque<std::string> pending = {"."};
  while (!pending.empty() && folders.size() < kMaxDataFolders) {
    const std::string folder = std::move(pending.front());
    pending.pop_front();
    struct stat st {};
    if (::fstatat(top.fd(), folder.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
        !folders.insert(id_of(st)).second)
      continue;
    int fd = ::openat(top.fd(), folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* listing = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!listing) {
      if (fd >= 0) ::close(fd);
      continue;
    }
    while (const struct dirent* entry = ::readdir(listing)) {
      if (++names_read > kMaxDataFolderNames) break;
      const std::string_view name = entry->d_name;
      if (name == "." || name == ".." || (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN)) continue;
      if (folders.size() + pending.size() >= kMaxDataFolders) break;
      pending.push_back(folder == "." ? std::string(name) : folder + "/" + std::string(name));
    }
    ::closedir(listing);
  }
  return folders;
}

// Whether the held folder is one of `tree` or lies anywhere below one: it or one of its parents, each found
// by "..", is among them before the root. Fails with the system's text.
Result<bool> within(int folder, const std::set<FileId>& tree) {
  struct stat here {};
  if (::fstat(folder, &here) != 0) return fail(os_error_text(errno));
  OpenFile current(-1);
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    if (tree.contains(id_of(here))) return true;
    OpenFile up(::openat(current.fd() >= 0 ? current.fd() : folder, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat above {};
    if (up.fd() < 0 || ::fstat(up.fd(), &above) != 0) return fail(os_error_text(errno));
    if (same_file(above, here)) return false;  // the root is its own parent
    here = above;
    current = std::move(up);
  }
  return fail(os_error_text(ELOOP));
}

// Whether the file at `name` in the folder is the data folder's database or one of its companions under
// another name (a hard link); only a file with more than one name can be. A save there would leave the
// database whole (it renames a new file over the name and never writes into the file it replaces); it is
// refused because the file chosen is the live database itself, as it is through a link to it, and a save
// must not quietly turn one of the database's names into a file of its own.
bool is_database(int folder, const std::string& name, const std::filesystem::path& data_dir) {
  struct stat st {};
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_nlink < 2) return false;
  const std::filesystem::path database = data_dir / kDatabaseFileName;
  std::vector<std::string> names = {database.string()};
  for (const char* suffix : kSqliteCompanions) names.push_back(database.string() + suffix);
  return std::any_of(names.begin(), names.end(), [&](const std::string& path) {
    struct stat other {};
    return ::stat(path.c_str(), &other) == 0 && same_file(other, st);
  });
}

// Flushes the held folder's entries to disk. fsync needs the folder opened for reading, which a folder the
// user may write in but not list refuses; there the file system that holds `file` is flushed whole, the
// folder's entries with it. Fails with the system's text.
Status flush_folder(int folder, const OpenFile& file) {
  OpenFile listed(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (listed.fd() < 0 && errno != EACCES) return fail(os_error_text(errno));
  if ((listed.fd() >= 0 ? ::fsync(listed.fd()) : ::syncfs(file.fd())) != 0) return fail(os_error_text(errno));
  return {};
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

  std::error_code ec;
  std::filesystem::path path = std::filesystem::absolute(file.value, ec);
  if (ec) return write_error(name, ec.value());
  // From here on the folder is known by its descriptor alone: whatever its path comes to lead to meanwhile
  // (a link swapped in for it), the folder checked is the one written in.
  auto opened = open_save_target(path);
  if (!opened.ok()) return fail("could not write " + name + ": " + opened.error());
  SaveTarget& target = *opened;
  const int folder = target.folder.fd();

  // The data folder holds only what Pelto writes and removes by itself: a file saved there would go with the
  // next restore, local copy, start or erase.
  if (std::set<FileId> tree = data_folder_tree(data_dir); !tree.empty()) {
    auto inside = within(folder, tree);
    if (!inside.ok()) return fail("could not write " + name + ": " + inside.error());
    if (*inside) return fail("could not write " + name + ": " + inside_data_folder_text(data_dir));
  }
  if (is_database(folder, target.name, data_dir)) return fail("could not write " + name + ": " + kOwnDatabase);

  // A hidden working file beside the target, so the rename never crosses file systems. It goes with the
  // process should the process end before the rename, which alone makes the file appear, whole, under its
  // name; a process killed outright leaves it to the next start, which finds it noted.
  int fd = -1;
  auto made = working_file_registry().create_noted(target.held, [&](const std::string& temp) {
    fd = ::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    return fd < 0 ? errno : 0;
  });
  if (!made.ok()) return fail("could not write " + name + ": " + made.error());
  OpenFile out(fd);
  const std::string temp = made->path().filename().string();
  auto discard = [&] { ::unlinkat(folder, temp.c_str(), 0); };

  if (int failed = write_fully(out.fd(), bytes)) {
    discard();
    return write_error(name, failed);
  }
  if (auto flushed = flush_file(out); !flushed.ok()) {
    discard();
    return fail("could not save " + name + " to disk: " + flushed.error());
  }
  // Another descriptor of the file, left open past the rename for a folder that cannot be flushed itself.
  OpenFile written(::dup(out.fd()));
  if (written.fd() < 0) {
    int failed = errno;
    discard();
    return write_error(name, failed);
  }
  if (auto closed = out.close(); !closed.ok()) {
    discard();
    return fail("could not write " + name + ": " + closed.error());
  }
  if (auto renamed = working_file_registry().rename_in(target.held, temp, target.name); !renamed.ok()) {
    discard();
    return fail("could not write " + name + ": " + renamed.error());
  }
  if (auto flushed = flush_folder(folder, written); !flushed.ok())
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
