#include "features/backup/local_copy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <optional>
#include <vector>

#include "features/backup/files.h"
#include "features/backup/store.h"
#include "util/text_decode.h"

namespace pelto::backup {

std::string local_copy_name() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, kLocalCopyNameFormat, &tm);
  return buf;
}

bool is_db_file(const std::filesystem::path& path) { return path.extension() == kLocalCopyExtension; }

namespace {

// Why the folder cannot be used, in the user's words where the system's number says something they can act on.
std::string why_not(int err) {
  switch (err) {
    case EACCES:
    case EPERM: return "Pelto is not allowed to write there";
    case EROFS: return "it is read-only";
    case EEXIST:
    case ENOTDIR: return "it is not a folder";
    default: return os_error_text(err);
  }
}

std::string not_made(const fs::path& folder, const std::string& why) {
  return "could not make the local copy in the backups folder " + utf8_lossy(folder.string()) + ": " + why;
}

// Makes the folder (owner-only) when it is missing, and answers why no copy can be written in it, if the
// system tells so beforehand: something else at its name, or a folder this user may not write in or that is
// read-only. Root may write anywhere but on a read-only disk, which access() reports too.
std::optional<std::string> unusable(const fs::path& folder) {
  std::error_code made;
  fs::create_directories(folder, made);
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return why_not(made ? made.value() : errno);
  if (!S_ISDIR(st.st_mode)) return why_not(ENOTDIR);
  ::chmod(folder.c_str(), 0700);
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return why_not(errno);
  return std::nullopt;
}

// Deletes all but the newest copies (names carry the time, so name order is time order), and temporary
// files that a copy killed half-way left behind.
Status prune(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec)
    return fail("could not look through the backups folder " + utf8_lossy(folder.string()) + ": " + ec.message());
  std::vector<fs::path> copies;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& p = it->path();
    std::string name = p.filename().string();
    if (is_db_file(p)) copies.push_back(p);
    else if (is_db_file(p.stem()) && name.ends_with(kTempSuffix)) (void)remove_with_wal(p);
  }
  if (copies.size() <= kLocalCopiesKept) return {};
  std::sort(copies.begin(), copies.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
  for (size_t i = 0; i + kLocalCopiesKept < copies.size(); ++i) fs::remove(copies[i], ec);
  return {};
}

}  // namespace

Result<std::string> make_local_backup(const std::filesystem::path& data_dir, db::DbPool& pool) {
  // One copy at a time: two in the same second share a name and its temporary file, and the pruning
  // deletes temporary files, which would take another copy's while it is written.
  static std::mutex one_at_a_time;
  std::lock_guard<std::mutex> copying(one_at_a_time);
  fs::path folder = data_dir / kBackupsFolder;
  if (auto why = unusable(folder)) return fail(not_made(folder, *why));

  fs::path copy = folder / local_copy_name();
  {
    auto conn = PELTO_TRY(pool.get());
    // A folder taken away or made read-only meanwhile is told as above; the copy's own text otherwise.
    if (auto copied = copy_database(*conn, copy); !copied.ok())
      return fail(not_made(folder, unusable(folder).value_or(copied.error())));
  }
  reach_step("copy-in-place");
  std::string path_text = utf8_lossy(copy.string());
  std::error_code ec;
  auto size = fs::file_size(copy, ec);
  int64_t size_bytes = ec ? 0 : static_cast<int64_t>(size);
  {
    auto conn = PELTO_TRY(pool.get());
    PELTO_CHECK(insert_backup_log(*conn, path_text, size_bytes, "automatic"));
  }
  PELTO_CHECK(prune(folder));
  return path_text;
}

}  // namespace pelto::backup
