// A thin RAII layer over the SQLite C API: connections, cached prepared statements, transactions.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "util/result.h"

namespace pelto::db {

// Text of a single-row lookup that found nothing.
inline constexpr const char* kNoRows = "Query returned no rows";

class Connection;

// A prepared statement borrowed from its connection's cache; reset and unbound when it goes out of scope.
class Statement {
 public:
  Statement(Connection* conn, sqlite3_stmt* stmt) : conn_(conn), stmt_(stmt) {}
  Statement(Statement&& other) noexcept : conn_(other.conn_), stmt_(other.stmt_) { other.stmt_ = nullptr; }
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  ~Statement();

  // Parameters are 1-based, as in the SQL text (?1, ?2, ...).
  Statement& bind(int index, std::nullptr_t);
  Statement& bind(int index, int64_t value);
  Statement& bind(int index, int value) { return bind(index, static_cast<int64_t>(value)); }
  Statement& bind(int index, bool value) { return bind(index, static_cast<int64_t>(value ? 1 : 0)); }
  Statement& bind(int index, double value);
  Statement& bind(int index, std::string_view value);
  Statement& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Statement& bind_blob(int index, const void* data, size_t size);
  template <class T>
  Statement& bind(int index, const std::optional<T>& value) {
    return value ? bind(index, *value) : bind(index, nullptr);
  }
  template <class... A>
  Statement& bind_all(A&&... values) {
    int i = 1;
    (bind(i++, std::forward<A>(values)), ...);
    return *this;
  }

  // Steps once: true when a row is ready, false when the statement is done.
  Result<bool> step();
  // Steps to the end, ignoring rows (for INSERT/UPDATE/DELETE).
  Status run();

  int column_count() const;
  // Index of a result column by name, or -1.
  int column_index(std::string_view name) const;
  bool is_null(int col) const;
  int64_t column_int(int col) const;
  double column_double(int col) const;
  std::string column_text(int col) const;
  std::optional<std::string> column_opt_text(int col) const;
  std::optional<int64_t> column_opt_int(int col) const;
  std::optional<double> column_opt_double(int col) const;
  std::vector<uint8_t> column_blob(int col) const;

  sqlite3_stmt* raw() const { return stmt_; }

 private:
  Connection* conn_;
  sqlite3_stmt* stmt_;
};

// One open database connection; used by one thread at a time.
class Connection {
 public:
  // Opens read-write, creating the file when missing, URI names allowed, no per-connection mutex.
  static Result<std::unique_ptr<Connection>> open(const std::string& path);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // A statement from this connection's cache (prepared on first use).
  Result<Statement> prepare(std::string_view sql);
  // Runs a batch of statements without results.
  Status exec(std::string_view sql);
  // SQLite's text for the last failure on this connection.
  std::string last_error() const;
  int64_t changes() const;
  sqlite3* raw() const { return db_; }

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  friend class Statement;
  sqlite3* db_;
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

// BEGIN (IMMEDIATE when the transaction reads before it writes) ... COMMIT; rolls back unless committed.
class Transaction {
 public:
  enum class Kind { Deferred, Immediate };
  static Result<std::unique_ptr<Transaction>> begin(Connection& conn, Kind kind = Kind::Immediate);
  Status commit();
  ~Transaction();

 private:
  explicit Transaction(Connection& conn) : conn_(conn) {}
  Connection& conn_;
  bool open_ = true;
};

// SAVEPOINT name ... RELEASE; rolls back to the savepoint (and releases it) unless released.
// Nests inside a transaction or another savepoint, so callers may already hold one.
class Savepoint {
 public:
  static Result<std::unique_ptr<Savepoint>> begin(Connection& conn, std::string name);
  Status release();
  ~Savepoint();

 private:
  Savepoint(Connection& conn, std::string name) : conn_(conn), name_(std::move(name)) {}
  Connection& conn_;
  std::string name_;
  bool open_ = true;
};

// `name` as an SQL identifier: in double quotes, each double quote in it doubled. A name read from a
// database (a table's, a column's) goes into SQL only this way, never as SQL of its own.
std::string quoted_identifier(std::string_view name);

// The names of the database's tables, as its schema lists them, in name order.
Result<std::vector<std::string>> table_names(Connection& conn);

}  // namespace pelto::db
