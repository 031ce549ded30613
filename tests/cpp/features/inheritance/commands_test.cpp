// Inheritance configurations, sealed instructions, drills, recovery contacts and the review reminder,
// through the dispatcher on a real database and a real vault.
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "features/inheritance/inheritance_fixture.h"
#include "features/inheritance/store.h"

namespace pelto::testing {
namespace {

// A fixed wallet id in UUID form, inserted by add_wallet before any test uses it.
constexpr const char* kWallet = "11111111-1111-4111-8111-111111111111";
// Per the expected messages in the contact cases, these are recognised in turn as a seed phrase,
// private key material and a single WIF key.
constexpr const char* kSeedWords =
    "abandon ability able about above absent absorb abstract absurd abuse access accident";
constexpr const char* kXprv =
    "xprv9s21ZrQH143K3QTDL4LXw2F7HEK3wJUD2nW2nRk4stbPy6cq3jPPqjiChkVvvNKmPGJxWUtg6LnF5kejMRNNU3TGtRBeJgk33yuGBxrMPHi";
constexpr const char* kWif = "5HueCGU8rMjxEXxiPuD5BDku4MkFqeZyd4dZ1jvhTVqvbTLvyTJ";

class InheritanceCommands : public InheritanceFixture {
 protected:
  // With no wallet this reads the global configuration, which is the row whose wallet_id is NULL.
  Json config(const char* wallet = nullptr) {
    return ok("get_inheritance_config", wallet ? Json{{"walletId", wallet}} : Json::object());
  }
  // add_recovery_contact expects its fields under the "input" key.
  Json contact(Json input) { return Json{{"input", std::move(input)}}; }
  int64_t global_rows() { return scalar("SELECT COUNT(*) FROM inheritance_configs WHERE wallet_id IS NULL"); }
};

// The first read creates the global row with never_tested, no instructions and no contacts. The
// key order is checked too, so the answer keeps a fixed field order.
TEST_F(InheritanceCommands, ReadingTheGlobalConfigurationCreatesItOnceWithItsDefaults) {
  Json first = config();
  EXPECT_EQ(first["wallet_id"], nullptr);
  EXPECT_EQ(first["has_instructions"], false);
  EXPECT_EQ(first["last_tested_at"], nullptr);
  EXPECT_EQ(first["test_status"], "never_tested");
  EXPECT_EQ(first["contacts"], Json::array());
  std::vector<std::string> keys;
  for (auto& [k, v] : first.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "wallet_id", "has_instructions", "last_tested_at", "test_status",
                                            "updated_at", "contacts"}));
  // A second read answers the same id and adds no row.
  EXPECT_EQ(config()["id"], first["id"]);
  EXPECT_EQ(global_rows(), 1);

  add_wallet(kWallet);
  Json of_wallet = config(kWallet);
  EXPECT_EQ(of_wallet["wallet_id"], kWallet);
  EXPECT_NE(of_wallet["id"], first["id"]);
  // A wallet id that does not exist fails on the configuration's foreign key, not with a message
  // of its own.
  EXPECT_EQ(error_of("get_inheritance_config", {{"walletId", "no-such-wallet"}}), "FOREIGN KEY constraint failed");
}

