#include "db/schema_table.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/migrations.h"
#include "db/sqlite.h"
#include "support/temp_dir.h"

namespace pelto::db {
namespace {

using pelto::testing::read_all;
using pelto::testing::TempDir;

std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// A database file of `page_size` pages made by the steps up to `version`, then changed by `sql`.
std::vector<uint8_t> made(const TempDir& tmp, int page_size, int version, const std::string& sql = "") {
  const auto file = tmp / ("made-" + std::to_string(page_size) + "-" + std::to_string(version) + ".db");
  std::filesystem::remove(file);
  {
    auto conn = Connection::open(file.string());
    EXPECT_TRUE(conn.ok() && (*conn)->exec("PRAGMA page_size = " + std::to_string(page_size)).ok());
    EXPECT_TRUE(migrate(**conn, version).ok());
    if (!sql.empty()) {
      EXPECT_TRUE((*conn)->exec("PRAGMA writable_schema = ON; " + sql).ok()) << sql;
    }
  }
  return bytes_of(read_all(file));
}

std::string verdict(std::span<const uint8_t> file) {
  auto status = check_schema_table_size(file);
  return status.ok() ? "ok" : status.error();
}

// `count` views, each holding `arms` arms of a CASE (14 bytes an arm), written straight into the schema.
std::string views(int count, int arms) {
  return "INSERT INTO sqlite_master WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
         std::to_string(count) + ") SELECT 'view', 'v' || i, 'v' || i, 0, 'CREATE VIEW v' || i || ' AS SELECT CASE ' "
         "|| replace(hex(zeroblob(" + std::to_string(arms) + ")), '00', 'WHEN 1 THEN 1 ') || 'END' FROM n";
}

TEST(SchemaTable, EveryGenuineSchemaIsWithinTheBounds) {
  TempDir tmp;
  // The smallest pages spread the schema over a tree of interior pages; the largest hold it in one leaf.
  for (int page_size : {512, 4096, 65536}) {
    for (int version = 1; version <= kSchemaVersion; ++version)
      EXPECT_EQ(verdict(made(tmp, page_size, version)), "ok") << page_size << " " << version;
  }
}

TEST(SchemaTable, ASchemaFarLargerThanAnyGenuineOneIsRefused) {
  TempDir tmp;
  int genuine_entries = 0;
  {
    auto conn = Connection::open(":memory:");
    ASSERT_TRUE(migrate(**conn).ok());
    auto count = (*conn)->prepare("SELECT count(*) FROM sqlite_master");
    ASSERT_TRUE(*count->step());
    genuine_entries = static_cast<int>(count->column_int(0));
  }
  const int room = static_cast<int>(kMaxSchemaEntries) - genuine_entries;
  struct Case {
    const char* name;
    std::string sql;
    std::string verdict;
  } cases[] = {
      {"small views up to the count", views(room, 1), "ok"},
      {"one small view past the count", views(room + 1, 1), "the schema holds more than 1000 entries"},
      {"twenty views of 60 KB", views(20, 4200), "the schema's entries hold more than 1048576 bytes"},
  };
  for (const auto& c : cases) EXPECT_EQ(verdict(made(tmp, 4096, kSchemaVersion, c.sql)), c.verdict) << c.name;
}

// Big-endian `value` over `width` bytes at `at`.
void put(std::vector<uint8_t>& file, size_t at, uint32_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) file[at + i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
}

// A file of 512-byte pages whose schema table is a chain of `count` interior pages without cells, each the
// right-most child of the one before.
std::vector<uint8_t> chain_of_empty_pages(uint32_t count) {
  std::vector<uint8_t> file(512 * static_cast<size_t>(count) + 512);
  const std::string magic("SQLite format 3", 16);
  std::copy(magic.begin(), magic.end(), file.begin());
  put(file, 16, 512, 2);
  for (uint32_t page = 1; page <= count; ++page) {
    const size_t header = (page - 1) * 512 + (page == 1 ? 100 : 0);
    file[header] = 0x05;
    put(file, header + 8, page + 1, 4);
  }
  file[512 * static_cast<size_t>(count)] = 0x0d;
  return file;
}

// Each file is refused by the check, which reads nothing outside it and never loops on a cycle (its fuzz
// target runs it under the address sanitizer on bytes of every shape).
TEST(SchemaTable, APageStructureOutOfPlaceIsRefused) {
  TempDir tmp;
  // 512-byte pages: page 1 is the interior root of the schema's tree. 65536: the whole schema is page 1.
  const auto tree = made(tmp, 512, kSchemaVersion);
  const auto leaf = made(tmp, 65536, kSchemaVersion);
  ASSERT_EQ(tree[100], 0x05);
  ASSERT_EQ(leaf[100], 0x0d);
  const auto pages = static_cast<uint32_t>(tree.size() / 512);
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    std::function<void(std::vector<uint8_t>&)> change;
    std::string verdict;
  } cases[] = {
      {"not a database", tree, [](auto& f) { f[0] = 'X'; }, "not a database file"},
      {"a page size not a power of two", tree, [](auto& f) { put(f, 16, 1000, 2); }, "the page size 1000 is invalid"},
      {"a page size below 512", tree, [](auto& f) { put(f, 16, 256, 2); }, "the page size 256 is invalid"},
      {"reserved space leaving under 480 bytes", tree, [](auto& f) { f[20] = 40; },
       "the reserved space of each page is too large"},
      {"a file shorter than its first page", tree, [](auto& f) { f.resize(300); }, "a schema page lies outside the file"},
      {"the root its own child", tree, [](auto& f) { put(f, 108, 1, 4); }, "a schema page is reached twice"},
      {"a child past the end of the file", tree, [&](auto& f) { put(f, 108, pages + 1, 4); },
       "a schema page lies outside the file"},
      {"a child numbered 0", tree, [](auto& f) { put(f, 108, 0, 4); }, "a schema page lies outside the file"},
      {"an index page at the root", tree, [](auto& f) { f[100] = 0x02; }, "a schema page is not a table page"},
      {"more cells than the page holds", tree, [](auto& f) { put(f, 103, 0xffff, 2); }, "a schema page's cells overrun it"},
      {"a cell among the cell offsets", tree, [](auto& f) { put(f, 112, 0, 2); }, "a schema cell lies outside its page"},
      {"a cell past the page", tree, [](auto& f) { put(f, 112, 0xffff, 2); }, "a schema cell lies outside its page"},
      {"a child pointer on the page's last byte", tree, [](auto& f) { put(f, 112, 511, 2); },
       "a schema cell lies outside its page"},
      {"a record length running off the page", leaf,
       [](auto& f) {
         put(f, 108, 0xffff, 2);
         f[0xffff] = 0x80;
       },
       "a schema cell lies outside its page"},
      {"a chain of 3,000 empty pages", chain_of_empty_pages(3000), [](auto&) {}, "the schema spans too many pages"},
  };
  for (auto& c : cases) {
    c.change(c.file);
    EXPECT_EQ(verdict(c.file), c.verdict) << c.name;
  }
  EXPECT_EQ(verdict(chain_of_empty_pages(100)), "ok");

  // Read a page at a time, as from a file not held whole: a page that cannot be had fails the check.
  auto first_page_only = [&](uint64_t offset, std::span<uint8_t> into) {
    if (offset + into.size() > 512) return false;
    std::copy_n(tree.begin() + static_cast<ptrdiff_t>(offset), into.size(), into.begin());
    return true;
  };
  auto status = check_schema_table_size(tree.size(), first_page_only);
  EXPECT_EQ(status.ok() ? "ok" : status.error(), "a schema page could not be read");
}

}  // namespace
}  // namespace pelto::db
