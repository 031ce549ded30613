// The schema and its migrations, keyed on PRAGMA user_version.
#pragma once

#include "db/sqlite.h"
#include "util/result.h"

namespace pelto::db {

inline constexpr int kSchemaVersion = 9;

// Brings the schema to kSchemaVersion in one transaction; a file newer than that is left untouched.
Status migrate(Connection& conn);

// Splits old multipath descriptor rows into their receive and change halves.
Status repair_descriptors(Connection& conn);

}  // namespace pelto::db
