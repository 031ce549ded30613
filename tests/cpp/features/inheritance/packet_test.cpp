// The inheritance packet built from one fixture database and written in both JSON forms, compared with
// golden files (which tests/cross/packet_golden.py reads back with an independent JSON reader).
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale>
#include <regex>

#include "features/inheritance/inheritance_fixture.h"
#include "features/inheritance/packet_builder.h"
#include "support/temp_dir.h"
#include "util/time.h"

namespace pelto::testing {
namespace {

// A short alias, used only to find packet_fixture.sql.
const std::filesystem::path& kHere = kInheritanceTests;

// Adds fixture loading and direct calls to build_inheritance_packet, so the tests can check the
// built Packet and its errors before any command answers.
class InheritancePacket : public InheritanceFixture {
 protected:
  void load_fixture() { exec(read_all(kHere / "packet_fixture.sql")); }
  Result<Packet> build(bool include_archived, bool include_notes) {
    // EXPECT rather than ASSERT, because this method returns a value.
    auto conn = state_->connection_from_state();
    EXPECT_TRUE(conn.ok());
    return build_inheritance_packet(*state_, **conn, include_archived, include_notes);
  }
  std::vector<std::string> wallet_names(const Json& packet) {
    std::vector<std::string> names;
    for (const auto& w : packet["wallets"]) names.push_back(w["name"]);
    return names;
  }
};

// Seeds a packet-wide letter, one wallet's note and a sealed review reminder. It then checks the
// full export and the heir view against separate golden files.
TEST_F(InheritancePacket, FixtureDatabaseGivesTheGoldenFileAndTheGoldenAnswer) {
  load_fixture();
  unlock();
  ok("save_inheritance_instructions", {{"instructions", "Dear family,\nthe devices are in the safe."}});
  ok("save_inheritance_instructions",
     {{"walletId", "00000000-0000-4000-8000-000000000003"}, {"instructions", "Trezor #1: home safe"}});
  ok("save_review_reminder", {{"reviewBy", "2026-06-30"}, {"note", "re-check descriptors"}});

  // The JSON export with archived wallets, notes and the cost basis.
  auto packet = build(true, true);
  ASSERT_TRUE(packet.ok()) << packet.error();
  auto conn = state_->connection_from_state();
  // The builder leaves lots out; they are loaded separately so that packet.json includes the cost
  // basis.
  ASSERT_TRUE(load_cost_basis_lots(**conn, packet->wallets).ok());
  // generated_at is the build time, so it is pinned before comparing with the golden file.
  packet->generated_at = kGeneratedAt;
  expect_golden("packet.json", packet_to_json(*packet));

  // The heir view answered to the page: no notes, letter, review note or lots.
  Json answer = ok("get_inheritance_packet", {{"includeArchived", true}});
  // The live time may have no fraction or three, six or nine digits, the forms rfc3339_utc writes
  // in the last test.
  EXPECT_TRUE(std::regex_match(answer["generated_at"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)")));
  answer["generated_at"] = kGeneratedAt;
  // With error_handler_t::replace, dump substitutes invalid UTF-8 instead of throwing.
  expect_golden("packet.compact.json", answer.dump(-1, ' ', false, Json::error_handler_t::replace));

  // Archived wallets only when asked for.
  Json without = ok("get_inheritance_packet");
  for (const auto& w : without["wallets"]) EXPECT_FALSE(w["archived"].get<bool>()) << w["name"];
  // Exactly one fixture wallet is archived, so the default answer has one wallet fewer.
  EXPECT_EQ(without["wallets"].size() + 1, answer["wallets"].size());
}

// Even with no wallets or nodes, the checklist has four lines. The third one names no saved server
// and leaves a blank to fill in.
TEST_F(InheritancePacket, AnEmptyDatabaseStillGivesFourChecklistLines) {
  Json packet = ok("get_inheritance_packet");
  EXPECT_EQ(packet["wallets"], Json::array());
  EXPECT_EQ(packet["nodes"], Json::array());
  ASSERT_EQ(packet["checklist"].size(), 4u);
  EXPECT_EQ(packet["checklist"][2],
            "Point Sparrow's server setting at an electrs you control (no Electrum server is saved in Pelto): "
            "______________");
  EXPECT_EQ(packet["review_by"], nullptr);
}

// Locking matters only once something sealed exists. With both the reminder and a wallet note
// sealed, the notes message is the one answered.
TEST_F(InheritancePacket, NotesNeedTheVaultOnlyWhereSomethingIsSealed) {
  load_fixture();
  unlock();
  lock();
  // Nothing sealed anywhere: the build with notes succeeds while locked.
  auto plain = build(false, true);
  ASSERT_TRUE(plain.ok()) << plain.error();
  EXPECT_EQ(plain->letter, std::nullopt);

  ok("vault_unlock", pass(kPassphrase));
  ok("save_review_reminder", {{"reviewBy", "2026-06-30"}, {"note", "check"}});
  lock();
  auto review = build(false, true);
  ASSERT_FALSE(review.ok());
  EXPECT_EQ(review.error(), "vault is locked — unlock it to read the reminder note");

  ok("vault_unlock", pass(kPassphrase));
  ok("save_inheritance_instructions", {{"walletId", "00000000-0000-4000-8000-000000000001"}, {"instructions", "n"}});
  lock();
  auto notes = build(false, true);
  ASSERT_FALSE(notes.ok());
  EXPECT_EQ(notes.error(), "vault is locked — unlock it to include notes in the packet");
  // Without notes the locked vault does not matter.
  EXPECT_TRUE(build(false, false).ok());
}

// A text value in the integer amount column makes the build fail with the database error, which
// names the column.
TEST_F(InheritancePacket, AFailedCoinReadEndsTheBuildWithTheDatabaseText) {
  load_fixture();
  exec("UPDATE utxos SET amount_sats = 'lots' WHERE id = 'c1'");
  auto packet = build(false, false);
  ASSERT_FALSE(packet.ok());
  EXPECT_NE(packet.error().find("amount_sats"), std::string::npos) << packet.error();
}

TEST(PacketFormat, TextsAreEscapedOnlyWhereJsonRequiresAndOddNumbersStayReadable) {
  Packet p;
  p.generated_at = kGeneratedAt;
  PacketWallet w;
  w.name = std::string("ctl\x01 bad\xff end");
  w.cost_basis = {PacketLot{"t", 0, 1, "2020-01-01", std::nan(""), std::nullopt},
                  PacketLot{"t", 1, 1, "2020-01-01", 1e16, std::nullopt},
                  PacketLot{"t", 2, 1, "2020-01-01", 0.1, std::nullopt}};
  p.wallets.push_back(w);
  const std::string text = packet_to_json(p);
  EXPECT_NE(text.find(R"("name": "ctl\u0001 bad)" "\xef\xbf\xbd" R"( end")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("cost_fiat": null)"), std::string::npos);
  EXPECT_NE(text.find(R"("cost_fiat": 1e+16)"), std::string::npos);
  EXPECT_NE(text.find(R"("cost_fiat": 0.1)"), std::string::npos);
  EXPECT_NE(text.back(), '\n');
  EXPECT_EQ(packet_to_compact_json(p).find('\n'), std::string::npos);
}

// The desktop window sets the user's locale for the whole process; a decimal comma must not reach the file.
TEST(PacketFormat, NumbersIgnoreTheProcessLocale) {
  TempDir dir;
  // Builds a de_DE locale in the temporary folder and points LOCPATH at it, so the test does not
  // depend on the locales installed. It is skipped where localedef fails.
  const std::string made = "localedef -i de_DE -f UTF-8 " + dir.file("de_DE.UTF-8") + " >/dev/null 2>&1";
  if (std::system(made.c_str()) != 0) GTEST_SKIP() << "localedef cannot build de_DE here";
  const char* saved_path = std::getenv("LOCPATH");
  setenv("LOCPATH", dir.path().c_str(), 1);
  // Copied into a string because a later setlocale call may overwrite the text the returned
  // pointer refers to.
  const std::string saved_numeric = std::setlocale(LC_NUMERIC, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  // Proves that a decimal comma is active before the packet is written.
  EXPECT_STREQ(probe, "1,5") << "the locale is in force";

  Packet p;
  PacketWallet w;
  w.cost_basis = {PacketLot{"t", 0, 1234567, "2020-01-01", 1234.5, std::nullopt}};
  p.wallets.push_back(w);
  const std::string text = packet_to_json(p);
  // The process locale is restored before the checks, so a failing expectation does not leave the
  // German locale in force.
  std::setlocale(LC_ALL, "C");
  std::setlocale(LC_NUMERIC, saved_numeric.c_str());
  if (saved_path) setenv("LOCPATH", saved_path, 1);
  else unsetenv("LOCPATH");
  EXPECT_NE(text.find(R"("cost_fiat": 1234.5)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("amount_sats": 1234567,)"), std::string::npos) << text;
}

// Fractions are written in groups of three digits, and the shortest group that keeps the exact
// value is chosen. So 120 ms gives ".120", not ".12", and 1 ns needs all nine digits.
TEST(PacketFormat, GenerationTimesUseTheFewestFractionDigitsThatAreExact) {
  using namespace std::chrono;
  const auto base = sys_days{year{2025} / 1 / 31} + hours{10};
  struct Case {
    nanoseconds offset;
    const char* text;
  } cases[] = {
      {nanoseconds{0}, "2025-01-31T10:00:00+00:00"},
      {milliseconds{120}, "2025-01-31T10:00:00.120+00:00"},
      {microseconds{123456}, "2025-01-31T10:00:00.123456+00:00"},
      {nanoseconds{1}, "2025-01-31T10:00:00.000000001+00:00"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rfc3339_utc(time_point_cast<system_clock::duration>(base + c.offset)), c.text);
}

}  // namespace
}  // namespace pelto::testing
