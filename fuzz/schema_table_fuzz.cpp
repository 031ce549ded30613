// Fuzz target: the reader of a database file's schema table pages, which sees a restored backup's bytes
// before SQLite does. Whatever the bytes, it reads nothing outside them and finishes.
#include <cstdint>
#include <span>

#include "db/schema_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)pelto::db::check_schema_table_size(std::span(data, size));
  return 0;
}
