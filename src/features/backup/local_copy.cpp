#include "features/backup/local_copy.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <mutex>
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

// Deletes all but the newest copies (names carry the time, so name order is time order), and temporary
// files that a copy killed half-way left behind.
Status prune(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return fail(ec.message());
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
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(ec.message());
  ::chmod(folder.c_str(), 0700);

  fs::path copy = folder / local_copy_name();
  {
    auto conn = PELTO_TRY(pool.get());
    PELTO_CHECK(copy_database(*conn, copy));
  }
  reach_step("copy-in-place");
  std::string path_text = utf8_lossy(copy.string());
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
