// The kinds of value each column of the current schema holds, checked on a database from outside.
#pragma once

#include "db/sqlite.h"
#include "util/result.h"

namespace pelto::db {

// Fails unless every value in the database, whose schema must be the current one (check_current_schema),
// is of the storage class its column's declared type names: text in a TEXT column, an integer in an
// INTEGER column, a real (or an integer) in a REAL column, a BLOB in a BLOB column, and NULL only in a
// column that is neither NOT NULL nor a primary key. SQLite's column types let any column hold any class,
// and the row reader refuses a value of another class, so a single such value would fail every read of
// its table. The backup log is left out: it is listed whatever its rows hold. The failure names the first
// table and column found, and the class it holds.
Status check_stored_kinds(Connection& conn);

}  // namespace pelto::db
