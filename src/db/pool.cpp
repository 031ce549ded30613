#include "db/pool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>

#include "db/migrations.h"
#include "util/data_folder_names.h"
#include "util/files.h"

namespace pelto::db {

namespace {
constexpr const char* kClosedText = "the database has been closed";
}  // namespace

std::string DbError::text() const {
  switch (kind) {
    case Kind::Sqlite: return "sqlite error: " + source;
    case Kind::Pool: return "pool error: " + source;
    case Kind::Migration: return "migration error: " + source;
    case Kind::Io: return "io error: " + source;
    case Kind::NotFound: return "not found";
  }
  return source;
}

const char* DbError::kind_name(Kind kind) {
  switch (kind) {
    case Kind::Sqlite: return "Sqlite";
    case Kind::Pool: return "Pool";
    case Kind::Migration: return "Migration";
    case Kind::Io: return "Io";
    case Kind::NotFound: return "NotFound";
  }
  return "";
}

Status init_connection(Connection& conn, std::chrono::milliseconds busy_timeout) {
  // Without a busy timeout, connections opening a fresh file together fail at once with
  // "database is locked"; it is set before the pragmas, which may need the lock themselves.
  sqlite3_busy_timeout(conn.raw(), static_cast<int>(busy_timeout.count()));
  return conn.exec("PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;");
}

PooledConnection::PooledConnection(std::shared_ptr<DbPool> pool, std::unique_ptr<Connection> conn,
                                   std::chrono::steady_clock::time_point born)
    : pool_(std::move(pool)), conn_(std::move(conn)), born_(born) {}

PooledConnection::~PooledConnection() {
  if (pool_ && conn_) pool_->give_back(std::move(conn_), born_);
}

Result<std::unique_ptr<Connection>> DbPool::open_one() {
  auto conn = PELTO_TRY(Connection::open(path_));
  PELTO_CHECK(init_connection(*conn, settings_.busy_timeout));
  return conn;
}

std::string DbPool::timeout_text() const {
  std::string text = "timed out waiting for connection";
  if (!last_error_.empty()) text += ": " + last_error_;
  return text;
}

Result<std::shared_ptr<DbPool>> DbPool::build(std::string path, PoolSettings settings) {
  std::shared_ptr<DbPool> pool(new DbPool(std::move(path), settings));
  auto deadline = std::chrono::steady_clock::now() + settings.wait;
  // Open every connection now so that no command pays for opening one; a connection that cannot be
  // set up is retried until the waiting time runs out.
  while (pool->live_ < settings.size) {
    auto conn = pool->open_one();
    auto now = std::chrono::steady_clock::now();
    if (conn.ok()) {
      std::lock_guard<std::mutex> guard(pool->mu_);
      pool->idle_.push_back(Idle{std::move(conn).value(), now, now});
      ++pool->live_;
      continue;
    }
    {
      std::lock_guard<std::mutex> guard(pool->mu_);
      pool->last_error_ = conn.error();
    }
    if (now >= deadline) return fail(pool->timeout_text());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::weak_ptr<DbPool> weak = pool;
  pool->maintenance_ = std::thread([weak, wakeup = pool->wakeup_, every = settings.maintenance_every] {
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(wakeup->mu);
        if (wakeup->cv.wait_for(lock, every, [&] { return wakeup->stopping; })) return;
      }
      auto p = weak.lock();
      if (!p) return;
      p->maintain();
    }
  });
  return pool;
}

DbPool::~DbPool() {
  {
    std::lock_guard<std::mutex> guard(mu_);
    stopping_ = true;
  }
  {
    std::lock_guard<std::mutex> guard(wakeup_->mu);
    wakeup_->stopping = true;
  }
  wakeup_->cv.notify_all();
  cv_.notify_all();
  if (maintenance_.joinable()) {
    if (maintenance_.get_id() == std::this_thread::get_id())
      maintenance_.detach();
    else
      maintenance_.join();
  }
}

void DbPool::maintain() {
  auto now = std::chrono::steady_clock::now();
  std::vector<std::unique_ptr<Connection>> retired;
  {
    std::lock_guard<std::mutex> guard(mu_);
    for (auto it = idle_.begin(); it != idle_.end();) {
      if (now - it->born > settings_.max_lifetime || now - it->idle_since > settings_.max_idle) {
        retired.push_back(std::move(it->conn));
        it = idle_.erase(it);
        --live_;
      } else {
        ++it;
      }
    }
  }
  retired.clear();
  // Replace what was closed, so the pool keeps all its connections open.
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(mu_);
      if (live_ >= settings_.size || stopping_) return;
      ++live_;
    }
    auto conn = open_one();
    if (conn.ok()) {
      std::lock_guard<std::mutex> guard(mu_);
      if (!stopping_) {
        auto t = std::chrono::steady_clock::now();
        idle_.push_back(Idle{std::move(conn).value(), t, t});
        cv_.notify_one();
        continue;
      }
    } else {
      std::lock_guard<std::mutex> guard(mu_);
      last_error_ = conn.error();
    }
    // Not opened, or opened while the pool closed: closed before it is counted out, as in give_back.
    conn = fail("closed");
    forget_one();
    return;
  }
}