// Six threads read at the same moment. A failure is stored as "failed: ..." text, so it shows up
// as a mismatch instead of ending the thread.
TEST_F(InheritanceCommands, ConcurrentReadsLeaveExactlyOneGlobalRow) {
  std::vector<std::thread> threads;
  std::vector<std::string> ids(6);
  for (size_t i = 0; i < ids.size(); ++i) {
    threads.emplace_back([&, i] {
      auto out = call_command(*state_, "get_inheritance_config", Json::object());
      ids[i] = out.ok() ? (*out)["id"].get<std::string>() : "failed: " + out.error();
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& id : ids) EXPECT_EQ(id, ids[0]);
  EXPECT_EQ(global_rows(), 1);
}

// Calls the store function directly inside an open transaction. It must use that transaction
// rather than start its own, and within it a second call finds the row the first one created.
TEST_F(InheritanceCommands, GetOrCreateJoinsACallersOpenTransaction) {
  auto conn = state_->connection_from_state();
  ASSERT_TRUE(conn.ok());
  {
    auto tx = db::Transaction::begin(**conn);
    ASSERT_TRUE(tx.ok());
    auto id = get_or_create_inheritance_config(**conn, std::nullopt);
    ASSERT_TRUE(id.ok()) << id.error();
    EXPECT_EQ(*get_or_create_inheritance_config(**conn, std::nullopt), *id);
  }  // rolled back with the caller's transaction
  EXPECT_EQ(global_rows(), 0);
}

TEST_F(InheritanceCommands, InstructionsAreSealedWithTheVaultAndOpenOnlyWhileUnlocked) {
  add_wallet(kWallet);
  // Nothing stored: null without the vault, and the wallet's configuration now exists.
  EXPECT_EQ(ok("get_inheritance_instructions", {{"walletId", kWallet}}), nullptr);
  EXPECT_EQ(scalar(std::string("SELECT COUNT(*) FROM inheritance_configs WHERE wallet_id = '") + kWallet + "'"), 1);

  // Unlocking and then locking leaves a vault that exists but is locked, which is the case the
  // save must refuse.
  unlock();
  lock();
  EXPECT_EQ(error_of("save_inheritance_instructions", {{"instructions", "letter"}}),
            "vault is locked — unlock it before saving inheritance instructions");
  EXPECT_EQ(config()["has_instructions"], false);

  ok("vault_unlock", pass(kPassphrase));
  // Empty instructions are still sealed and stored: has_instructions becomes true, and the read
  // answers "" rather than null.
  ok("save_inheritance_instructions", {{"instructions", ""}});
  EXPECT_EQ(ok("get_inheritance_instructions"), "");
  EXPECT_EQ(config()["has_instructions"], true);

  const std::string letter = "Trezor #1 is in the home safe.\nПривет 🙂";
  ok("save_inheritance_instructions", {{"instructions", letter}});
  const int64_t first_cipher_len = scalar("SELECT length(instructions_encrypted) FROM inheritance_configs WHERE wallet_id IS NULL");
  // The letter holds multi-byte characters; size() counts bytes, and the stored ciphertext is
  // exactly 16 bytes longer than them.
  EXPECT_EQ(first_cipher_len, static_cast<int64_t>(letter.size()) + 16);
  // Keeps the first ciphertext. Saving the same letter again must give a different blob, which the
  // count of 0 below checks.
  exec("CREATE TABLE seen AS SELECT instructions_encrypted AS c FROM inheritance_configs WHERE wallet_id IS NULL");
  ok("save_inheritance_instructions", {{"instructions", letter}});
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM seen, inheritance_configs i WHERE i.wallet_id IS NULL AND i.instructions_encrypted = seen.c"), 0)
      << "a fresh nonce each save";
  // Wallet instructions live in the wallet's own row and leave the global letter unchanged.
  ok("save_inheritance_instructions", {{"walletId", kWallet}, {"instructions", "wallet note"}});
  EXPECT_EQ(ok("get_inheritance_instructions"), letter);
  EXPECT_EQ(ok("get_inheritance_instructions", {{"walletId", kWallet}}), "wallet note");

  lock();
  EXPECT_EQ(error_of("get_inheritance_instructions"), "vault is locked");
  // Missing instructions are reported as an argument error, even while the vault is locked.
  EXPECT_EQ(error_of("save_inheritance_instructions", Json::object()),
            "invalid args `instructions` for command `save_inheritance_instructions`: command "
            "save_inheritance_instructions missing required key instructions");
}

TEST_F(InheritanceCommands, InstructionsThatDoNotOpenAnswerTheDecryptionFailure) {
  unlock();
  ok("save_inheritance_instructions", {{"instructions", "letter"}});
  // Overwrites the sealed data with 22 zero bytes, so the read must fail to open it instead of
  // answering other text.
  exec("UPDATE inheritance_configs SET instructions_encrypted = zeroblob(22) WHERE wallet_id IS NULL");
  EXPECT_EQ(error_of("get_inheritance_instructions"), "decryption failure (data may be corrupt or key is wrong)");
}

// The 5 ms pause makes the second timestamp later. The timestamps are compared as strings, and
// both results go to the one global row.
TEST_F(InheritanceCommands, DrillStatusFollowsTheLastResult) {
  ok("mark_recovery_tested", {{"passed", true}});
  Json passed = config();
  EXPECT_EQ(passed["test_status"], "tested_pass");
  ASSERT_TRUE(passed["last_tested_at"].is_string());
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ok("mark_recovery_tested", {{"passed", false}});
  Json failed = config();
  EXPECT_EQ(failed["test_status"], "tested_fail");
  EXPECT_GT(failed["last_tested_at"].get<std::string>(), passed["last_tested_at"].get<std::string>());
  EXPECT_EQ(global_rows(), 1);
}

// Every text field is checked, whether name, relationship, contact method or notes, and missing
// required fields fail while the arguments are parsed. No case stores a contact or a link.
TEST_F(InheritanceCommands, ContactsWithASecretInAnyTextAreRefusedBeforeAnythingIsStored) {
  unlock();
  struct Case {
    const char* name;
    Json input;
    const char* message;
  } cases[] = {
      {"seed phrase as name", {{"name", kSeedWords}, {"has_key_share", false}},
       "this looks like a seed phrase. Pelto never takes one: export a descriptor or xpub from your wallet instead, and "
       "keep the seed offline"},
      {"xprv in relationship", {{"name", "Ann"}, {"relationship", std::string("key ") + kXprv}, {"has_key_share", false}},
       "private key material is not stored"},
      {"WIF as contact method", {{"name", "Ann"}, {"contact_method", kWif}, {"has_key_share", true}},
       "this looks like a single private key (WIF). Pelto never takes one: use the address or a descriptor instead"},
      {"seed phrase in notes", {{"name", "Ann"}, {"has_key_share", false}, {"notes", kSeedWords}},
       "this looks like a seed phrase. Pelto never takes one: export a descriptor or xpub from your wallet instead, and "
       "keep the seed offline"},
      {"missing name", {{"has_key_share", false}},
       "invalid args `input` for command `add_recovery_contact`: missing field `name`"},
      {"missing key share flag", {{"name", "Ann"}},
       "invalid args `input` for command `add_recovery_contact`: missing field `has_key_share`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_of("add_recovery_contact", contact(c.input)), c.message);
  }
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM recovery_contacts"), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM inheritance_contact_links"), 0);
}

TEST_F(InheritanceCommands, ContactNotesNeedTheVaultAndAreNeverAnswered) {
  unlock();
  lock();
  // Notes are refused while the vault is locked, and the contact is not stored without them.
  EXPECT_EQ(error_of("add_recovery_contact", contact({{"name", "Ann"}, {"has_key_share", false}, {"notes", "spare key"}})),
            "vault is locked — unlock it before saving contact notes");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM recovery_contacts"), 0);

  // Without notes the vault is not needed; an unknown key is ignored.
  Json plain = ok("add_recovery_contact", contact({{"name", "Ann"}, {"has_key_share", false}, {"role", "executor"}}));
  std::vector<std::string> keys;
  for (auto& [k, v] : plain.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "relationship", "contact_method", "has_key_share", "has_notes",
                                            "created_at"}));
  // An absent relationship comes back as null, while an empty one given later comes back as "".
  EXPECT_EQ(plain["relationship"], nullptr);
  EXPECT_EQ(plain["has_notes"], false);

  ok("vault_unlock", pass(kPassphrase));
  // Empty notes still count as notes, so has_notes is true.
  Json noted = ok("add_recovery_contact", contact({{"name", "Bob"}, {"relationship", ""}, {"has_key_share", true},
                                                   {"notes", ""}}));
  EXPECT_EQ(noted["has_notes"], true);
  EXPECT_EQ(noted["has_key_share"], true);
  EXPECT_EQ(noted["relationship"], "");

  // Contacts come back in the order they were added, and each one is linked to the global
  // configuration as a beneficiary.
  Json contacts = config()["contacts"];
  ASSERT_EQ(contacts.size(), 2u);
  EXPECT_EQ(contacts[0]["name"], "Ann");
  EXPECT_EQ(contacts[1], noted);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM inheritance_contact_links WHERE role = 'beneficiary'"), 2);
}

