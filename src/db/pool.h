// The pool of connections to pelto.db and the database error type.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "db/sqlite.h"
#include "util/result.h"

namespace pelto::db {

// The database error: its variant and its display text ("sqlite error: ...", "pool error: ...", ...).
struct DbError {
  enum class Kind { Sqlite, Pool, Migration, Io, NotFound };
  Kind kind;
  std::string source;  // text of the error it came from (empty for NotFound)

  std::string text() const;
  static const char* kind_name(Kind kind);  // "Sqlite", "Pool", ... (the debug form)
};

inline Error db_error_text(const DbError& e) { return fail(e.text()); }
inline Error sqlite_error(std::string sqlite_text) { return fail("sqlite error: " + sqlite_text); }

class DbPool;

// A borrowed connection; goes back to the pool when released.
class PooledConnection {
 public:
  PooledConnection(std::shared_ptr<DbPool> pool, std::unique_ptr<Connection> conn, std::chrono::steady_clock::time_point born);
  PooledConnection(PooledConnection&&) noexcept = default;
  PooledConnection& operator=(PooledConnection&&) noexcept = default;
  ~PooledConnection();
  Connection& operator*() { return *conn_; }
  Connection* operator->() { return conn_.get(); }
  Connection& get() { return *conn_; }
  // Closes the connection instead of giving it back (SQLite rolls back whatever it left open), for a
  // connection whose state can no longer be trusted; the pool opens another in its place when needed.
  void discard();

 private:
  std::shared_ptr<DbPool> pool_;
  std::unique_ptr<Connection> conn_;
  std::chrono::steady_clock::time_point born_;
};

struct PoolSettings {
  size_t size = 8;
  std::chrono::milliseconds wait{30'000};
  std::chrono::seconds max_lifetime{1800};
  std::chrono::seconds max_idle{600};
  std::chrono::seconds maintenance_every{30};
  std::chrono::milliseconds busy_timeout{5000};  // how long a statement waits for another connection's lock
};

// At most `size` connections to one file, all opened when the pool is built; each new connection gets
// init_connection. Borrowers wait up to `wait` for a free one.
class DbPool : public std::enable_shared_from_this<DbPool> {
 public:
  // Opens every connection; fails with the pool's timeout text when they are not all open within `wait`.
  static Result<std::shared_ptr<DbPool>> build(std::string path, PoolSettings settings = {});
  ~DbPool();

  // Borrows a connection, waiting at most the pool's waiting time: "timed out waiting for connection"
  // (followed by ": " and the last error met while opening a connection, when there was one).
  Result<PooledConnection> get();
  Result<PooledConnection> get(std::chrono::milliseconds wait);

  // Connections currently open (idle and borrowed): used to tell whether the file is in use.
  size_t live_connections() const;

  // Closes the pool as the process ends, within about `bound` and without waiting for any command to
  // finish. From now on no connection is lent, and one given back is closed. Everything committed is
  // folded from the write-ahead log into the database file, so the file alone holds it; when no command
  // still holds a connection, the last close also deletes "-wal" and "-shm", as SQLite does. Otherwise the
  // write lock is kept until the process ends, so nothing commits after the fold; a write that has not
  // committed within the bound stays out, as after a crash. Answers whether the file holds every commit.
  bool close_for_exit(std::chrono::milliseconds bound);
  const std::string& path() const { return path_; }

 private:
  DbPool(std::string path, PoolSettings settings) : path_(std::move(path)), settings_(settings) {}
  friend class PooledConnection;
  struct Idle {
    std::unique_ptr<Connection> conn;
    std::chrono::steady_clock::time_point born;
    std::chrono::steady_clock::time_point idle_since;
  };
  Result<std::unique_ptr<Connection>> open_one();
  void give_back(std::unique_ptr<Connection> conn, std::chrono::steady_clock::time_point born);
  void forget_one();
  std::vector<std::unique_ptr<Connection>> shut();
  bool wait_returned(std::chrono::steady_clock::time_point deadline);
  void maintain();
  std::string timeout_text() const;

  std::string path_;
  PoolSettings settings_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Idle> idle_;
  size_t live_ = 0;
  std::string last_error_;
  bool stopping_ = false;
  // The maintenance thread sleeps on this, not on the pool, so that it never keeps the pool alive while
  // it waits: the connections close as soon as the last handle goes.
  struct Wakeup {
    std::mutex mu;
    std::condition_variable cv;
    bool stopping = false;
  };
  std::shared_ptr<Wakeup> wakeup_ = std::make_shared<Wakeup>();
  std::thread maintenance_;
};

// Runs the three pragmas on a newly opened connection, after giving it a busy timeout (5 s).
Status init_connection(Connection& conn, std::chrono::milliseconds busy_timeout = std::chrono::milliseconds(5000));

// Creates the data folder (0700), builds the pool on <dir>/pelto.db (files 0600), migrates it to the
// current version and runs the descriptor repair pass. A file written by a newer release is refused before
// anything opens it for writing, so it stays byte for byte as it was. A failure carries the DbError's text
// ("io error: ...", "pool error: ...", "migration error: ...", "sqlite error: ...").
Result<std::shared_ptr<DbPool>> open_database(const std::filesystem::path& data_dir, PoolSettings settings = {});

}  // namespace pelto::db
