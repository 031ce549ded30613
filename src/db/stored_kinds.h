// The values each column of the current schema holds, checked on a database from outside.
#pragma once

#include "db/sqlite.h"
#include "util/result.h"

namespace pelto::db {

// Fails unless every value in the database, whose schema must be the current one (check_current_schema),
// is one the application could have stored in its column:
// - of the storage class its column's declared type names: text in a TEXT column, an integer in an
//   INTEGER column, a real (or an integer) in a REAL column, a BLOB in a BLOB column, and NULL only in a
//   column that is neither NOT NULL nor a primary key. SQLite's column types let any column hold any
//   class, and the row reader refuses a value of another class;
// - text that is well-formed UTF-8, as every text the application takes in is;
// - an amount (a column named *_sats) from 0 to 21,000,000 BTC, a transaction's net amount from minus to
//   plus that, a derivation index (address_index) from 0 to 2^31 - 1 and an output index (vout) from 0 to
//   2^32 - 1; a manual wallet's balance is stored as entered and may be any integer;
// - a reference (a foreign key) that is NULL or names a row of the table it refers to: every connection
//   the application opens enforces them. So a coin without an address row (its row deleted, the reference
//   set to NULL) passes, and one naming an address row that isn't there fails;
// - and together, no wallet whose unspent coins (spent = 0) add up to more than 21,000,000 BTC.
// Each table is read once, and the coins once more in wallet order, which the wallet index gives without a
// sort. The backup log is left out: it is listed whatever its rows hold. The failure names the first table
// and column found and what it holds, or the wallet's total.
Status check_stored_kinds(Connection& conn);

}  // namespace pelto::db
