#include "db/schema_table.h"

#include <cstring>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace pelto::db {
namespace {

// The file layout, as SQLite documents it: a 100-byte header on page 1, then each b-tree page starts with
// its own header (8 bytes on a leaf, 12 on an interior page, which adds its right-most child), an array of
// 2-byte cell offsets, and cells. The schema table is the table b-tree rooted at page 1.
constexpr size_t kFileHeaderBytes = 100;
constexpr char kMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
constexpr uint8_t kTableInterior = 0x05;
constexpr uint8_t kTableLeaf = 0x0d;
// A tree holds no empty page but the root, so a schema within the caps spans fewer pages than this.
constexpr size_t kMaxSchemaPages = 2 * kMaxSchemaEntries + 1;

uint32_t big_endian(std::span<const uint8_t> bytes, size_t at, size_t width) {
  uint32_t value = 0;
  for (size_t i = 0; i < width; ++i) value = value << 8 | bytes[at + i];
  return value;
}

// The variable-length integer at `at`: up to nine bytes, seven bits from each but the ninth, which gives
// eight. None when it runs past the end.
std::optional<uint64_t> varint(std::span<const uint8_t> bytes, size_t at) {
  uint64_t value = 0;
  for (size_t i = 0; i < 9; ++i) {
    if (at + i >= bytes.size()) return std::nullopt;
    const uint8_t byte = bytes[at + i];
    if (i == 8) return value << 8 | byte;
    value = value << 7 | (byte & 0x7f);
    if ((byte & 0x80) == 0) return value;
  }
  return value;
}

struct Layout {
  size_t page_size = 0;
  size_t usable = 0;  // the page less the space reserved at its end
  uint64_t pages = 0;  // whole pages in the file
};

Result<Layout> layout_of(uint64_t file_size, const FileBytesReader& read) {
  uint8_t header[kFileHeaderBytes];
  if (file_size < kFileHeaderBytes || !read(0, header) || std::memcmp(header, kMagic, sizeof kMagic) != 0)
    return fail("not a database file");
  Layout layout;
  layout.page_size = big_endian(header, 16, 2);
  if (layout.page_size == 1) layout.page_size = 65536;
  if (layout.page_size < 512 || layout.page_size > 65536 || (layout.page_size & (layout.page_size - 1)) != 0)
    return fail("the page size " + std::to_string(layout.page_size) + " is invalid");
  // SQLite refuses a usable size below 480 bytes.
  layout.usable = layout.page_size - header[20];
  if (layout.usable < 480) return fail("the reserved space of each page is too large");
  layout.pages = file_size / layout.page_size;
  return layout;
}

}  // namespace

Status check_schema_table_size(std::span<const uint8_t> file) {
  return check_schema_table_size(file.size(), [&](uint64_t offset, std::span<uint8_t> into) {
    if (offset > file.size() || into.size() > file.size() - offset) return false;
    std::memcpy(into.data(), file.data() + offset, into.size());
    return true;
  });
}

Status check_schema_table_size(uint64_t file_size, const FileBytesReader& read) {
  const Layout layout = PELTO_TRY(layout_of(file_size, read));
  size_t entries = 0;
  uint64_t record_bytes = 0;
  std::vector<uint32_t> to_read;
  std::unordered_set<uint32_t> seen;
  // A child is queued only while every page queued or read is a different one within the cap.
  auto queue = [&](uint32_t page) -> Status {
    if (page == 0 || page > layout.pages) return fail("a schema page lies outside the file");
    if (seen.size() + to_read.size() >= kMaxSchemaPages) return fail("the schema spans too many pages");
    to_read.push_back(page);
    return {};
  };
  PELTO_CHECK(queue(1));
  std::vector<uint8_t> page(layout.usable);
  while (!to_read.empty()) {
    const uint32_t number = to_read.back();
    to_read.pop_back();
    if (!seen.insert(number).second) return fail("a schema page is reached twice");
    if (!read(uint64_t{number - 1} * layout.page_size, page)) return fail("a schema page could not be read");
    const size_t header = number == 1 ? kFileHeaderBytes : 0;
    const uint8_t kind = page[header];
    if (kind != kTableLeaf && kind != kTableInterior) return fail("a schema page is not a table page");
    const size_t cells = big_endian(page, header + 3, 2);
    const size_t offsets = header + (kind == kTableInterior ? 12 : 8);
    const size_t content = offsets + 2 * cells;
    if (content > page.size()) return fail("a schema page's cells overrun it");
    if (kind == kTableInterior) PELTO_CHECK(queue(big_endian(page, header + 8, 4)));
    for (size_t i = 0; i < cells; ++i) {
      const size_t cell = big_endian(page, offsets + 2 * i, 2);
      if (cell < content || cell >= page.size()) return fail("a schema cell lies outside its page");
      if (kind == kTableInterior) {
        if (cell + 4 > page.size()) return fail("a schema cell lies outside its page");
        PELTO_CHECK(queue(big_endian(page, cell, 4)));
        continue;
      }
      const auto length = varint(page, cell);
      if (!length) return fail("a schema cell lies outside its page");
      if (++entries > kMaxSchemaEntries) return fail("the schema holds more than " +
                                                     std::to_string(kMaxSchemaEntries) + " entries");
      if (*length > kMaxSchemaRecordBytes - record_bytes)
        return fail("the schema's entries hold more than " + std::to_string(kMaxSchemaRecordBytes) + " bytes");
      record_bytes += *length;
    }
  }
  return {};
}

}  // namespace pelto::db