TEST_F(InheritanceCommands, AContactLinkedToAWalletJoinsThatWalletOnlyAndAFailedLinkLeavesNoContact) {
  add_wallet(kWallet);
  Json linked = ok("add_recovery_contact", contact({{"name", "Ann"}, {"has_key_share", true}, {"link_to_wallet_id", kWallet}}));
  EXPECT_EQ(config(kWallet)["contacts"], Json::array({linked}));
  EXPECT_EQ(config()["contacts"], Json::array());

  // The link fails on the foreign key, and Eve's contact row is gone as well, so the contact and
  // its link are written together or not at all.
  EXPECT_EQ(error_of("add_recovery_contact", contact({{"name", "Eve"}, {"has_key_share", false},
                                                      {"link_to_wallet_id", "no-such-wallet"}})),
            "FOREIGN KEY constraint failed");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM recovery_contacts WHERE name = 'Eve'"), 0);
}

// Blank text and null are accepted and stored as null. Unlike set_utxo_basis, a leading space is
// not trimmed but refused, and so are one-digit months and days that do not exist.
TEST_F(InheritanceCommands, AReminderDateMustBeARealCalendarDate) {
  struct Case {
    Json review_by;
    bool accepted;
  } cases[] = {
      {"2024-02-29", true}, {"2025-12-31", true}, {"", true},           {"   ", true},
      {nullptr, true},      {"2025-02-30", false}, {"2023-02-29", false}, {"2025-1-5", false},
      {"2025-13-01", false}, {"next spring", false}, {" 2025-01-05", false}, {"2025-01-05T00:00", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.review_by.dump());
    auto out = call("save_review_reminder", {{"reviewBy", c.review_by}});
    if (c.accepted) {
      ASSERT_TRUE(out.ok()) << out.error();
      Json reminder = ok("get_review_reminder");
      // A blank value is either not a string or made only of spaces.
      const bool blank = !c.review_by.is_string() || c.review_by.get<std::string>().find_first_not_of(' ') == std::string::npos;
      EXPECT_EQ(reminder["review_by"], blank ? Json(nullptr) : c.review_by);
    } else {
      ASSERT_FALSE(out.ok());
      EXPECT_EQ(out.error(), "review date must look like YYYY-MM-DD");
    }
  }
}

