/*
 * Checks the sealed backup file format from both ends. The JSON header must be written in a fixed
 * compact form and read back strictly. The sealed file must have the expected byte layout, with
 * the header authenticated alongside the encrypted body. Splitting must bound the header length,
 * and files that are not backups must be sorted into letter-like text and everything else. Each
 * test builds its input in memory and calls the format functions directly, with no database or
 * folder involved.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "crypto/backup_file.h"

namespace pelto {
namespace {

// A view over the string's own bytes, with no copy, so it is only valid while `s` lives.
std::span<const uint8_t> bytes_of(const std::string& s) {
  return std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

BackupHeader sample_header() {
  KdfParams p;
  p.salt_b64 = "AAECAwQFBgcICQoLDA0ODw";
  p.mem_cost_kib = 19456;
  p.time_cost = 2;
  p.parallelism = 1;
  // created_at is then overwritten with a fixed value so the written JSON can be compared byte for
  // byte.
  BackupHeader h = new_backup_header(p);
  h.created_at = "2026-01-01T00:00:00+00:00";
  return h;
}

TEST(BackupFile, HeaderIsCompactInFieldOrderAndReadsBack) {
  std::string json = write_backup_header(sample_header());
  EXPECT_EQ(json,
            R"({"format":2,"created_at":"2026-01-01T00:00:00+00:00","app_version":"0.6.0","kdf":{"alg":"argon2id",)"
            R"("version":19,"salt_b64":"AAECAwQFBgcICQoLDA0ODw","mem_cost_kib":19456,"time_cost":2,"parallelism":1}})");
  // Leading white space, an unknown key and trailing white space are all accepted, and writing the
  // result back gives the canonical text again, so the unknown key is dropped.
  auto back = read_backup_header(" { \"extra\": [1], " + json.substr(1) + " \n");
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(write_backup_header(*back), json);

}

TEST(BackupFile, HeaderReaderRefusals) {
  std::string good = write_backup_header(sample_header());
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  // Each case edits the good header text in one place; every one must be refused.
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"repeated top-level key", replaced("\"format\":2", "\"format\":2,\"format\":2")},
      {"repeated kdf key", replaced("\"time_cost\":2", "\"time_cost\":2,\"time_cost\":3")},
      {"missing kdf key", replaced(",\"parallelism\":1", "")},
      {"missing top-level key", replaced("\"app_version\":\"0.6.0\",", "")},
      {"negative number", replaced("\"time_cost\":2", "\"time_cost\":-2")},
      {"number above 32 bits", replaced("\"time_cost\":2", "\"time_cost\":4294967296")},
      {"fraction", replaced("\"time_cost\":2", "\"time_cost\":2.5")},
      {"text for a number", replaced("\"format\":2", "\"format\":\"2\"")},
      {"kdf not an object", replaced(good.substr(good.find("{\"alg\"")), "[]}")},
      {"trailing text", good + "x"},
      {"not JSON", "DUZIZUR2"},
      {"an array", "[" + good + "]"},
  };
  for (const auto& c : cases) {
    auto r = read_backup_header(c.text);
    EXPECT_FALSE(r.ok()) << c.name;
    if (!r.ok()) {
      // A refusal message must not echo the header's contents, checked here through its app
      // version text.
      EXPECT_EQ(r.error().find("0.6.0"), std::string::npos) << c.name << ": " << r.error();
    }
  }
}

TEST(BackupFile, SealedFileLayoutAndAuthenticatedHeader) {
  VaultKey key;
  for (size_t i = 0; i < VaultKey::kSize; ++i) key.data()[i] = static_cast<uint8_t>(i);
  // The length 16 keeps the terminating NUL byte inside the string, so the body starts like a real
  // SQLite file.
  std::string db = std::string("SQLite format 3\0", 16) + "rest of the database";
  auto file = seal_backup_file(key, sample_header(), bytes_of(db));
  ASSERT_TRUE(file.ok());
  std::string header = write_backup_header(sample_header());
  // The layout: 12 bytes before the header, the header, 12 more bytes, then the body and a 16-byte
  // tag.
  ASSERT_EQ(file->size(), 24 + header.size() + db.size() + 16);
  EXPECT_EQ(std::string(file->begin(), file->begin() + 8), "DUZIZUR2");
  // Bytes 8 to 11 hold the header length, big-endian.
  EXPECT_EQ((*file)[8] << 24 | (*file)[9] << 16 | (*file)[10] << 8 | (*file)[11], static_cast<int>(header.size()));

  auto parts = split_backup_file(*file);
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->header, header);
  auto plain = decrypt_with_header(key, parts->nonce, parts->sealed, parts->associated_data);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->view(), db);

  // Any changed byte, in the header (even white space the JSON reader would accept) or the body, fails.
  for (size_t at : {size_t{12}, size_t{13}, 12 + header.size() - 1, file->size() - 1, file->size() - 17}) {
    auto damaged = *file;
    // Splitting still succeeds because the length prefix is untouched, but decryption must fail
    // because the header is bound in as associated data.
    damaged[at] ^= 0x20;
    auto p = split_backup_file(damaged);
    ASSERT_TRUE(p);
    EXPECT_FALSE(decrypt_with_header(key, p->nonce, p->sealed, p->associated_data)) << at;
  }
  // Opened where it lies; a damaged file leaves nothing of its body behind.
  {
    auto copy = *file;
    auto opened = decrypt_backup_in_place(key, copy);
    ASSERT_TRUE(opened);
    EXPECT_EQ(std::string(opened->begin(), opened->end()), db);
    copy = *file;
    copy.back() ^= 1;
    EXPECT_FALSE(decrypt_backup_in_place(key, copy));
    // After a failed in-place decryption every byte from the body's start to the end is zero:
    // db.size() + 16 of them.
    EXPECT_EQ(std::count(copy.begin() + 24 + header.size(), copy.end(), 0),
              static_cast<long>(db.size() + 16));
  }
  // Two files of the same content differ (fresh nonce).
  auto again = seal_backup_file(key, sample_header(), bytes_of(db));
  EXPECT_NE(*again, *file);
}

TEST(BackupFile, SplittingBoundsTheHeaderLength) {
  // Builds a file of `total` bytes: the marker, a 4-byte big-endian length `h`, then spaces.
  auto file_with = [](uint32_t h, size_t total) {
    std::vector<uint8_t> f(total, ' ');
    std::memcpy(f.data(), "DUZIZUR2", 8);
    for (int i = 0; i < 4; ++i) f[8 + i] = static_cast<uint8_t>(h >> (24 - 8 * i));
    return f;
  };
  // The header length must lie from 1 to 4096, and the file must hold at least 24 + h bytes. A
  // file of exactly that size, with an empty body, still splits.
  EXPECT_FALSE(split_backup_file(file_with(0, 100)));
  EXPECT_FALSE(split_backup_file(file_with(4097, 24 + 4097)));
  EXPECT_FALSE(split_backup_file(file_with(50, 24 + 49)));
  EXPECT_FALSE(split_backup_file(file_with(1, 23)));
  EXPECT_TRUE(split_backup_file(file_with(4096, 24 + 4096)));
  EXPECT_TRUE(split_backup_file(file_with(50, 24 + 50)));
}

TEST(BackupFile, ForeignFilesAreToldApart) {
  struct Case {
    const char* name;
    std::string bytes;
    BackupErrorKind kind;
  } cases[] = {
      {"markdown letter after blank lines", "\n\n  # Letter for my family\n", BackupErrorKind::LooksLikeLetter},
      {"JSON packet", "{\"watch_only_notice\": true}", BackupErrorKind::LooksLikeLetter},
      {"marker inside text", "notes\n```pelto-inherit-json\n{}\n```", BackupErrorKind::LooksLikeLetter},
      {"non-breaking space before #", "\xc2\xa0# x", BackupErrorKind::LooksLikeLetter},
      {"short text", "7 bytes", BackupErrorKind::NotABackup},
      {"empty", "", BackupErrorKind::NotABackup},
      {"binary", std::string("\xff\xfe#", 3), BackupErrorKind::NotABackup},
      {"character cut at 64 KiB", std::string(65535, '#') + "\xc3\xa9", BackupErrorKind::NotABackup},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_foreign_file(bytes_of(c.bytes)), c.kind) << c.name;
}

}  // namespace
}  // namespace pelto