Result<PooledConnection> DbPool::get() { return get(settings_.wait); }

Result<PooledConnection> DbPool::get(std::chrono::milliseconds wait) {
  auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    Idle taken;
    bool open_new = false;
    {
      std::unique_lock<std::mutex> lock(mu_);
      if (stopping_) return fail(kClosedText);
      while (idle_.empty() && live_ >= settings_.size) {
        if (cv_.wait_until(lock, deadline) == std::cv_status::timeout && idle_.empty() && live_ >= settings_.size)
          return fail(timeout_text());
        if (stopping_) return fail(kClosedText);
      }
      if (!idle_.empty()) {
        taken = std::move(idle_.back());
        idle_.pop_back();
      } else {
        ++live_;
        open_new = true;
      }
    }
    if (open_new) {
      auto conn = open_one();
      if (!conn.ok()) {
        std::lock_guard<std::mutex> guard(mu_);
        --live_;
        last_error_ = conn.error();
        if (std::chrono::steady_clock::now() >= deadline) return fail(timeout_text());
        continue;
      }
      return PooledConnection(shared_from_this(), std::move(conn).value(), std::chrono::steady_clock::now());
    }
    // The check on every checkout: an empty batch; a broken connection is dropped and another taken.
    if (!taken.conn->exec("").ok()) {
      std::lock_guard<std::mutex> guard(mu_);
      --live_;
      continue;
    }
    return PooledConnection(shared_from_this(), std::move(taken.conn), taken.born);
  }
}

void PooledConnection::discard() {
  if (!conn_) return;
  conn_.reset();
  if (pool_) pool_->forget_one();
}

void DbPool::forget_one() {
  {
    std::lock_guard<std::mutex> guard(mu_);
    --live_;
  }
  cv_.notify_all();
}

void DbPool::give_back(std::unique_ptr<Connection> conn, std::chrono::steady_clock::time_point born) {
  {
    std::lock_guard<std::mutex> guard(mu_);
    if (!stopping_) {
      idle_.push_back(Idle{std::move(conn), born, std::chrono::steady_clock::now()});
      cv_.notify_one();
      return;
    }
  }
  // The pool is closing: the connection closes before it is counted out, so that whoever waits for the
  // last one can be sure the file has no other connection of this pool.
  conn.reset();
  forget_one();
}

size_t DbPool::live_connections() const {
  std::lock_guard<std::mutex> guard(mu_);
  return live_;
}

std::vector<std::unique_ptr<Connection>> DbPool::shut() {
  std::vector<std::unique_ptr<Connection>> taken;
  {
    std::lock_guard<std::mutex> guard(mu_);
    stopping_ = true;
    for (auto& idle : idle_) taken.push_back(std::move(idle.conn));
    live_ -= idle_.size();
    idle_.clear();
  }
  {
    std::lock_guard<std::mutex> guard(wakeup_->mu);
    wakeup_->stopping = true;
  }
  wakeup_->cv.notify_all();
  cv_.notify_all();  // borrowers waiting for a connection are refused
  return taken;
}

bool DbPool::wait_returned(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_until(lock, deadline, [&] { return live_ == 0; });
}

namespace {

// How a fold of the write-ahead log ended.
enum class Fold { Whole, Partial };

// One checkpoint: TRUNCATE waits (the busy timeout) for the write lock and empties the log; PASSIVE
// folds what it can without it. Whole when every committed frame of the log is in the file.
Fold fold_log(Connection& conn, bool truncate) {
  static constexpr const char* kPassive = "PRAGMA wal_checkpoint(PASSIVE)";
  static constexpr const char* kTruncate = "PRAGMA wal_checkpoint(TRUNCATE)";
  auto stmt = conn.prepare(truncate ? kTruncate : kPassive);
  if (!stmt.ok()) return Fold::Partial;
  auto row = stmt->step();
  if (!row.ok() || !*row) return Fold::Partial;
  // busy, frames in the log, frames folded into the file (-1 and -1 when the file has no log)
  return stmt->column_int(0) == 0 && stmt->column_int(1) == stmt->column_int(2) ? Fold::Whole : Fold::Partial;
}

int milliseconds_until(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<int64_t>(0, left.count()));
}

}  // namespace

