#include "features/backup/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

#include "runtime/working_files.h"
#include "state.h"

namespace pelto::backup {

Status remove_working_copies(const fs::path& data_dir) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (fs::directory_iterator it(data_dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (is_working_copy(it->path().filename().string())) found.push_back(it->path());
  }
  if (ec && ec != std::errc::no_such_file_or_directory)
    return fail("could not look through " + data_dir.string() + ": " + ec.message());
  for (const fs::path& path : found) PELTO_CHECK(remove_if_present(path));
  return {};
}

// ---- Is the database open? ------------------------------------------------------------------------------

namespace {

struct FileId {
  unsigned major = 0, minor = 0;
  unsigned long long inode = 0;
};

std::optional<FileId> file_id(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{::major(st.st_dev), ::minor(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}

// Whether any process, this one included, holds or waits for a lock on one of the files: every open SQLite
// connection to a database in write-ahead-log mode keeps a shared lock on its -shm file. Each line reads
// "1: POSIX  ADVISORY  WRITE 1234 fe:00:10953603 0 EOF" (a waiter has "->" after the number).
bool locked_by_anyone(const std::vector<FileId>& files) {
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream in(line);
    std::string id, type, mode, access, pid_text, where;
    in >> id >> type;
    if (type == "->") in >> type;
    in >> mode >> access >> pid_text >> where;
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(where.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
    for (const FileId& f : files) {
      if (f.inode == inode && f.major == major && f.minor == minor) return true;
    }
  }
  return false;
}

}  // namespace

bool database_in_use(const fs::path& data_dir, const std::weak_ptr<db::DbPool>& pool) {
  if (auto live = pool.lock(); live && live->live_connections() > 0) return true;
  std::vector<FileId> files;
  for (const std::string& name : {std::string(kDatabaseFileName), std::string(kDatabaseFileName) + kShmSuffix}) {
    if (auto id = file_id(data_dir / name)) files.push_back(*id);
  }
  return !files.empty() && locked_by_anyone(files);
}

Status wait_until_database_free(const fs::path& data_dir, const std::weak_ptr<db::DbPool>& pool) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (;;) {
    if (!database_in_use(data_dir, pool)) return {};
    if (std::chrono::steady_clock::now() >= deadline) return fail(kBusyText);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// ---- Writing files whole --------------------------------------------------------------------------------

namespace {

// Moves a finished temporary file over its final name and makes the rename durable; refused once the
// process is ending (see runtime/working_files.h).
Status rename_into_place(const fs::path& temp, const fs::path& target) {
  PELTO_CHECK(working_file_registry().rename(temp, target));
  return flush_folder(target.parent_path());
}

// Writes `bytes` at the open file's position, then flushes them when `durable`: 0 or the error number.
int write_all_to(int fd, std::span<const uint8_t> bytes, bool durable) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, std::min<size_t>(bytes.size() - done, size_t{1} << 30));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<size_t>(n);
  }
  if (durable && ::fsync(fd) != 0) return errno;
  return 0;
}

constexpr const char* kOwnJournal = "PRAGMA journal_mode = DELETE";

// Copies into `temp`, an empty file made for it, and flushes it to disk when `durable`.
Status run_online_backup(sqlite3* source, const fs::path& temp, bool durable) {
  sqlite3* dest = nullptr;
  if (sqlite3_open_v2(temp.c_str(), &dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    std::string why = dest ? sqlite3_errmsg(dest) : "out of memory";
    sqlite3_close_v2(dest);
    return db::sqlite_error(why);
  }
  std::string why;
  sqlite3_backup* job = sqlite3_backup_init(dest, "main", source, "main");
  if (!job) {
    why = sqlite3_errmsg(dest);
  } else {
    // One step copies every page under one read transaction: the copy is a single committed state.
    int rc = SQLITE_OK;
    for (int tries = 0; tries < 100; ++tries) {
      rc = sqlite3_backup_step(job, -1);
      if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    int finished = sqlite3_backup_finish(job);
    if (rc != SQLITE_DONE) why = sqlite3_errstr(rc);
    else if (finished != SQLITE_OK) why = sqlite3_errmsg(dest);
  }
  // The copy took over the live database's header, which names the write-ahead log: any reader of the
  // copy, a read-only one too, would then leave -wal and -shm beside it. A copy is a file of its own.
  if (why.empty() && sqlite3_exec(dest, kOwnJournal, nullptr, nullptr, nullptr) != SQLITE_OK)
    why = sqlite3_errmsg(dest);
  sqlite3_close_v2(dest);
  if (!why.empty()) {
    (void)remove_with_wal(temp);
    return db::sqlite_error(why);
  }
  if (auto flushed = durable ? flush_path(temp) : Status{}; !flushed.ok()) {
    (void)remove_with_wal(temp);
    return flushed;
  }
  return {};
}

std::atomic<StepHook> g_step_hook{nullptr};

}  // namespace

Status copy_database(db::Connection& source, const fs::path& target) {
  fs::path temp = target.string() + kTempSuffix;
  // The working file goes with the process should the process end before the rename.
  WorkingFile registered = PELTO_TRY(working_file_registry().create([&]() -> Result<fs::path> {
    // What a copy killed half-way left at the name goes first. In a folder that cannot be written in that
    // fails as the file's creation then does, and the creation's failure is the one to tell: nothing was
    // asked to be deleted. A clearing that fails alone is told, and what was made goes.
    Status cleared = remove_with_wal(temp);
    PELTO_CHECK(create_private_file(temp));
    if (!cleared.ok()) {
      (void)remove_with_wal(temp);
      return fail(cleared.error());
    }
    return temp;
  }));
  PELTO_CHECK(run_online_backup(source.raw(), temp, true));
  reach_step("copy-written");
  if (auto moved = rename_into_place(temp, target); !moved.ok()) {
    (void)remove_with_wal(temp);
    return moved;
  }
  return {};
}

Status copy_database_into(db::Connection& source, const WorkingCopy& copy) {
  return run_online_backup(source.raw(), copy.path(), false);
}

// ---- Working copies -------------------------------------------------------------------------------------

Result<WorkingCopy> WorkingCopy::make(const fs::path& data_dir, const char* stem) {
  int fd = -1;
  WorkingFile registered = PELTO_TRY(working_file_registry().create([&]() -> Result<fs::path> {
    // mkostemp draws the six characters and creates the file 0600 with O_EXCL, drawing again when taken.
    std::string name = (data_dir / stem).string() + "-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return fail(os_error_text(errno));
    return fs::path(name);
  }));
  return WorkingCopy(std::move(registered), fd);
}

WorkingCopy::WorkingCopy(WorkingCopy&& other) noexcept
    : registration_(std::move(other.registration_)), fd_(other.fd_) {
  other.fd_ = -1;
}

WorkingCopy::~WorkingCopy() {
  if (fd_ < 0) return;
  ::close(fd_);
  (void)remove_with_wal(path());
}

Status WorkingCopy::write(std::span<const uint8_t> bytes, bool durable) const {
  if (int err = write_all_to(fd_, bytes, durable)) return fail(os_error_text(err));
  return {};
}

Result<uint64_t> WorkingCopy::size() const {
  struct stat held {}, named {};
  if (::fstat(fd_, &held) != 0) return fail(os_error_text(errno));
  if (::stat(path().c_str(), &named) != 0 || named.st_dev != held.st_dev || named.st_ino != held.st_ino)
    return fail(kWorkingCopyLost);
  return static_cast<uint64_t>(held.st_size);
}

Status WorkingCopy::read_into(std::span<uint8_t> out) const {
  if (read_at(fd_, 0, out)) return {};
  return fail(errno ? os_error_text(errno) : "the file is shorter than expected");
}

Result<std::vector<uint8_t>> WorkingCopy::read_all() const {
  std::vector<uint8_t> bytes(static_cast<size_t>(PELTO_TRY(size())));
  PELTO_CHECK(read_into(bytes));
  return bytes;
}

Status write_file(const fs::path& path, std::span<const uint8_t> bytes, bool durable) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fail(os_error_text(errno));
  ::fchmod(fd, 0600);
  if (int err = write_all_to(fd, bytes, durable)) {
    ::close(fd);
    return fail(os_error_text(err));
  }
  if (::close(fd) != 0) return fail(os_error_text(errno));
  return {};
}

Status create_private_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fail(os_error_text(errno));
  ::fchmod(fd, 0600);
  ::close(fd);
  return {};
}

Status flush_folder(const fs::path& dir) { return flush_path(dir.empty() ? fs::path(".") : dir); }

bool read_at(int fd, uint64_t offset, std::span<uint8_t> into) {
  size_t done = 0;
  while (done < into.size()) {
    const ssize_t n = ::pread(fd, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = 0;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

Result<std::vector<uint8_t>> read_whole_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(os_error_text(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return fail(os_error_text(err));
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return fail(os_error_text(err));
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  bytes.resize(done);
  return bytes;
}

void set_step_hook(StepHook hook) { g_step_hook.store(hook); }

void reach_step(std::string_view step) {
  if (StepHook hook = g_step_hook.load()) hook(step);
}

}  // namespace pelto::backup
