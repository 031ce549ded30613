#include <gtest/gtest.h>

#include "bitcoin/descriptors.h"
#include "db/pool.h"
#include "support/temp_dir.h"

namespace pelto::db {
namespace {

// An account key with its origin, shared by every descriptor in these tests.
constexpr const char* kKey =
    "[73c5da0a/84'/0'/0']xpub6CatWdiZiodmUeTDp8LT5or8nmbKNcuyvz7WyksVFkKB4RHwCD3XyuvPEbvqAQY3rAPshWcMLoP2fMFMKHPJ4ZeZX"
    "YVUhLv1VMrjPC7PW6V";

// Dereferences the checksum result, so `body` must be a descriptor the checksum function accepts.
std::string with_checksum(const std::string& body) { return body + "#" + *bitcoin::descriptor_checksum(body); }

struct Row {
  std::optional<std::string> descriptor, change;
};

// Reads both descriptor columns of one wallet row as optional text, so a NULL change column comes
// back as nullopt. A missing row marks the test failed.
Row read_row(Connection& conn, const std::string& id) {
  auto st = conn.prepare("SELECT descriptor, change_descriptor FROM wallets WHERE id = ?1");
  EXPECT_TRUE(st.ok());
  st->bind(1, id);
  EXPECT_TRUE(*st->step());
  return {st->column_opt_text(0), st->column_opt_text(1)};
}

TEST(DescriptorRepair, SplitsCombinedRowsAtOpenAndLeavesTheRest) {
  testing::TempDir dir;
  const std::string k = kKey;
  const std::string pair = "wpkh(" + k + "/<0;1>/*)";
  const std::string three = "wpkh(" + k + "/<0;1;2>/*)";
  std::string bad_checksum = with_checksum(pair);
  // Replacing the last character with 'p' if it is 'q', and with 'q' otherwise, always changes it,
  // so the checksum no longer matches.
  bad_checksum.back() = bad_checksum.back() == 'q' ? 'p' : 'q';
  const std::string plain = with_checksum("wpkh(" + k + "/0/*)");
  {
    // This pool lives only inside the block, so it is closed before the second open_database below
    // runs the repair.
    auto pool = open_database(dir.path());
    ASSERT_TRUE(pool.ok()) << pool.error();
    auto conn = (*pool)->get();
    ASSERT_TRUE(conn.ok());
    const std::pair<const char*, std::string> rows[] = {
        {"pair", pair}, {"pair-checksum", with_checksum(pair)}, {"three", three}, {"bad", bad_checksum}, {"plain", plain}};
    for (const auto& [id, descriptor] : rows) {
      auto st = (*conn)->prepare(
          "INSERT INTO wallets (id, name, custody_type, source_type, descriptor) VALUES (?1, ?1, 'other', 'descriptor', ?2)");
      ASSERT_TRUE(st.ok());
      ASSERT_TRUE(st->bind_all(id, descriptor).run().ok());
    }
  }
  auto pool = open_database(dir.path());
  ASSERT_TRUE(pool.ok()) << pool.error();
  auto conn = (*pool)->get();
  ASSERT_TRUE(conn.ok());
  // A pair is split whether or not it carried a checksum, and both halves come back with fresh
  // checksums.
  for (const char* id : {"pair", "pair-checksum"}) {
    Row r = read_row(**conn, id);
    EXPECT_EQ(r.descriptor, with_checksum("wpkh(" + k + "/0/*)")) << id;
    EXPECT_EQ(r.change, with_checksum("wpkh(" + k + "/1/*)")) << id;
  }
  // Three branches are not a receive/change pair, so the row is left as written and gets no change
  // descriptor.
  EXPECT_EQ(read_row(**conn, "three").descriptor, three);
  EXPECT_EQ(read_row(**conn, "three").change, std::nullopt);
  // A combined descriptor with a broken checksum is not parsed into branches and stays as stored.
  EXPECT_EQ(read_row(**conn, "bad").descriptor, bad_checksum);
  EXPECT_EQ(read_row(**conn, "plain").descriptor, plain);
  EXPECT_EQ(read_row(**conn, "plain").change, std::nullopt);
}

TEST(DescriptorRepair, StopsAtTheFirstFailingUpdate) {
  testing::TempDir dir;
  {
    auto pool = open_database(dir.path());
    ASSERT_TRUE(pool.ok());
    auto conn = (*pool)->get();
    ASSERT_TRUE(conn.ok());
    const std::string descriptor = "wpkh(" + std::string(kKey) + "/<0;1>/*)";
    ASSERT_TRUE((*conn)
                    ->prepare("INSERT INTO wallets (id, name, custody_type, source_type, descriptor) VALUES "
                              "('w', 'w', 'other', 'descriptor', ?1)")
                    ->bind(1, descriptor)
                    .run()
                    .ok());
    // A trigger stands in for a write that the database refuses.
    ASSERT_TRUE((*conn)->exec("CREATE TRIGGER no_change BEFORE UPDATE ON wallets BEGIN SELECT RAISE(ABORT, 'read only'); END;").ok());
  }
  auto pool = open_database(dir.path());
  // The repair's failed update aborts the whole open; no pool is returned.
  ASSERT_FALSE(pool.ok());
  EXPECT_EQ(pool.error(), "sqlite error: read only");
}

}  // namespace
}  // namespace pelto::db