// Adds whole days to the current time and formats the date in the current TZ, so inside
// ScopedTimeZone it gives that zone's date.
std::string local_date(int days_from_today) {
  std::time_t t = std::time(nullptr) + days_from_today * 86400;
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

// Runs the test body in a time zone whose date differs from the UTC date right now.
class ScopedTimeZone {
 public:
  // POSIX TZ strings invert the sign, so "<+14>-14" is UTC+14. At 15:00 UTC the local time is
  // 05:00 the next day, and at 03:00 UTC it is 15:00 the day before.
  ScopedTimeZone() {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    setenv("TZ", utc.tm_hour >= 10 ? "<+14>-14" : "<-12>12", 1);
    tzset();
  }
  // Restores the earlier TZ, or removes it if none was set; tzset makes the change take effect.
  ~ScopedTimeZone() {
    if (saved_) setenv("TZ", saved_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

// Yesterday and older are overdue; today and tomorrow are not. Here the local date and the UTC
// date differ, so an answer based on the UTC date would get one of these cases wrong.
TEST_F(InheritanceCommands, AReminderIsOverdueOnlyAfterItsDayInTheLocalTimeZone) {
  ScopedTimeZone zone;
  EXPECT_EQ(ok("get_review_reminder"), (Json{{"review_by", nullptr}, {"note", nullptr}, {"overdue", false}}));
  EXPECT_EQ(global_rows(), 0) << "reading the reminder creates nothing";
  for (auto [days, overdue] : {std::pair{-1, true}, std::pair{0, false}, std::pair{1, false}, std::pair{-400, true}}) {
    SCOPED_TRACE(days);
    ok("save_review_reminder", {{"reviewBy", local_date(days)}});
    EXPECT_EQ(ok("get_review_reminder")["overdue"], overdue);
  }
  // A stored date that cannot be read is treated as not overdue rather than as an error.
  exec("UPDATE inheritance_configs SET review_by = 'soon' WHERE wallet_id IS NULL");
  EXPECT_EQ(ok("get_review_reminder")["overdue"], false);
}

// While locked, the note reads as null and a save with a note is refused, leaving the date
// unchanged. A blank note is accepted even then and clears the stored note. Leaving out reviewBy
// clears the date, and every save writes to the one global row.
TEST_F(InheritanceCommands, TheReminderNoteIsSealedAndSavedTogetherWithTheDate) {
  unlock();
  ok("save_review_reminder", {{"reviewBy", "2030-06-30"}, {"note", "re-check descriptors"}});
  EXPECT_EQ(ok("get_review_reminder"),
            (Json{{"review_by", "2030-06-30"}, {"note", "re-check descriptors"}, {"overdue", false}}));

  lock();
  EXPECT_EQ(ok("get_review_reminder")["note"], nullptr);
  EXPECT_EQ(error_of("save_review_reminder", {{"reviewBy", "2030-07-01"}, {"note", "new"}}),
            "vault is locked — unlock it before saving the reminder note");
  EXPECT_EQ(ok("get_review_reminder")["review_by"], "2030-06-30");

  // A date without a note clears the stored note, also while locked.
  ok("save_review_reminder", {{"reviewBy", "2030-07-01"}, {"note", "  "}});
  ok("vault_unlock", pass(kPassphrase));
  EXPECT_EQ(ok("get_review_reminder"), (Json{{"review_by", "2030-07-01"}, {"note", nullptr}, {"overdue", false}}));

  ok("save_review_reminder", {{"note", "only a note"}});
  EXPECT_EQ(ok("get_review_reminder")["review_by"], nullptr);
  ok("save_review_reminder", {{"reviewBy", nullptr}, {"note", nullptr}});
  EXPECT_EQ(ok("get_review_reminder"), (Json{{"review_by", nullptr}, {"note", nullptr}, {"overdue", false}}));
  EXPECT_EQ(global_rows(), 1);
}

}  // namespace
}  // namespace pelto::testing