bool DbPool::close_for_exit(std::chrono::milliseconds bound) {
  const auto started = std::chrono::steady_clock::now();
  const auto deadline = started + bound;
  std::vector<std::unique_ptr<Connection>> mine = shut();
  // A command that holds a connection for a moment gives it back; a sync waiting on its server does not.
  const bool others = !wait_returned(started + bound / 3);
  // With another connection still open, one of ours holds the write lock and another folds.
  while (mine.size() < (others ? 2u : 1u)) {
    auto opened = open_one();
    if (!opened.ok()) break;
    mine.push_back(std::move(opened).value());
  }
  if (mine.empty()) return false;

  Connection& folder = *mine.back();
  bool held = false;
  if (others && mine.size() >= 2) {
    // Waits for a write under way to commit; once held, nothing else commits.
    sqlite3_busy_timeout(mine.front()->raw(), milliseconds_until(deadline));
    held = mine.front()->exec("BEGIN IMMEDIATE").ok();
  }
  Fold fold = Fold::Partial;
  for (;;) {
    sqlite3_busy_timeout(folder.raw(), milliseconds_until(deadline));
    fold = fold_log(folder, !others);
    // Another connection's automatic checkpoint, or a reader of an older state, may be in the way.
    if (fold == Fold::Whole || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (held) {
    // Both stay open until the process ends: closing the holder would let a waiting write commit.
    for (auto& conn : mine) (void)conn.release();
  }
  // Otherwise they close here, and the last connection to the file deletes the log and its index.
  return fold == Fold::Whole;
}

namespace {

// The schema version of an existing database file, read without any write (no journal-mode change, no
// new file): none when there is no file yet or it cannot be read now (the pool then reports why).
std::optional<int> stored_version(const std::string& path, std::chrono::milliseconds busy_timeout) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return std::nullopt;
  sqlite3* raw = nullptr;
  std::optional<int> version;
  if (sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(raw, static_cast<int>(busy_timeout.count()));
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(raw, "PRAGMA user_version", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
      version = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
  }
  sqlite3_close_v2(raw);
  return version;
}

// The database and SQLite's files beside it hold descriptors and xpubs: owner only. A new database file
// is created here, empty, so that SQLite (which gives -wal and -shm the mode of the database) never
// creates one readable by others. O_EXCL: an existing file is never opened and closed behind SQLite's
// back, which would drop the process's locks on it.
Status restrict_database_files(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
  } else if (errno != EEXIST) {
    return fail(os_error_text(errno));
  }
  for (const char* suffix : {"", kWalSuffix, kShmSuffix}) {
    std::string file = path + suffix;
    if (::chmod(file.c_str(), 0600) != 0 && errno != ENOENT)
      return fail(os_error_text(errno));
  }
  return {};
}

}  // namespace

Result<std::shared_ptr<DbPool>> open_database(const std::filesystem::path& data_dir, PoolSettings settings) {
  auto io_error = [](const std::string& text) { return fail(DbError{DbError::Kind::Io, text}.text()); };
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  if (ec) return io_error(ec.message());
  std::filesystem::permissions(data_dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, ec);
  if (ec) return io_error(ec.message());
  auto path = (data_dir / kDatabaseFileName).string();

  // A file from a newer release is refused before a connection could switch its journal mode.
  if (auto version = stored_version(path, settings.busy_timeout); version && *version > kSchemaVersion) {
    auto refused = check_schema_version(*version);
    return fail(DbError{DbError::Kind::Migration, refused.error()}.text());
  }
  if (auto restricted = restrict_database_files(path); !restricted.ok()) return io_error(restricted.error());

  auto built = DbPool::build(path, settings);
  if (!built.ok()) return fail(DbError{DbError::Kind::Pool, built.error()}.text());
  auto pool = std::move(built).value();
  auto conn = pool->get();
  if (!conn.ok()) return fail(DbError{DbError::Kind::Pool, conn.error()}.text());
  auto migrated = migrate(**conn);
  if (!migrated.ok()) return fail(DbError{DbError::Kind::Migration, migrated.error()}.text());
  auto repaired = repair_descriptors(**conn);
  if (!repaired.ok()) return fail(DbError{DbError::Kind::Sqlite, repaired.error()}.text());
  return pool;
}

}  // namespace pelto::db
