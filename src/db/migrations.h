// The schema and its migrations, keyed on PRAGMA user_version.
#pragma once

#include <string_view>
#include <vector>

#include "db/sqlite.h"
#include "util/result.h"

namespace pelto::db {

inline constexpr int kSchemaVersion = 9;

// The numbered schema steps, in order: step n is schema_steps()[n - 1]. Each is one batch of statements.
const std::vector<std::string_view>& schema_steps();

// Reads PRAGMA user_version (0 for a new file).
Result<int> schema_version(Connection& conn);

// Fails when a file at `version` cannot be brought to `target`: it is newer ("the database's migration
// number {version} is too high: ...") or negative.
Status check_schema_version(int version, int target = kSchemaVersion);

// Brings the schema to `target` (the current version unless a test asks for an older one) in one
// IMMEDIATE transaction, running every step after the file's version. A file already at `target` is left
// alone; a file above it, or with a negative version, fails without a single write. A failing statement
// rolls the whole run back and the failure quotes it.
Status migrate(Connection& conn, int target = kSchemaVersion);

// Fails unless the database holds exactly the schema that the steps up to `version` create: the same
// tables, columns, constraints and indexes, and no trigger, view or other object besides. Objects are
// compared by their creating SQL with white space and letter case outside quotes set aside, so a file that
// reached the version by any path of steps passes. Its text must be stored as UTF-8. The failure names the
// first difference. Only the file's header and its schema are read, so none of the file's triggers, checks
// or views can run: a file from outside is judged before anything else is done with it. SQLite still parses
// every entry of the schema to read it, so such a file passes check_schema_table_size first.
Status check_schema_at(Connection& conn, int version);

// check_schema_at for the current version, which must be the file's own.
Status check_current_schema(Connection& conn);

// Splits old multipath descriptor rows into their receive and change halves.
Status repair_descriptors(Connection& conn);

}  // namespace pelto::db
