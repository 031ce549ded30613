#include "db/pool.h"

#include <system_error>

#include "db/migrations.h"

namespace pelto::db {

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

Status init_connection(Connection& conn) {
  // Without a busy timeout, connections opening a fresh file together fail at once with
  // "database is locked"; it is set before the pragmas, which may need the lock themselves.
  sqlite3_busy_timeout(conn.raw(), 5000);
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
  PELTO_CHECK(init_connection(*conn));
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
  pool->maintenance_ = std::thread([weak, every = settings.maintenance_every] {
    for (;;) {
      auto p = weak.lock();
      if (!p) return;
      {
        std::unique_lock<std::mutex> lock(p->mu_);
        if (p->cv_.wait_for(lock, every, [&] { return p->stopping_; })) return;
      }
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
    std::lock_guard<std::mutex> guard(mu_);
    if (!conn.ok()) {
      last_error_ = conn.error();
      --live_;
      return;
    }
    auto t = std::chrono::steady_clock::now();
    idle_.push_back(Idle{std::move(conn).value(), t, t});
    cv_.notify_one();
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
      while (idle_.empty() && live_ >= settings_.size) {
        if (cv_.wait_until(lock, deadline) == std::cv_status::timeout && idle_.empty() && live_ >= settings_.size)
          return fail(timeout_text());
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

void DbPool::give_back(std::unique_ptr<Connection> conn, std::chrono::steady_clock::time_point born) {
  {
    std::lock_guard<std::mutex> guard(mu_);
    idle_.push_back(Idle{std::move(conn), born, std::chrono::steady_clock::now()});
  }
  cv_.notify_one();
}

size_t DbPool::live_connections() const {
  std::lock_guard<std::mutex> guard(mu_);
  return live_;
}

Result<std::shared_ptr<DbPool>> open_database(const std::filesystem::path& data_dir) {
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  if (ec) return fail(DbError{DbError::Kind::Io, ec.message()}.text());
  std::filesystem::permissions(data_dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, ec);
  auto path = (data_dir / "pelto.db").string();
  auto built = DbPool::build(path);
  if (!built.ok()) return fail(DbError{DbError::Kind::Pool, built.error()}.text());
  auto pool = std::move(built).value();
  auto conn = pool->get();
  if (!conn.ok()) return fail(DbError{DbError::Kind::Pool, conn.error()}.text());
  auto migrated = migrate(conn->get());
  if (!migrated.ok()) return fail(DbError{DbError::Kind::Migration, migrated.error()}.text());
  auto repaired = repair_descriptors(conn->get());
  if (!repaired.ok()) return fail(DbError{DbError::Kind::Sqlite, repaired.error()}.text());
  return pool;
}

}  // namespace pelto::db
