// The size of a database file's schema table, read from the file's own pages before SQLite reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "util/result.h"

namespace pelto::db {

// Far past what the schema steps make: 67 entries of about 10 KB in all.
inline constexpr size_t kMaxSchemaEntries = 1000;
inline constexpr uint64_t kMaxSchemaRecordBytes = 1 << 20;

// Fails unless `file`, the bytes of a database file, holds a schema table of at most kMaxSchemaEntries
// entries whose records come to at most kMaxSchemaRecordBytes. SQLite parses every entry of a schema at
// the first statement that needs it, in time and memory that grow with their size: a file from outside
// passes this before it is opened. Only the header, the table's page headers, cell pointers and record
// lengths are read, the pages in a number bounded by the caps; a header, page or pointer out of place
// (a page outside the file, one reached twice) fails too.
Status check_schema_table_size(std::span<const uint8_t> file);

// Fills `into` with the file's bytes from `offset`; false when they cannot be had.
using FileBytesReader = std::function<bool(uint64_t offset, std::span<uint8_t> into)>;

// The same for a file of `file_size` bytes that is not held whole: `read` is asked for the header and
// then for one page at a time. A read that fails fails the check.
Status check_schema_table_size(uint64_t file_size, const FileBytesReader& read);

}  // namespace pelto::db
