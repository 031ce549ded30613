// The one-number reads the scores are made of.
#pragma once

#include <cstdint>
#include <string_view>

#include "db/sqlite.h"
#include "util/result.h"

namespace pelto::scores {

// The first column of the first row of `sql` as an integer (0 when there is no row); fails with the
// database's message.
inline Result<int64_t> count(db::Connection& conn, std::string_view sql) {
  auto stmt = PELTO_TRY(conn.prepare(sql));
  if (!PELTO_TRY(stmt.step())) return int64_t{0};
  return stmt.column_int(0);
}

}  // namespace pelto::scores
