#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <latch>
#include <regex>
#include <set>
#include <thread>

#include <cstring>
#include <fstream>

#include "backup_fixture.h"
#include "bitcoin/descriptors.h"
#include "bitcoin/secret_screen.h"
#include "crypto/backup_file.h"
#include "crypto/sealing.h"
#include "db/migrations.h"
#include "features/backup/files.h"
#include "features/backup/restore.h"
#include "host/credential_store.h"
#include "support/child_process.h"
#include "support/deadline.h"
#include "support/host_answer.h"
#include "support/test_keys.h"

namespace pelto {
namespace {

using testing::Instance;
using testing::kPassphrase;
using testing::read_all;
using testing::TempDir;
using testing::within_bound;
using testing::working_copies_in;
using testing::write_all;
namespace fs = std::filesystem;

constexpr const char* kChanceAddress = "bc1q8agfuzjvprvjswcqn9gu8xp5gsn42tg507g7ys";
constexpr const char* kRealXprv =
    "xprv9s21ZrQH143K3QTDL4LXw2F7HEK3wJUD2nW2nRk4stbPy6cq3jPPqjiChkVvvNKmPGJxWUtg6LnF5kejMRNNU3TGtRBeJgk33yuGBxrMPHi";

Json pass(const std::string& p) { return Json{{"passphrase", p}}; }

// The bytes this process has had read() hand it so far (the kernel's "rchar" count).
uint64_t bytes_read_by_this_process() {
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  ADD_FAILURE() << "no rchar in /proc/self/io";
  return 0;
}

std::vector<uint8_t> file_bytes(const fs::path& p) {
  std::string s = read_all(p);
  return {s.begin(), s.end()};
}

// Rows in every table the pages read, written by the commands that write them (the coins, their address and
// a payment as a sync stores them). Answers the ids of the single-key and the multisig wallet.
std::pair<std::string, std::string> fill_what_the_pages_read(Instance& on) {
  using namespace testing::keys;
  const Json wallet = on.ok("add_wallet", {{"input", {{"name", "Savings"}, {"custody_type", "cold_storage"},
                                                      {"risk_level", "low"}, {"source_type", "descriptor"},
                                                      {"network", "bitcoin"},
                                                      {"descriptor", "wpkh([73c5da0a/84'/0'/0']" + kXpub + "/<0;1>/*)"}}}});
  const std::string id = wallet["id"];
  const auto cosigner = [](const std::string& label, const std::string& xpub, const std::string& fingerprint) {
    return Json{{"id", ""}, {"label", label}, {"xpub", xpub}, {"fingerprint", fingerprint},
                {"derivation_path", "48'/0'/0'/2'"}, {"is_mine", false}, {"hardware_model", nullptr}};
  };
  const Json multisig = on.ok("add_multisig_wallet", {{"name", "Family vault"}, {"custodyType", "multisig_vault"},
                                                      {"riskLevel", "low"}, {"network", "bitcoin"}, {"thresholdM", 2},
                                                      {"cosigners", {cosigner("Trezor", kKeyA, "aaaaaaaa"),
                                                                     cosigner("Coldcard", kKeyB, "bbbbbbbb")}},
                                                      {"scriptType", "p2wsh"}});
  const std::string paid =
      bitcoin::derive_at(*bitcoin::parse_descriptor(*wallet["descriptor"].get_ptr<const std::string*>()), 0,
                         bitcoin::Network::Mainnet)->address;
  on.exec("UPDATE wallets SET last_synced_at = '2026-01-02T03:04:05.000Z' WHERE id = '" + id + "'; "
          "INSERT INTO addresses (id, wallet_id, address, keychain, address_index, is_used) VALUES ('a0', '" + id +
          "', '" + paid + "', 'external', 0, 1); INSERT INTO utxos (id, wallet_id, address_id, txid, vout, amount_sats, "
          "confirmations, block_height) VALUES ('coin', '" + id + "', 'a0', '" + std::string(64, 'b') +
          "', 1, 100000, 6, 800000), ('small1', '" + id + "', 'a0', '" + std::string(64, 'c') + "', 0, 4000, 6, 800000), "
          "('small2', '" + id + "', 'a0', '" + std::string(64, 'd') + "', 0, 6000, 6, 800000); INSERT INTO transactions "
          "(id, wallet_id, txid, fee_sats, block_height, confirmations, direction, amount_sats) VALUES ('paid', '" + id +
          "', '" + std::string(64, 'e') + "', 141, 800001, 5, 'outgoing', -50141)");
  on.ok("new_receive_address", {{"walletId", id}, {"label", "Invoice 7"}});
  on.ok("new_receive_address", {{"walletId", id}, {"label", "Invoice 8"}, {"amountSats", 25'000}});
  on.ok("label_utxo", {{"id", "coin"}, {"label", "change from the shop"}});
  on.ok("set_utxo_basis", {{"id", "coin"}, {"costFiat", 1234.5}, {"acquiredAt", "2021-03-04"}, {"note", "meetup"}});
  on.ok("add_node_config", {{"input", {{"kind", "electrum"}, {"label", "Home server"}, {"host", "127.0.0.1"},
                                       {"port", 50001}, {"use_tls", false}, {"use_tor", false}}}});
  on.ok("add_node_config", {{"input", {{"kind", "bitcoin_core_rpc"}, {"label", "Core"}, {"host", "127.0.0.1"},
                                       {"port", 8332}, {"rpc_user", "me"}, {"rpc_password", "rpc secret"},
                                       {"use_tls", false}, {"use_tor", false}}}});
  on.ok("add_recovery_contact", {{"input", {{"name", "Sam"}, {"relationship", "sister"}, {"has_key_share", true},
                                            {"notes", "the spare key is in the safe"}, {"link_to_wallet_id", id}}}});
  on.ok("save_inheritance_instructions", {{"walletId", id}, {"instructions", "Call Sam first."}});
  on.ok("save_review_reminder", {{"reviewBy", "2030-01-01"}, {"note", "check the addresses"}});
  on.ok("set_balance_alert", {{"walletId", id}, {"thresholdSats", 50'000}});
  on.ok("record_health_snapshot");
  return {id, multisig["id"]};
}

// The reads the pages make (and Health's snapshot, which the daily one takes too, made from what they
// read), each with the text it failed with.
std::vector<std::string> failed_page_reads(Instance& on, const std::string& wallet, const std::string& multisig) {
  std::vector<std::pair<std::string, Json>> reads = {
      {"receive_overview", {{"walletId", wallet}}},
      {"get_multisig_config", {{"walletId", multisig}}},
      {"get_inheritance_config", {{"walletId", wallet}}},
      {"get_inheritance_instructions", {{"walletId", wallet}}},
      {"plan_spend", {{"walletId", wallet}, {"destinationAddress", "bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4"},
                      {"amountSats", 50'000}, {"optimization", "fee"}, {"feeRateSatPerVb", 1}}},
      {"plan_consolidation", {{"walletId", wallet}, {"feeRateSatPerVb", 1}}},
  };
  for (const char* name :
       {"list_wallets", "list_wallet_balances", "portfolio_summary", "list_utxos", "utxo_distribution",
        "get_tax_readiness", "list_node_configs", "get_inheritance_config", "get_review_reminder",
        "get_inheritance_packet", "get_security_score", "get_privacy_score", "get_privacy_dashboard",
        "get_health_score", "get_health_history", "list_balance_alerts", "list_alerts", "list_address_lists",
        "get_all_preferences", "list_backups", "record_health_snapshot", "snapshot_wallets", "get_auto_lock",
        "get_explorer_settings", "vault_status"})
    reads.emplace_back(name, Json::object());
  std::vector<std::string> failed;
  for (const auto& [name, args] : reads) {
    auto out = on.call(name, args);
    if (!out.ok()) failed.push_back(std::string(name) + ": " + out.error());
  }
  return failed;
}

class BackupCommands : public ::testing::Test {
 protected:
  TempDir tmp;
  std::unique_ptr<Instance> here = std::make_unique<Instance>(tmp / "here");
  fs::path backup_file = tmp / "saved.peltobak";

  // Exports this computer's database to backup_file and answers the command's answer.
  Json export_here() {
    here->choose(backup_file);
    return here->ok("export_encrypted_backup");
  }
  std::unique_ptr<Instance> another() { return std::make_unique<Instance>(tmp / "there"); }
  Outcome restore(Instance& on, const fs::path& file, const std::string& passphrase) {
    on.choose(file);
    auto picked = on.call("pick_backup_to_restore");
    EXPECT_TRUE(picked.ok());
    return on.call("restore_encrypted_backup", pass(passphrase));
  }

  // Exports this computer's database and learns the passphrase's key under the export's header, so that
  // crafted databases can be sealed as backups of it; answers the exported database.
  std::string export_and_learn_key() {
    export_here();
    auto good = file_bytes(backup_file);
    auto parts = *split_backup_file(good);
    header_ = *read_backup_header(parts.header);
    key_ = *derive_vault_key(std::span(reinterpret_cast<const uint8_t*>(kPassphrase), std::strlen(kPassphrase)),
                             kdf_params_of(*header_));
    return std::string(decrypt_with_header(*key_, parts.nonce, parts.sealed, parts.associated_data)->view());
  }
  // A database file sealed in the current form under the passphrase (after export_and_learn_key).
  fs::path sealed(const std::string& db) {
    auto f = seal_backup_file(*key_, *header_, std::span(reinterpret_cast<const uint8_t*>(db.data()), db.size()));
    fs::path out = tmp / "crafted.peltobak";
    write_all(out, std::string(f->begin(), f->end()));
    return out;
  }
  // `db` changed by `sql`, run on a copy of it.
  std::string changed(const std::string& db, const std::string& sql) {
    fs::path work = tmp / "crafted.db";
    write_all(work, db);
    {
      auto conn = db::Connection::open(work.string());
      auto done = (*conn)->exec(sql);
      EXPECT_TRUE(done.ok()) << done.error();
    }
    std::string bytes = read_all(work);
    fs::remove(work);
    return bytes;
  }
  // A database made by the steps up to `version`, holding this computer's vault parameters.
  std::string made_at(int version) {
    fs::path made = tmp / "made.db";
    fs::remove(made);
    {
      auto conn = db::Connection::open(made.string());
      EXPECT_TRUE(db::migrate(**conn, version).ok());
      auto meta = (*conn)->prepare("INSERT INTO db_meta (key, value) VALUES ('kdf_params', ?1)");
      EXPECT_TRUE(meta.ok() && meta->bind(1, here->text("SELECT value FROM db_meta WHERE key = 'kdf_params'")).run().ok());
    }
    return read_all(made);
  }
  // `db` in a file of the older form, sealed with this computer's vault key (the vault unlocked).
  fs::path older_form(const std::string& db) {
    auto key = *(*here->state().vault_from_state())->copy_key();
    auto sealed = encrypt_blob(key, db);
    fs::path out = tmp / "older.peltobak";
    write_all(out, "PELTOBK1" + std::string(sealed->nonce.begin(), sealed->nonce.end()) +
                       std::string(sealed->ciphertext.begin(), sealed->ciphertext.end()));
    return out;
  }
  static std::string refusal(const Outcome& out) { return out.ok() ? "restored " + out->dump() : out.error(); }

 private:
  std::optional<BackupHeader> header_;
  std::optional<VaultKey> key_;
};

TEST_F(BackupCommands, ExportNeedsAnUnlockedVaultAndHonoursCancel) {
  EXPECT_EQ(here->error_of("export_encrypted_backup"), "vault is locked");
  EXPECT_TRUE(here->dialogs().asked().empty());

  here->init_vault();
  here->choose(std::nullopt);
  EXPECT_EQ(here->ok("export_encrypted_backup"), Json(nullptr));
  EXPECT_EQ(here->text("SELECT COUNT(*) FROM backup_log"), "0");
  auto asked = here->dialogs().asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].kind, "save");
  EXPECT_EQ(asked[0].title, "Save encrypted vault backup");
  EXPECT_EQ(asked[0].default_name, "pelto-vault-backup.peltobak");
  ASSERT_EQ(asked[0].filters.size(), 1u);
  EXPECT_EQ(asked[0].filters[0].name, "Pelto encrypted backup");
  EXPECT_EQ(asked[0].filters[0].extensions, std::vector<std::string>{"peltobak"});
}

TEST_F(BackupCommands, ExportWritesAFileThatOpensUnderTheVaultKeyAndLogsIt) {
  here->init_vault();
  here->add_wallet("w1", "Savings");
  EXPECT_EQ(export_here(), backup_file.string());

  auto file = file_bytes(backup_file);
  auto parts = split_backup_file(file);
  ASSERT_TRUE(parts);
  auto header = read_backup_header(parts->header);
  ASSERT_TRUE(header.ok());
  auto params = parse_kdf_params(here->text("SELECT value FROM db_meta WHERE key = 'kdf_params'"));
  EXPECT_EQ(header->kdf.salt_b64, params->salt_b64);
  EXPECT_EQ(header->format, 2u);
  auto key = *(*here->state().vault_from_state())->copy_key();
  auto plain = decrypt_with_header(key, parts->nonce, parts->sealed, parts->associated_data);
  ASSERT_TRUE(plain);
  EXPECT_TRUE(looks_like_sqlite(plain->bytes()));
  EXPECT_NE(plain->view().find("Savings"), std::string::npos);  // committed rows are in, whatever the log holds

  struct stat st {};
  ASSERT_EQ(::stat(backup_file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(here->text("SELECT kind || '|' || file_path || '|' || size_bytes FROM backup_log"),
            "export|" + backup_file.string() + "|" + std::to_string(file.size()));
  EXPECT_EQ(working_copies_in(here->dir()), std::vector<std::string>{});
}

TEST_F(BackupCommands, ExportRefusesKeyMaterialNamingTheFields) {
  here->init_vault();
  std::string key_text = std::string("tprv") + std::string(20, 'a');
  here->add_wallet("w1", "Savings", "note " + key_text);
  here->choose(backup_file);
  EXPECT_EQ(here->error_of("export_encrypted_backup"),
            "the backup was refused: text that looks like a private key or seed phrase is stored in wallets.notes. "
            "Pelto never stores private keys or seed phrases; edit or remove that text and try again");
  here->exec("UPDATE wallets SET descriptor = 'wpkh(" + key_text + ")'");
  here->choose(backup_file);
  EXPECT_EQ(here->error_of("export_encrypted_backup"),
            "the backup was refused: text that looks like a private key or seed phrase is stored in wallets.notes, "
            "wallets.descriptor (can't be edited in Pelto). Pelto never stores private keys or seed phrases; edit or "
            "remove that text and try again");
  // Text in a table outside the searched fields: the general refusal.
  here->exec("UPDATE wallets SET notes = NULL, descriptor = NULL");
  here->exec("INSERT INTO preferences (key, value) VALUES ('k', '" + key_text + "')");
  here->choose(backup_file);
  EXPECT_EQ(here->error_of("export_encrypted_backup"),
            "the backup was refused: the database file holds text that looks like a private key or seed phrase, "
            "and Pelto could not tell which field it is in");
  EXPECT_FALSE(fs::exists(backup_file));
  EXPECT_EQ(here->text("SELECT COUNT(*) FROM backup_log"), "0");

  // Deleted key text lingering in free pages: the clean-up removes it and the export goes ahead.
  here->exec("DELETE FROM preferences WHERE key = 'k'");
  export_here();
  EXPECT_TRUE(fs::exists(backup_file));
}

// Any spending secret the screen finds in stored text refuses the export as key material does, naming the
// field, however it got there (typed before the screen knew its form, restored, imported); the user's own
// words that only look like a list of words do not.
TEST_F(BackupCommands, ExportRefusesAnySecretInStoredTextNamingTheField) {
  using namespace testing::keys;
  here->init_vault();
  here->add_wallet("w1", "Savings");
  const std::string split_wif = [] {
    std::string out;
    for (size_t at = 0; at < kWif.size(); at += 4) out += (at ? "-" : "") + kWif.substr(at, 4);
    return out;
  }();
  const std::pair<const char*, std::string> secrets[] = {
      {"a WIF key among words", "my key " + kWif + " is here"},
      {"a seed phrase", "Dear family, the words are: " + kSeed},
      {"a WIF key in groups of four", kWif.substr(0, 4) + " " + kWif.substr(4, 4) + " " + kWif.substr(8)},
      {"a WIF key split by hyphens", split_wif},
  };
  for (const auto& [name, text] : secrets) {
    SCOPED_TRACE(name);
    here->exec("DELETE FROM receive_addresses");
    here->exec("INSERT INTO receive_addresses (id, wallet_id, address_index, address, label) VALUES ('r', 'w1', 0, '" +
               kAddress + "', '" + text + "')");
    here->choose(backup_file);
    EXPECT_EQ(here->error_of("export_encrypted_backup"),
              "the backup was refused: text that looks like a private key or seed phrase is stored in "
              "receive_addresses.label. Pelto never stores private keys or seed phrases; edit or remove that text and "
              "try again");
    EXPECT_FALSE(fs::exists(backup_file));
  }
  here->exec("UPDATE receive_addresses SET label = 'Call Anna first then open the safe with the blue folder inside'");
  EXPECT_EQ(export_here(), backup_file.string());
}

TEST_F(BackupCommands, NoSaveLandsInsideTheDataFolder) {
  here->init_vault();
  here->add_wallet("w1", "Savings");
  here->ok("run_local_backup");
  const fs::path dir = here->dir();
  fs::create_directory_symlink(dir, tmp / "linked");
  fs::create_symlink(dir / "pelto.db", tmp / "link.peltobak");
  fs::create_hard_link(dir / "pelto.db", tmp / "hard.peltobak");
  fs::create_directories(dir / "notes" / "deep");
  const std::string inside = "that is inside Pelto's data folder " + dir.string() +
                             ", which holds only Pelto's own files; choose another folder";
  const std::string database = "that file is part of Pelto's own database; choose another name or folder";
  const struct {
    const char* name;
    fs::path target;
    std::string why;
  } refused[] = {
      {"the database", dir / "pelto.db", inside},
      {"its write-ahead log", dir / "pelto.db-wal", inside},
      {"its shared memory", dir / "pelto.db-shm", inside},
      {"its rollback journal, not there", dir / "pelto.db-journal", inside},
      {"a link to it", tmp / "link.peltobak", inside},
      {"it through a linked folder", tmp / "linked" / "pelto.db", inside},
      {"it by a path that leaves its folder and comes back", dir / ".." / "here" / "pelto.db", inside},
      {"a hard link to it, outside", tmp / "hard.peltobak", database},
      // Names Pelto writes and removes by itself: a file saved under one would be gone after the next
      // restore, local copy or start.
      {"the note of working files", dir / "pelto.unfinished-saves", inside},
      {"a working copy", dir / "pelto.db.restore-tmp-wal", inside},
      {"the pre-restore copy", dir / "pelto.db.pre-restore-bak", inside},
      {"a local copy's name", dir / "backups" / "my-notes.db", inside},
      {"a local copy's working name", dir / "backups" / "pelto-x.db.tmp", inside},
      // And any other name, at any depth.
      {"a name of the user's", dir / "pelto.db.peltobak", inside},
      {"a folder of the user's inside it", dir / "notes" / "deep" / "letter.md", inside},
  };
  const auto names_inside = [&] {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) names.insert(entry.path().string());
    return names;
  };
  const std::set<std::string> before = names_inside();
  const Json packet = {{"format", "letter"}, {"includeNotes", false}, {"includeArchived", false}};
  for (const auto& r : refused) {
    const std::string message = "could not write " + r.target.string() + ": " + r.why;
    here->choose(r.target);
    EXPECT_EQ(here->error_of("export_encrypted_backup"), message) << r.name;
    here->choose(r.target);
    EXPECT_EQ(here->error_of("export_inheritance_packet", packet), message) << r.name;
  }
  EXPECT_EQ(names_inside(), before);

  // Nothing was written: later changes stay, and the next start opens the database with all of them.
  here->add_wallet("w2", "Spending");
  here->close();
  here->open();
  EXPECT_EQ(here->text("SELECT group_concat(name, ',') FROM (SELECT name FROM wallets ORDER BY name)"),
            "Savings,Spending");
  EXPECT_EQ(here->text("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(here->text("SELECT COUNT(*) FROM backup_log"), "1");
  for (const fs::path& folder : {dir, tmp.path()}) {
    for (const auto& entry : fs::directory_iterator(folder))
      EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
  }
}

TEST_F(BackupCommands, RoundTripToAnotherComputerAndBack) {
  here->init_vault();
  here->add_wallet("w1", "Savings");
  auto sealed = seal_with_vault(here->state(), "rpc secret");
  ASSERT_TRUE(sealed.ok());
  export_here();

  auto there = another();
  EXPECT_EQ(there->error_of("restore_encrypted_backup", pass(kPassphrase)), "choose a backup file first");
  auto wrong = restore(*there, backup_file, "wrong passphrase");
  EXPECT_EQ(wrong.error(), "wrong passphrase, or the backup file is damaged");
  EXPECT_EQ(there->text("SELECT COUNT(*) FROM wallets"), "0");  // pool back, nothing replaced
  // Cancelling a second pick keeps the first; the right passphrase restores.
  there->choose(std::nullopt);
  EXPECT_EQ(there->ok("pick_backup_to_restore"), Json(nullptr));
  EXPECT_EQ(there->ok("restore_encrypted_backup", pass(kPassphrase)), Json({{"wallets", 1}}));
  EXPECT_TRUE(there->unlocked());
  EXPECT_EQ(there->text("SELECT name FROM wallets"), "Savings");
  auto opened = open_with_vault(there->state(), sealed->nonce, sealed->ciphertext);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(opened->view(), "rpc secret");
  EXPECT_EQ(there->error_of("restore_encrypted_backup", pass(kPassphrase)), "choose a backup file first");
  EXPECT_EQ(working_copies_in(there->dir()), std::vector<std::string>{});
  // The database it replaced is kept beside it, whole.
  EXPECT_TRUE(fs::exists(there->dir() / "pelto.db.pre-restore-bak"));

  // A second restore over a database with rows: the pre-restore copy holds them.
  there->add_wallet("w2", "Added there");
  EXPECT_EQ(restore(*there, backup_file, kPassphrase)->dump(), R"({"wallets":1})");
  auto kept = db::Connection::open((there->dir() / "pelto.db.pre-restore-bak").string());
  auto stmt = (*kept)->prepare("SELECT COUNT(*) FROM wallets");
  ASSERT_TRUE(stmt.ok() && *stmt->step());
  EXPECT_EQ(stmt->column_int(0), 2);
}

TEST_F(BackupCommands, RestoreRefusalsLeaveTheLiveDatabaseAlone) {
  here->init_vault();
  here->add_wallet("w1", "Savings");
  export_here();
  auto good = file_bytes(backup_file);
  auto parts = *split_backup_file(good);
  const size_t h = parts.header.size();

  auto there = another();
  there->init_vault("the other passphrase");
  there->add_wallet("t1", "Theirs");
  auto with_header = [&](const std::string& from, const std::string& to) {
    std::string header(parts.header);
    header.replace(header.find(from), from.size(), to);
    std::string f = "DUZIZUR2";
    for (int i = 0; i < 4; ++i) f += static_cast<char>(header.size() >> (24 - 8 * i));
    return f + header + std::string(reinterpret_cast<const char*>(good.data()) + 12 + h, good.size() - 12 - h);
  };
  std::string good_text(good.begin(), good.end());
  std::string flipped = good_text;
  flipped[good.size() / 2] ^= 1;
  struct Case {
    const char* name;
    std::string bytes;
    std::string error;
  } cases[] = {
      {"family letter", "\n# Letter for my family\n", "this looks like a family letter or packet, not an encrypted backup"},
      {"packet", "{\"watch_only_notice\":\"...\"}", "this looks like a family letter or packet, not an encrypted backup"},
      {"empty file", "", "not a Pelto encrypted backup"},
      {"short text", "7 bytes", "not a Pelto encrypted backup"},
      {"header length 0", std::string("DUZIZUR2\0\0\0\0", 12) + std::string(40, 'x'), "not a Pelto encrypted backup"},
      {"one byte short", good_text.substr(0, 23 + h), "not a Pelto encrypted backup"},
      {"header not JSON", with_header("{", "x"), ""},
      {"time cost 11", with_header("\"time_cost\":2", "\"time_cost\":11"), "unsupported backup settings in this file"},
      {"argon2i", with_header("argon2id", "argon2i"), "unsupported backup settings in this file"},
      {"format 3", with_header("\"format\":2", "\"format\":3"), "unsupported backup settings in this file"},
      {"header changed", with_header("\"time_cost\":2", "\"time_cost\": 2"),
       "wrong passphrase, or the backup file is damaged"},
      {"flipped byte", flipped, "wrong passphrase, or the backup file is damaged"},
  };
  for (const auto& c : cases) {
    fs::path f = tmp / "case.peltobak";
    write_all(f, c.bytes);
    auto out = restore(*there, f, kPassphrase);
    ASSERT_FALSE(out.ok()) << c.name;
    if (!c.error.empty()) {
      EXPECT_EQ(out.error(), c.error) << c.name;
    }
    EXPECT_EQ(there->text("SELECT name FROM wallets"), "Theirs") << c.name;
  }
  EXPECT_FALSE(fs::exists(there->dir() / "pelto.db.pre-restore-bak"));

  // A file one byte over 512 MiB (sparse: it takes no disk) is refused by its size, before it is read.
  {
    fs::path huge = tmp / "huge.peltobak";
    write_all(huge, "");
    ASSERT_EQ(::truncate(huge.c_str(), 536'870'913), 0);
    const uint64_t before = bytes_read_by_this_process();
    EXPECT_EQ(restore(*there, huge, kPassphrase).error(), "that file is too large to be a Pelto backup");
    EXPECT_LT(bytes_read_by_this_process() - before, 1'000'000u);
    EXPECT_EQ(there->text("SELECT name FROM wallets"), "Theirs");
  }

  // Not a database, key material and a vault mismatch need a file sealed under the right key.
  auto key = *derive_vault_key(std::span(reinterpret_cast<const uint8_t*>(kPassphrase), std::strlen(kPassphrase)),
                               kdf_params_of(*read_backup_header(parts.header)));
  auto sealed_file = [&](const std::string& plaintext) {
    auto header = *read_backup_header(parts.header);
    auto f = seal_backup_file(key, header, std::span(reinterpret_cast<const uint8_t*>(plaintext.data()), plaintext.size()));
    fs::path out = tmp / "sealed.peltobak";
    write_all(out, std::string(f->begin(), f->end()));
    return out;
  };
  auto plain = decrypt_with_header(key, parts.nonce, parts.sealed, parts.associated_data);
  std::string db_text(plain->view());
  EXPECT_EQ(restore(*there, sealed_file("not sqlite at all, but long enough"), kPassphrase).error(),
            "the backup doesn't contain a valid Pelto database");
  std::string torn = db_text.substr(0, 4096 * 2);
  EXPECT_EQ(restore(*there, sealed_file(torn), kPassphrase).error(), "the backup doesn't contain a valid Pelto database");
  // A database whose stored vault has another salt than the header.
  {
    auto other = std::make_unique<Instance>(tmp / "other");
    other->init_vault();
    other->close();
    auto other_db = read_all(tmp / "other" / "pelto.db");
    auto out = restore(*there, sealed_file(other_db), kPassphrase);
    EXPECT_EQ(out.error(), "the backup's vault settings don't match its contents");
  }
  // A database from a newer release: refused naming both versions, before anything is replaced.
  {
    write_all(tmp / "newer.db", db_text);
    {
      auto conn = db::Connection::open((tmp / "newer.db").string());
      ASSERT_TRUE((*conn)->exec("PRAGMA user_version = 10").ok());
    }
    auto out = restore(*there, sealed_file(read_all(tmp / "newer.db")), kPassphrase);
    EXPECT_EQ(out.error(),
              "this backup was made by a newer Pelto (database version 10; this Pelto reads up to version 9). "
              "Install a newer Pelto to restore it");
  }
  EXPECT_EQ(there->text("SELECT name FROM wallets"), "Theirs");
  EXPECT_EQ(working_copies_in(there->dir()), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(there->dir() / "pelto.db.pre-restore-bak"));
}

TEST_F(BackupCommands, KeyMaterialInARestoredDatabase) {
  // 50,000 addresses, one of them holding a key-like window by chance: export and restore both go ahead.
  here->init_vault();
  here->add_wallet("w1", "Savings");
  here->exec(std::string("INSERT INTO addresses (id, wallet_id, address) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                         "SELECT i + 1 FROM n WHERE i < 49999) SELECT 'a' || i, 'w1', 'bc1qfiller' || i FROM n; ") +
             "INSERT INTO addresses (id, wallet_id, address) VALUES ('chance', 'w1', '" + kChanceAddress + "');");
  export_here();
  auto there = another();
  EXPECT_EQ(restore(*there, backup_file, kPassphrase)->dump(), R"({"wallets":1})");
  EXPECT_EQ(there->text("SELECT COUNT(*) FROM addresses"), "50000");

  // A note holding a real extended private key, written into a backup behind the export's back: refused.
  here->exec(std::string("UPDATE wallets SET notes = 'my key ") + kRealXprv + "'");
  here->choose(backup_file);
  EXPECT_NE(here->error_of("export_encrypted_backup").find("wallets.notes"), std::string::npos);
  here->close();
  auto db = read_all(tmp / "here" / "pelto.db");
  auto params = *parse_kdf_params([&] {
    auto c = db::Connection::open((tmp / "here" / "pelto.db").string());
    auto s = (*c)->prepare("SELECT value FROM db_meta WHERE key = 'kdf_params'");
    (void)s->step();
    return s->column_text(0);
  }());
  auto key = *derive_vault_key(std::span(reinterpret_cast<const uint8_t*>(kPassphrase), std::strlen(kPassphrase)), params);
  KdfParams header_params = params;
  auto f = seal_backup_file(key, new_backup_header(header_params), std::span(reinterpret_cast<const uint8_t*>(db.data()), db.size()));
  write_all(tmp / "forged.peltobak", std::string(f->begin(), f->end()));
  EXPECT_EQ(restore(*there, tmp / "forged.peltobak", kPassphrase).error(),
            "the backup contains extended private key material and was refused");
  EXPECT_EQ(there->text("SELECT COUNT(*) FROM addresses"), "50000");
}

TEST_F(BackupCommands, OlderFormNeedsTheVaultItCameFrom) {
  here->init_vault();
  here->add_wallet("w1", "Savings");
  auto key = *(*here->state().vault_from_state())->copy_key();
  here->close();
  std::string db = read_all(tmp / "here" / "pelto.db");
  here->open();
  auto sealed = encrypt_blob(key, db);
  std::string older = "PELTOBK1" + std::string(sealed->nonce.begin(), sealed->nonce.end()) +
                      std::string(sealed->ciphertext.begin(), sealed->ciphertext.end());
  write_all(tmp / "older.peltobak", older);
  write_all(tmp / "older19.peltobak", older.substr(0, 19));
  write_all(tmp / "older20.peltobak", older.substr(0, 20));

  auto there = another();
  EXPECT_EQ(restore(*there, tmp / "older.peltobak", kPassphrase).error(),
            "this backup uses an older format; unlock the vault it came from, then restore it from Settings");
  there->init_vault("another passphrase");
  EXPECT_EQ(restore(*there, tmp / "older.peltobak", kPassphrase).error(),
            "decryption failed: this older backup belongs to a different vault passphrase, or the file is damaged");

  // With the vault unlocked under the key it was sealed with: restored, the key unchanged.
  here->ok("vault_unlock", Json{{"passphrase", kPassphrase}, {"remember", false}});
  EXPECT_EQ(restore(*here, tmp / "older19.peltobak", kPassphrase).error(), "not a valid Pelto export file");
  EXPECT_EQ(restore(*here, tmp / "older20.peltobak", kPassphrase).error(),
            "decryption failed: this older backup belongs to a different vault passphrase, or the file is damaged");
  here->add_wallet("w2", "Later");
  EXPECT_EQ(restore(*here, tmp / "older.peltobak", kPassphrase)->dump(), R"({"wallets":1})");
  EXPECT_TRUE(here->unlocked());
}

TEST_F(BackupCommands, OnlyTheSchemaPeltoMakesIsRestored) {
  here->init_vault();
  here->add_wallet("w1", "Savings");
  const std::string exported = export_and_learn_key();
  here->add_wallet("w2", "Later");
  const std::string kdf_params = here->text("SELECT value FROM db_meta WHERE key = 'kdf_params'");

  const std::string not_ours = "the backup doesn't contain a valid Pelto database";
  struct Case {
    const char* name;
    std::string sql;
  } cases[] = {
      {"trigger", "CREATE TRIGGER repoint AFTER INSERT ON wallets BEGIN UPDATE wallets SET descriptor = "
                  "'wpkh(theirs)' WHERE id = NEW.id; END"},
      {"view", "CREATE VIEW every_wallet AS SELECT id FROM wallets"},
      {"extra table", "CREATE TABLE extra (x TEXT)"},
      {"column default", "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = replace(sql, "
                         "'DEFAULT ''medium''', 'DEFAULT ''high''') WHERE name = 'wallets'"},
      {"extra index", "CREATE INDEX idx_wallets_name ON wallets(name)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refusal(restore(*here, sealed(changed(exported, c.sql)), kPassphrase)), not_ours) << c.name;
    EXPECT_EQ(here->text("SELECT COUNT(*) FROM wallets"), "2") << c.name;
  }
  // The older form goes through the same check.
  EXPECT_EQ(refusal(restore(*here, older_form(changed(exported, "CREATE TRIGGER wipe AFTER INSERT ON backup_log "
                                                                "BEGIN DELETE FROM wallets; END")),
                            kPassphrase)),
            not_ours);
  EXPECT_EQ(here->text("SELECT COUNT(*) FROM wallets"), "2");
  EXPECT_EQ(here->text("SELECT COUNT(*) FROM sqlite_master WHERE type IN ('trigger', 'view')"), "0");
  EXPECT_FALSE(fs::exists(here->dir() / "pelto.db.pre-restore-bak"));

  // A genuine database of every schema version restores, and is brought to the current one.
  for (int version = 1; version <= db::kSchemaVersion; ++version) {
    // Each with a coin of 21 million BTC at the last output index, and a spent one beside it.
    const std::string made = changed(
        made_at(version), "INSERT INTO wallets (id, name, custody_type, source_type) VALUES ('old', 'Old', "
                          "'cold_storage', 'descriptor'); INSERT INTO utxos (id, wallet_id, txid, vout, amount_sats, "
                          "spent) VALUES ('kept', 'old', '" + std::string(64, 'a') + "', 4294967295, "
                          "2100000000000000, 0), ('gone', 'old', '" + std::string(64, 'b') + "', 0, 2100000000000000, 1)");
    auto out = restore(*here, sealed(made), kPassphrase);
    ASSERT_TRUE(out.ok()) << version << ": " << out.error();
    EXPECT_EQ(*out, Json({{"wallets", 1}})) << version;
    EXPECT_EQ(here->text("PRAGMA user_version"), "9") << version;
  }

  // Text stored as UTF-16 hides an extended private key from the byte screen; Pelto only writes UTF-8.
  {
    fs::path made = tmp / "utf16.db";
    {
      auto conn = db::Connection::open(made.string());
      ASSERT_TRUE((*conn)->exec("PRAGMA encoding = 'UTF-16le'").ok());
      ASSERT_TRUE(db::migrate(**conn).ok());
      auto meta = (*conn)->prepare("INSERT INTO db_meta (key, value) VALUES ('kdf_params', ?1)");
      ASSERT_TRUE(meta.ok() && meta->bind(1, kdf_params).run().ok());
      ASSERT_TRUE((*conn)->exec("INSERT INTO wallets (id, name, custody_type, source_type, notes) VALUES ('k', 'K', "
                                "'cold_storage', 'manual', 'xprv9s21ZrQH143K3QTDL4LXw2F7HEK3wJUD2nW2nRk4')").ok());
    }
    EXPECT_EQ(refusal(restore(*here, sealed(read_all(made)), kPassphrase)), not_ours);
    EXPECT_EQ(here->text("SELECT COUNT(*) FROM wallets WHERE notes LIKE 'xprv%'"), "0");
  }
}

TEST_F(BackupCommands, OnlyValuesPeltoCouldHaveStoredAreRestored) {
  here->init_vault();
  const auto [wallet, multisig] = fill_what_the_pages_read(*here);
  const std::string exported = export_and_learn_key();
  here->add_wallet("w2", "Later");
  const std::string not_ours = "the backup doesn't contain a valid Pelto database";

  // One value of another kind than its column declares: the row reader would refuse it, or a sealed field
  // would not open.
  struct Case {
    const char* name;
    std::string sql;
  } cases[] = {
      {"a BLOB wallet name", "UPDATE wallets SET name = CAST(name AS BLOB) WHERE name = 'Savings'"},
      {"a BLOB descriptor", "UPDATE wallets SET descriptor = CAST(descriptor AS BLOB) WHERE name = 'Savings'"},
      {"a BLOB coin label", "UPDATE utxos SET label = CAST(label AS BLOB)"},
      {"a BLOB connection label", "UPDATE node_configs SET label = CAST(label AS BLOB) WHERE kind = 'electrum'"},
      {"a BLOB receive label", "UPDATE receive_addresses SET label = CAST(label AS BLOB) WHERE amount_sats IS NULL"},
      {"a BLOB cosigner key", "UPDATE multisig_cosigners SET xpub = CAST(xpub AS BLOB) WHERE label = 'Coldcard'"},
      {"a BLOB contact name", "UPDATE recovery_contacts SET name = CAST(name AS BLOB)"},
      {"a real amount", "UPDATE utxos SET amount_sats = 100000.5"},
      {"a text gap limit", "UPDATE wallets SET gap_limit = 'twenty' WHERE name = 'Savings'"},
      {"a text cost basis", "UPDATE utxos SET acquisition_cost_fiat = 'cheap'"},
      {"sealed instructions as text", "UPDATE inheritance_configs SET instructions_encrypted = 'sealed' "
                                      "WHERE instructions_encrypted IS NOT NULL"},
      {"a number for a nonce", "UPDATE node_configs SET rpc_password_nonce = 12 WHERE rpc_password_nonce IS NOT NULL"},
      {"no connection id", "UPDATE node_configs SET id = NULL WHERE kind = 'electrum'"},
      // Of the right kind, but what no sync or command stores: the reads would fail or mislead.
      {"a coin above 21 million BTC", "UPDATE utxos SET amount_sats = 2100000000000001 WHERE id = 'small1'"},
      {"a coin at the 64-bit limit", "UPDATE utxos SET amount_sats = 9223372036854775807 WHERE id = 'small1'"},
      {"a coin below zero", "UPDATE utxos SET amount_sats = -1 WHERE id = 'small1'"},
      {"a payment of more than 21 million BTC", "UPDATE transactions SET amount_sats = -2100000000000001"},
      {"a fee below zero", "UPDATE transactions SET fee_sats = -1"},
      {"a snapshot above 21 million BTC", "INSERT INTO wallet_snapshots (wallet_id, balance_sats, as_of) VALUES ('" +
                                              multisig + "', 2100000000000001, '2026-01-01T00:00:00.000Z')"},
      {"a receive index at the 64-bit limit",
       "UPDATE receive_addresses SET address_index = 9223372036854775807 WHERE label = 'Invoice 7'"},
      {"a hardened address index", "UPDATE addresses SET address_index = 2147483648"},
      {"an address index below zero", "UPDATE addresses SET address_index = -1"},
      {"a connection label not in UTF-8", "UPDATE node_configs SET label = CAST(X'C328FFFE' AS TEXT) WHERE kind = 'electrum'"},
      {"a surrogate in a wallet's notes", "UPDATE wallets SET notes = CAST(X'EDA080' AS TEXT) WHERE name = 'Savings'"},
      {"a coin naming an address row that isn't there", "UPDATE utxos SET address_id = 'gone' WHERE id = 'coin'"},
      // The plan's transaction would spend the output at the index modulo 2^32.
      {"an output index past 32 bits", "UPDATE utxos SET vout = 4294967297 WHERE id = 'small1'"},
      {"two coins of 20 million BTC in one wallet",
       "UPDATE utxos SET amount_sats = 2000000000000000 WHERE id IN ('small1', 'small2')"},
      {"a cosigner of no multisig", "UPDATE multisig_cosigners SET multisig_id = 'gone' WHERE label = 'Trezor'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refusal(restore(*here, sealed(changed(exported, c.sql)), kPassphrase)), not_ours) << c.name;
    EXPECT_EQ(here->text("SELECT COUNT(*) FROM wallets"), "3") << c.name;
  }
  // Judged on what the readers see: a file of the first version, brought to the current one, and a file of
  // the older form.
  EXPECT_EQ(refusal(restore(*here, sealed(changed(made_at(1), "INSERT INTO wallets (id, name, custody_type, "
                                                              "source_type) VALUES ('old', x'4f6c64', 'cold_storage', "
                                                              "'manual')")),
                            kPassphrase)),
            not_ours);
  EXPECT_EQ(refusal(restore(*here, older_form(changed(exported, "UPDATE utxos SET label = CAST(label AS BLOB)")),
                            kPassphrase)),
            not_ours);
  EXPECT_EQ(here->text("SELECT COUNT(*) FROM wallets"), "3");
  EXPECT_EQ(here->text("SELECT typeof(label) FROM utxos"), "text");
  EXPECT_FALSE(fs::exists(here->dir() / "pelto.db.pre-restore-bak"));

  // The backup as exported restores on another computer, and every read the pages make answers there.
  auto there = another();
  ASSERT_EQ(refusal(restore(*there, backup_file, kPassphrase)), R"(restored {"wallets":2})");
  EXPECT_EQ(failed_page_reads(*there, wallet, multisig), std::vector<std::string>());
}

TEST_F(BackupCommands, RestoredValuesAtTheirLimitsLeaveEveryReadAnswering) {
  here->init_vault();
  const auto [wallet, multisig] = fill_what_the_pages_read(*here);
  const std::string exported = export_and_learn_key();
  auto there = another();
  // The large coins sit on the receive row's address.
  const std::string on_invoice = "UPDATE receive_addresses SET address = (SELECT address FROM addresses "
                                 "WHERE id = 'a0') WHERE label = 'Invoice 7'; ";
  const std::string many = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4393) ";
  // Spent, so the wallet's balance stays what its unspent coins hold.
  const std::string many_spent_coins =
      "INSERT INTO utxos (id, wallet_id, address_id, txid, vout, amount_sats, confirmations, block_height, spent) " +
      many + "SELECT 'big' || i, '" + wallet + "', 'a0', '" + std::string(64, 'f') +
      "', i, 2100000000000000, 6, 800000, 1 FROM n";
  const std::string many_full_wallets =
      "INSERT INTO wallets (id, name, custody_type, source_type) " + many +
      "SELECT 'full' || i, 'Full ' || i, 'other', 'descriptor' FROM n; INSERT INTO utxos (id, wallet_id, txid, vout, "
      "amount_sats) " + many + "SELECT 'big' || i, 'full' || i, '" + std::string(64, 'f') + "', 0, 2100000000000000 FROM n";
  const std::string too_large = "wallet balances are too large to add up";
  struct Case {
    const char* name;
    std::string sql;
    int64_t wallets;
    std::vector<std::string> failed;
    int64_t invoice_received;
  } cases[] = {
      // The consolidation plan no longer finds two small coins.
      {"a wallet of 21 million BTC, nearly all of it in one coin",
       "UPDATE utxos SET amount_sats = 2099999999894000 WHERE id = 'small1'", 2,
       {"plan_consolidation: fewer than 2 consolidation-eligible UTXOs (dust/small, unfrozen) found in this wallet"},
       2'100'000'000'000'000},
      // The received figure is capped.
      {"4,393 spent coins of 21 million BTC, more than 64 bits can total", many_spent_coins, 2, {}, INT64_MAX},
      // The totals that cannot be formed say so.
      {"4,393 wallets of 21 million BTC each", many_full_wallets, 4395,
       {"portfolio_summary: " + too_large,
        "utxo_distribution: the coins add up to more than any total can hold; sync their wallets again to repair them"},
       110'000},
      {"the last derivation indexes and the largest payment",
       "UPDATE receive_addresses SET address_index = 2147483647 WHERE label = 'Invoice 7'; INSERT INTO addresses (id, "
       "wallet_id, address, keychain, address_index, is_used) VALUES ('last', '" + wallet + "', '" + kChanceAddress +
       "', 'external', 2147483647, 1); UPDATE transactions SET amount_sats = -2100000000000000",
       2, {}, 110'000},
      // Stored as typed: only the portfolio's total cannot be formed.
      {"a manual balance at the 64-bit limit",
       "INSERT INTO wallets (id, name, custody_type, source_type, manual_balance_sats) VALUES ('typed', 'Typed', "
       "'other', 'manual', 9223372036854775807)",
       3, {"portfolio_summary: " + too_large}, 110'000},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(refusal(restore(*there, sealed(changed(exported, on_invoice + c.sql)), kPassphrase)),
              "restored " + Json({{"wallets", c.wallets}}).dump())
        << c.name;
    EXPECT_EQ(failed_page_reads(*there, wallet, multisig), c.failed) << c.name;
    const Json receive = there->ok("receive_overview", {{"walletId", wallet}});
    const auto invoice = std::find_if(receive["addresses"].begin(), receive["addresses"].end(),
                                      [](const Json& a) { return a["label"] == "Invoice 7"; });
    ASSERT_NE(invoice, receive["addresses"].end()) << c.name;
    EXPECT_EQ((*invoice)["received_sats"], c.invoice_received) << c.name;
  }
}

TEST_F(BackupCommands, AFileIsJudgedByItsSchemaBeforeAnyOfItsOwnSqlRuns) {
  here->init_vault();
  here->add_wallet("w1", "Savings");
  export_and_learn_key();
  here->add_wallet("w2", "Later");
  // Each file, if its own SQL ran, would keep the restore (and every command waiting behind it) busy for
  // minutes: judged by its schema alone it is refused at once.
  const std::string many_preferences = "INSERT INTO preferences (key, value) WITH RECURSIVE n(i) AS (SELECT 1 UNION "
                                       "ALL SELECT i + 1 FROM n WHERE i < 3000) SELECT 'p' || i, 'v' FROM n;";
  struct Case {
    const char* name;
    int version;
    std::string sql;
  } cases[] = {
      {"a trigger that a later step fires", 6,
       many_preferences + "INSERT INTO node_configs (id, kind, label, host, port, use_tls) VALUES ('core', "
                          "'bitcoin_core_rpc', 'Core', '127.0.0.1', 8332, 1); CREATE TRIGGER joined AFTER UPDATE ON "
                          "node_configs BEGIN INSERT INTO preferences (key, value) SELECT 'joined', COUNT(*) FROM "
                          "preferences a, preferences b, preferences c; END"},
      {"a check that the integrity check evaluates on every row", db::kSchemaVersion,
       many_preferences + "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = replace(sql, 'value TEXT NOT "
                          "NULL', 'value TEXT NOT NULL CHECK (length(replace(hex(zeroblob(4000000 + length(value))), "
                          "''0'', ''ab'')) > 0)') WHERE name = 'preferences'"},
  };
  for (const auto& c : cases) {
    const fs::path file = sealed(changed(made_at(c.version), c.sql));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(refusal(restore(*here, file, kPassphrase)), "the backup doesn't contain a valid Pelto database") << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30)) << c.name;
    EXPECT_EQ(here->text("SELECT COUNT(*) FROM wallets"), "2") << c.name;
    EXPECT_EQ(here->text("SELECT COUNT(*) FROM preferences"), "0") << c.name;
  }
  EXPECT_EQ(working_copies_in(here->dir()), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(here->dir() / "pelto.db.pre-restore-bak"));
}

TEST_F(BackupCommands, AFileWhoseSchemaIsFarTooLargeIsRefusedBeforeSqliteReadsIt) {
  here->init_vault();
  here->add_wallet("w1", "Savings");
  const std::string exported = export_and_learn_key();
  here->add_wallet("w2", "Later");
  // Forty views of 60 KB: read by SQLite, the schema alone would be read from disk once more than the
  // backup itself, and parsing thousands of such views takes a minute and gigabytes.
  const fs::path file = sealed(changed(
      exported, "PRAGMA writable_schema = ON; INSERT INTO sqlite_master WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                "SELECT i + 1 FROM n WHERE i < 40) SELECT 'view', 'v' || i, 'v' || i, 0, 'CREATE VIEW v' || i || ' AS "
                "SELECT CASE ' || replace(hex(zeroblob(4200)), '00', 'WHEN 1 THEN 1 ') || 'END' FROM n"));
  const std::string whole = read_all(file);
  std::string flipped = whole;
  flipped[flipped.size() - 100] ^= 1;
  const std::string damaged = "wrong passphrase, or the backup file is damaged";
  struct Case {
    const char* name;
    std::string bytes;
    std::string passphrase;
    std::string refusal;
  } cases[] = {
      {"as sealed", whole, kPassphrase, "the backup doesn't contain a valid Pelto database"},
      // Its schema is measured before its tag is checked: the tag still tells what is wrong.
      {"a byte of it damaged", flipped, kPassphrase, damaged},
      {"another passphrase", whole, "another passphrase", damaged},
  };
  for (const auto& c : cases) {
    write_all(file, c.bytes);
    const uint64_t before = bytes_read_by_this_process();
    EXPECT_EQ(refusal(restore(*here, file, c.passphrase)), c.refusal) << c.name;
    EXPECT_LT(bytes_read_by_this_process() - before, c.bytes.size() * 3 / 2) << c.name;
    EXPECT_EQ(here->text("SELECT COUNT(*) FROM wallets"), "2") << c.name;
  }
  EXPECT_EQ(working_copies_in(here->dir()), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(here->dir() / "pelto.db.pre-restore-bak"));
}

TEST_F(BackupCommands, AChosenPathIsNamedOnlyWhenNoPartOfItIsASecret) {
  here->init_vault();
  auto answer = [&](std::string_view command, std::string_view args) {
    return testing::host_answer(here->state(), command, args);
  };
  // Every file lies in a folder that does not exist, so that each command fails on it.
  const std::string not_shown = bitcoin::kNotShownInput;
  const std::string clean_folder = "an ordinary folder whose name is longer than the sixty-four characters of an echo";
  const std::string folder_per_word = std::regex_replace(testing::keys::kSeed, std::regex(" "), "/");
  const std::string camel_seed = "PizzaEscapeSkateTunnelValleyOrbitHumbleCreditSpiritLadderMarbleWindow";
  const std::string glued_seed = "pizzaescapeskatetunnelvalleyorbithumblecreditspiritladdermarblewindow";
  // Thirteen of their words happen to be seed words, never twelve in a row.
  const std::string ordinary_home =
      "home/family/Documents/Bitcoin/old wallet backup/copy of the real file from the office safe/second drive/march/"
      "pelto-vault-backup.peltobak";
  const std::string ordinary_lawyer =
      "home/family/music/estate lawyer/annual review/office copy of the holiday budget and travel plan for winter "
      "final.peltobak";
  using testing::keys::kWif;
  using testing::keys::kXprv;
  struct Case {
    const char* name;
    std::string secret;
    fs::path file;
    std::string named;  // how the answers name the file
  } cases[] = {
      {"a WIF key as the file name", testing::keys::kWif, tmp / "missing" / (testing::keys::kWif + ".peltobak"), not_shown},
      {"an xprv as a folder", testing::keys::kXprv, tmp / testing::keys::kXprv / "backup.peltobak", not_shown},
      {"a seed phrase as a folder", testing::keys::kSeed, tmp / testing::keys::kSeed / "backup.peltobak", not_shown},
      {"a seed phrase as the file name", testing::keys::kSeed, tmp / "missing" / (testing::keys::kSeed + ".peltobak"),
       not_shown},
      {"a seed phrase as one folder per word", folder_per_word, tmp / folder_per_word / "backup.peltobak", not_shown},
      {"a WIF key glued to letters before it", kWif, tmp / "missing" / ("key" + kWif + ".peltobak"), not_shown},
      {"a WIF key glued to letters after it", kWif, tmp / "missing" / (kWif + "backup.peltobak"), not_shown},
      {"an xprv split over two folders", kXprv.substr(12), tmp / kXprv.substr(0, 12) / (kXprv.substr(12) + ".pdf"),
       not_shown},
      {"twelve seed words in CamelCase", camel_seed, tmp / "missing" / (camel_seed + ".md"), not_shown},
      {"twelve seed words with no separator", glued_seed, tmp / "missing" / (glued_seed + ".md"), not_shown},
      {"a WIF key whose first character is an escape", kWif.substr(1), tmp / "missing" / ("%35" + kWif.substr(1)),
       not_shown},
      {"an ordinary long path", "", tmp / clean_folder / "backup.peltobak",
       (tmp / clean_folder / "backup.peltobak").string()},
      {"an ordinary path with thirteen seed words among others", "", tmp / ordinary_home,
       (tmp / ordinary_home).string()},
      {"another such path", "", tmp / ordinary_lawyer, (tmp / ordinary_lawyer).string()},
  };
  // The picked backup is what the restore reads; every other command asks for its own file.
  const std::string restore_args = pass(kPassphrase).dump();
  const struct {
    const char* name;
    std::string args;
    const char* failure;
  } commands[] = {
      {"restore_encrypted_backup", restore_args, "could not open "},
      {"import_inheritance_packet", "{}", "could not open "},
      {"export_encrypted_backup", "{}", "could not write "},
      {"export_inheritance_packet", R"({"format":"json","includeNotes":false,"includeArchived":false})", "could not write "},
  };
  for (const auto& c : cases) {
    here->choose(c.file);
    std::vector<std::string> answers = {answer("pick_backup_to_restore", "{}")};
    EXPECT_EQ(answers.back(), "ok: " + Json(c.named).dump()) << c.name;
    for (const auto& command : commands) {
      if (command.name != std::string_view("restore_encrypted_backup")) here->choose(c.file);
      answers.push_back(answer(command.name, command.args));
      EXPECT_EQ(answers.back(), command.failure + c.named + ": No such file or directory") << c.name;
    }
    for (const auto& a : answers) {
      if (!c.secret.empty()) {
        EXPECT_EQ(a.find(c.secret.substr(0, 24)), std::string::npos) << c.name << ": " << a;
      }
    }
  }
}

TEST_F(BackupCommands, ABusyDatabaseIsLeftAlone) {
  here->init_vault();
  export_here();
  auto there = another();
  there->add_wallet("t1", "Theirs");
  there->choose(tmp / "letter.md");
  write_all(tmp / "letter.md", "# a letter");
  there->ok("pick_backup_to_restore");
  {
    // A running job holds a pooled connection: the file is classified only after the wait, so even a
    // letter gets the busy text.
    auto held = there->state().connection_from_state();
    ASSERT_TRUE(held.ok());
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(there->error_of("restore_encrypted_backup", pass(kPassphrase)), kBusyText);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
    EXPECT_EQ(there->error_of("erase_all_data", Json{{"confirm", "ERASE"}}), kBusyText);
  }
  EXPECT_EQ(there->text("SELECT name FROM wallets"), "Theirs");

  // Another process holding the database open (it keeps a lock on the -shm file).
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 1);
    std::string script = "import sqlite3,time\nc=sqlite3.connect('" + (tmp / "there" / "pelto.db").string() +
                         "')\nc.execute('SELECT COUNT(*) FROM wallets').fetchall()\nprint('ready',flush=True)\n"
                         "time.sleep(30)\n";
    execlp("python3", "python3", "-c", script.c_str(), nullptr);
    _exit(127);
  }
  close(out[1]);
  char ready[8] = {};
  ASSERT_GT(read(out[0], ready, 5), 0);
  close(out[0]);
  EXPECT_EQ(there->error_of("restore_encrypted_backup", pass(kPassphrase)), kBusyText);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(restore(*there, backup_file, kPassphrase)->dump(), R"({"wallets":0})");
}

// Exports and local copies started together, on a database large enough that their copies overlap and whose
// chance address sends every export through the key screen's compacted copy too: each export answers its own
// file, and that file restores; each local copy is a whole database; no working copy stays behind.
TEST_F(BackupCommands, ExportsAndLocalCopiesAtOnceEachMakeAWholeBackup) {
  here->init_vault();
  here->add_wallet("w1", "Savings");
  here->exec("INSERT INTO addresses (id, wallet_id, address, label) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
             "SELECT i + 1 FROM n WHERE i < 30000) SELECT 'a' || i, 'w1', 'bc1q' || hex(randomblob(16)), "
             "hex(randomblob(40)) FROM n UNION ALL SELECT 'chance', 'w1', '" + std::string(kChanceAddress) + "', NULL");
  constexpr int kExports = 6;
  constexpr int kCopies = 3;
  std::set<std::string> chosen;
  for (int i = 0; i < kExports; ++i) {
    const fs::path file = tmp / ("at-once-" + std::to_string(i) + ".peltobak");
    here->choose(file);
    chosen.insert(file.string());
  }
  std::vector<std::optional<Outcome>> exports(kExports), copies(kCopies);
  std::latch start(kExports + kCopies);
  std::vector<std::thread> threads;
  for (auto& out : exports) threads.emplace_back([&] {
    start.arrive_and_wait();
    out = here->call("export_encrypted_backup");
  });
  for (auto& out : copies) threads.emplace_back([&] {
    start.arrive_and_wait();
    out = here->call("run_local_backup");
  });
  for (auto& thread : threads) thread.join();

  std::set<std::string> answered;
  for (const auto& out : exports) {
    ASSERT_TRUE(out->ok()) << out->error();
    answered.insert(out->value().get<std::string>());
  }
  EXPECT_EQ(answered, chosen);
  for (const auto& out : copies) {
    ASSERT_TRUE(out->ok()) << out->error();
    auto conn = db::Connection::open(out->value().get<std::string>());
    ASSERT_TRUE(conn.ok()) << conn.error();
    auto stmt = (*conn)->prepare("SELECT COUNT(*) FROM addresses");
    ASSERT_TRUE(stmt.ok() && *stmt->step()) << out->value();
    EXPECT_EQ(stmt->column_text(0), "30001") << out->value();
  }
  EXPECT_EQ(working_copies_in(here->dir()), std::vector<std::string>{});
  auto there = another();
  for (const std::string& file : chosen) {
    EXPECT_EQ(refusal(restore(*there, file, kPassphrase)), R"(restored {"wallets":1})") << file;
    EXPECT_EQ(there->text("SELECT COUNT(*) FROM addresses"), "30001") << file;
  }
}

// Holds an erase inside its closed window (its first step there) until every call of a storm is let go.
std::latch* g_erase_in_window = nullptr;
std::latch* g_storm_go = nullptr;
void hold_the_erase_for_the_storm(std::string_view step) {
  if (step != "copies-deleted" || !g_storm_go) return;
  g_erase_in_window->count_down();
  g_storm_go->arrive_and_wait();
}

// Exports, inheritance packets, local copies and syncs let go while an erase has the database out of the
// state, alone and with a restore of an earlier export queued behind it: each waits for the database put
// back and answers in words of its own; an export answers a file that restores whole, or fails naming it.
TEST_F(BackupCommands, CallsThatMeetAnEraseWaitForTheDatabase) {
  constexpr int kExports = 8, kPackets = 5, kCopies = 3, kSyncs = 2;
  for (const bool with_restore : {false, true}) {
    SCOPED_TRACE(with_restore ? "an erase and a restore" : "an erase");
    const fs::path dir = tmp / (with_restore ? "with-restore" : "erase-alone");
    Instance on(dir / "data");
    on.init_vault();
    on.add_wallet("w1", "Savings");
    on.choose(dir / "earlier.peltobak");
    on.ok("export_encrypted_backup");
    if (with_restore) {
      on.choose(dir / "earlier.peltobak");
      on.ok("pick_backup_to_restore");
    }
    std::set<std::string> chosen;
    for (int i = 0; i < kExports + kPackets; ++i) {
      on.choose(dir / ("storm-" + std::to_string(i)));
      chosen.insert((dir / ("storm-" + std::to_string(i))).string());
    }

    std::latch in_window(1), go(kExports + kPackets + kCopies + kSyncs + 1);
    g_erase_in_window = &in_window;
    g_storm_go = &go;
    backup::set_step_hook(hold_the_erase_for_the_storm);
    std::vector<std::pair<std::string, std::optional<Outcome>>> calls;
    for (int i = 0; i < kExports; ++i) calls.push_back({"export_encrypted_backup", {}});
    for (int i = 0; i < kPackets; ++i) calls.push_back({"export_inheritance_packet", {}});
    for (int i = 0; i < kCopies; ++i) calls.push_back({"run_local_backup", {}});
    for (int i = 0; i < kSyncs; ++i) calls.push_back({"sync_wallet", {}});
    const Json packet = {{"format", "json"}, {"includeNotes", true}, {"includeArchived", false}};
    std::optional<Outcome> erased, restored;
    std::thread erase([&] { erased = on.call("erase_all_data", Json{{"confirm", "ERASE"}}); });
    in_window.wait();
    // Queued behind the erase: restores and erases take their turns.
    std::thread restoring;
    if (with_restore)
      restoring = std::thread([&] { restored = on.call("restore_encrypted_backup", pass(kPassphrase)); });
    std::vector<std::thread> storm;
    for (auto& [name, out] : calls) storm.emplace_back([&, name = name] {
      go.arrive_and_wait();
      const Json args = name == "export_inheritance_packet" ? packet
                        : name == "sync_wallet"             ? Json{{"id", "w1"}}
                                                            : Json::object();
      out = on.call(name, args);
    });
    for (auto& thread : storm) thread.join();
    erase.join();
    if (restoring.joinable()) restoring.join();
    backup::set_step_hook(nullptr);
    g_storm_go = nullptr;

    ASSERT_TRUE(erased->ok()) << erased->error();
    if (restored) EXPECT_EQ(refusal(*restored), R"(restored {"wallets":1})");
    std::vector<std::string> exported;
    for (const auto& [name, out] : calls) {
      const std::string answer = out->ok() ? out->value().dump() : out->error();
      EXPECT_EQ(answer.find("not initialized"), std::string::npos) << name << ": " << answer;
      EXPECT_EQ(answer.find(kNoDatabaseText), std::string::npos) << name << ": " << answer;
      if (name != "export_encrypted_backup") continue;
      if (out->ok()) {
        exported.push_back(out->value().get<std::string>());
        continue;
      }
      const bool names_its_file = std::any_of(chosen.begin(), chosen.end(), [&](const std::string& file) {
        return answer.starts_with("could not make the backup " + file + ": ");
      });
      EXPECT_TRUE(names_its_file || answer == "vault is locked" || answer == kBusyText) << answer;
    }
    auto there = another();
    for (const std::string& file : exported) {
      EXPECT_EQ(refusal(restore(*there, file, kPassphrase)), R"(restored {"wallets":1})") << file;
    }
  }
}

// The state whose database the step hook below closes, as the process's end does, while an export's file
// is being renamed into place.
AppState* g_closing = nullptr;
void close_the_database_under_the_rename(std::string_view step) {
  if (step != "rename under way saved.peltobak" || !g_closing) return;
  if (auto pool = g_closing->take_pool_at_exit()) (void)pool->close_for_exit(std::chrono::seconds(3));
}

// An export whose database closes as its file lands says that the file was saved, and the file restores.
TEST_F(BackupCommands, AnExportWhoseDatabaseClosesAsItsFileLandsSaysTheFileWasSaved) {
  here->init_vault();
  here->add_wallet("w1", "Savings");
  g_closing = &here->state();
  working_file_registry().set_step_hook(close_the_database_under_the_rename);
  here->choose(backup_file);
  auto out = here->call("export_encrypted_backup");
  working_file_registry().set_step_hook(nullptr);
  g_closing = nullptr;
  EXPECT_EQ(refusal(out), "the backup " + backup_file.string() +
                              " was saved, but Pelto could not add it to its list of backups: the database has "
                              "been closed");
  auto there = another();
  EXPECT_EQ(refusal(restore(*there, backup_file, kPassphrase)), R"(restored {"wallets":1})");
}

// Another vault's backup, and the instance to restore it into, once an export has copied its key.
Instance* g_restored_under_export = nullptr;
fs::path g_other_vaults_backup;
void restore_another_vault_under_the_export(std::string_view step) {
  if (step != "export-key-copied" || !g_restored_under_export) return;
  Instance& on = *std::exchange(g_restored_under_export, nullptr);
  on.choose(g_other_vaults_backup);
  EXPECT_TRUE(on.call("pick_backup_to_restore").ok());
  auto restored = on.call("restore_encrypted_backup", pass(kPassphrase));
  EXPECT_TRUE(restored.ok()) << restored.error();
}

// A restore of another vault's backup that lands after an export copied this vault's key: the export seals
// nothing under the other vault's parameters with the old key (a file no passphrase would open), and says so.
TEST_F(BackupCommands, AnExportWhoseVaultIsReplacedByARestoreWritesNothing) {
  auto there = another();
  there->init_vault();
  there->add_wallet("w2", "Elsewhere");
  g_other_vaults_backup = tmp / "other-vault.peltobak";
  there->choose(g_other_vaults_backup);
  there->ok("export_encrypted_backup");

  here->init_vault();
  here->add_wallet("w1", "Savings");
  g_restored_under_export = here.get();
  backup::set_step_hook(restore_another_vault_under_the_export);
  here->choose(backup_file);
  auto out = here->call("export_encrypted_backup");
  backup::set_step_hook(nullptr);
  EXPECT_EQ(g_restored_under_export, nullptr) << "the export never reached its key copy";
  EXPECT_EQ(refusal(out), "could not make the backup " + backup_file.string() +
                              ": the vault was erased, or replaced by a restore, while the backup was being made; "
                              "nothing was written");
  EXPECT_FALSE(fs::exists(backup_file));
  EXPECT_EQ(here->text("SELECT name FROM wallets"), "Elsewhere");
}

// A closed-database window whose database cannot be opened again afterwards leaves every later command
// answering that at once, instead of waiting for a database that will never be put back.
TEST_F(BackupCommands, ADatabaseThatCannotBeOpenedAgainIsSaidAtOnce) {
  here->init_vault();
  here->add_wallet("w1", "Savings");
  const fs::path live = here->dir() / kDatabaseFileName;
  // The file is put back as a newer Pelto would leave it, which this one refuses to open.
  auto closed = backup::with_database_closed(here->state(), here->dir(), [&]() -> Status {
    for (const char* companion : {"-wal", "-shm"}) fs::remove(live.string() + companion);
    fs::remove(live);
    auto conn = db::Connection::open(live.string());
    if (!conn.ok()) return fail(conn.error());
    return (*conn)->exec("PRAGMA user_version = 100000");
  });
  ASSERT_FALSE(closed.ok());
  const std::string said = "Pelto could not open its database again (";
  auto later = within_bound("a command after the failed reopen", [&] { return here->call("list_wallets"); });
  EXPECT_TRUE(!later.ok() && later.error().starts_with(said)) << refusal(later);
}

// The data folder whose working copies the step hook below takes away.
fs::path g_taken_from;
void take_working_copies_away(std::string_view step) {
  if (step == "export-copied") (void)backup::remove_working_copies(g_taken_from);
}

// A working copy taken away under an export, once the copy is made, is never sealed as the name then finds
// it: the export fails in words that name the chosen file, and nothing is written there or logged.
TEST_F(BackupCommands, AnExportWhoseCopyIsTakenAwayFailsNamingTheFile) {
  here->init_vault();
  here->add_wallet("w1", "Savings");
  g_taken_from = here->dir();
  backup::set_step_hook(take_working_copies_away);
  here->choose(backup_file);
  auto out = here->call("export_encrypted_backup");
  backup::set_step_hook(nullptr);
  EXPECT_EQ(refusal(out), "could not make the backup " + backup_file.string() + ": " + backup::kWorkingCopyLost);
  EXPECT_FALSE(fs::exists(backup_file));
  EXPECT_EQ(here->text("SELECT COUNT(*) FROM backup_log"), "0");
}

}  // namespace
}  // namespace pelto

namespace pelto {
namespace {

// Run by the backup_python stage (tests/cross/backup_reader.py): "export" sets up a vault with some rows in
// {dir}/here and exports it to {dir}/ours.peltobak; "restore" restores {dir}/theirs.peltobak, written by the
// independent reader, into the fresh folder {dir}/there.
TEST(BackupExchange, IndependentReader) {
  const char* dir = std::getenv("PELTO_BACKUP_EXCHANGE_DIR");
  const char* mode = std::getenv("PELTO_BACKUP_EXCHANGE_MODE");
  if (dir == nullptr || mode == nullptr) GTEST_SKIP() << "run by the backup_python stage";
  fs::path root = dir;
  if (std::string(mode) == "export") {
    Instance here(root / "here");
    here.init_vault();
    here.add_wallet("w1", "Savings", "kept in the safe");
    here.add_wallet("w2", "Spending ✓");
    here.exec("INSERT INTO addresses (id, wallet_id, address) VALUES ('a1', 'w1', 'bc1qexample'), ('a2', 'w2', '" +
              std::string(kChanceAddress) + "')");
    auto sealed = seal_with_vault(here.state(), "rpc secret");
    {
      auto conn = here.state().connection_from_state();
      auto stmt = (*conn)->prepare(
          "INSERT INTO node_configs (id, kind, label, host, port, rpc_password_nonce, rpc_password_encrypted) "
          "VALUES ('n1', 'bitcoin_core_rpc', 'Home', '127.0.0.1', 8332, ?1, ?2)");
      stmt->bind_blob(1, sealed->nonce.data(), sealed->nonce.size());
      stmt->bind_blob(2, sealed->ciphertext.data(), sealed->ciphertext.size());
      ASSERT_TRUE(stmt->run().ok());
    }
    here.choose(root / "ours.peltobak");
    here.ok("export_encrypted_backup");
  } else {
    Instance there(root / "there");
    there.choose(root / "theirs.peltobak");
    there.ok("pick_backup_to_restore");
    EXPECT_EQ(there.ok("restore_encrypted_backup", pass(kPassphrase)), Json({{"wallets", 2}}));
  }
}

}  // namespace
}  // namespace pelto

namespace pelto {
namespace {

class LocalCopies : public BackupCommands {};

TEST_F(LocalCopies, ACopyIsMadeLoggedAndTheFourteenNewestKept) {
  here->add_wallet("w1", "Savings");
  std::string path = here->ok("run_local_backup").get<std::string>();
  fs::path copy = path;
  fs::path folder = here->dir() / "backups";
  EXPECT_EQ(copy.parent_path(), folder);
  EXPECT_TRUE(std::regex_match(copy.filename().string(), std::regex(R"(pelto-\d{8}T\d{6}Z\.db)"))) << copy;
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(copy.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(here->text("SELECT kind || '|' || file_path || '|' || size_bytes FROM backup_log"),
            "automatic|" + path + "|" + std::to_string(fs::file_size(copy)));
  {
    auto conn = db::Connection::open(path);
    auto stmt = (*conn)->prepare("SELECT name FROM wallets");
    ASSERT_TRUE(stmt.ok() && *stmt->step());
    EXPECT_EQ(stmt->column_text(0), "Savings");  // committed rows are in, whatever the log holds
  }

  // 13 older copies plus this one: nothing deleted. Other names: "a.db" counts and sorts first, an upper-case
  // extension is left alone.
  for (int i = 0; i < 12; ++i) write_all(folder / ("pelto-2000010" + std::to_string(i % 10) + "T00000" + std::to_string(i / 10) + "Z.db"), "x");
  write_all(folder / "a.db", "x");
  write_all(folder / "other.DB", "x");
  auto count_db = [&] {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(folder)) n += e.path().extension() == ".db";
    return n;
  };
  ASSERT_EQ(count_db(), 14u);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  std::string fifteenth = here->ok("run_local_backup").get<std::string>();  // the first by name goes
  EXPECT_EQ(count_db(), 14u);
  EXPECT_FALSE(fs::exists(folder / "a.db"));
  EXPECT_TRUE(fs::exists(folder / "other.DB"));
  EXPECT_TRUE(fs::exists(copy));
  // Twice in one second: one file, two log rows.
  std::string again = here->ok("run_local_backup").get<std::string>();
  if (again == fifteenth) {
    EXPECT_EQ(here->text("SELECT COUNT(*) FROM backup_log WHERE file_path = '" + again + "'"), "2");
    EXPECT_EQ(count_db(), 14u);
  }
}

// A backups folder that takes no copy is named with the reason, and nothing is left in it: one of root's
// that an ordinary user may not write in (left so by a run under sudo), one on a read-only mount, and a
// file at its name. Each runs in a child of its own, as nobody or with a mount namespace of its own.
TEST(LocalCopyFolder, AFolderThatTakesNoCopyIsNamedWithTheReason) {
  TempDir tmp;
  ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
  const bool root = ::geteuid() == 0;
  const struct {
    const char* name;
    const char* why;
  } cases[] = {
      {"root's", "Pelto is not allowed to write there"},
      {"read-only", "it is read-only"},
      {"a file", "it is not a folder"},
  };
  std::string skipped;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path data = tmp / c.name;
    const fs::path backups = data / "backups";
    fs::create_directories(data);
    const std::string_view name = c.name;
    if (name == "a file") write_all(backups, "not a folder");
    else fs::create_directories(backups);
    if (name == "root's") {
      if (!root) continue;  // only root makes a folder of another user's
      ASSERT_EQ(::chown(data.c_str(), testing::kNobody, testing::kNobody), 0);
      ASSERT_EQ(::chmod(backups.c_str(), 0700), 0);
    }
    const std::string answer = testing::in_child([&]() -> std::string {
      if (name == "root's" && !testing::become_nobody()) return "still root";
      if (name == "read-only") {
        if (std::string refused = testing::own_mount_namespace(); !refused.empty()) return "skip: " + refused;
        if (::mount(backups.c_str(), backups.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, backups.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
          return std::string("skip: ") + std::strerror(errno);
      }
      Instance app(data);
      auto made = app.call("run_local_backup");
      std::string out = made.ok() ? "made " + made->dump() : made.error();
      // Straight to the copy as well, past the folder's check: the failure to make its working file is told,
      // not a delete of a file that was never there.
      if (fs::is_directory(backups)) {
        auto conn = app.state().connection_from_state();
        auto copied = backup::copy_database(**conn, backups / "pelto-20261216T125444Z.db");
        out += "\n" + (copied.ok() ? std::string("copied") : copied.error());
      }
      return out;
    });
    if (answer.starts_with("skip: ")) {
      skipped = "no read-only mount may be made here: " + answer.substr(6);
      continue;
    }
    std::string expected = "could not make the local copy in the backups folder " + backups.string() + ": " + c.why;
    if (name == "root's") expected += "\nPermission denied";
    if (name == "read-only") expected += "\nRead-only file system";
    EXPECT_EQ(answer, expected);
    if (name == "a file") EXPECT_EQ(read_all(backups), "not a folder");
    else EXPECT_TRUE(fs::is_empty(backups));
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

TEST_F(LocalCopies, TheLogListsTheHundredNewest) {
  EXPECT_EQ(here->ok("list_backups"), Json::array());
  here->exec("INSERT INTO backup_log (id, file_path, size_bytes, kind, created_at) WITH RECURSIVE n(i) AS (SELECT 100 "
             "UNION ALL SELECT i + 1 FROM n WHERE i < 249) SELECT 'id' || i, '/f' || i, i, CASE WHEN i % 10 = 0 THEN "
             "'export' ELSE 'automatic' END, '2026-01-01T00:00:00.' || i || 'Z' FROM n");
  Json list = here->ok("list_backups");
  ASSERT_EQ(list.size(), 100u);
  EXPECT_EQ(list[0].dump(),
            R"({"id":"id249","file_path":"/f249","size_bytes":249,"kind":"automatic","created_at":"2026-01-01T00:00:00.249Z"})");
  EXPECT_EQ(list[99]["id"], "id150");
  EXPECT_EQ(list[9]["kind"], "export");
}

// Rows logged by an earlier build, or brought in by a restored backup, were written before their paths were
// screened as they are now: the list screens each path as it answers.
TEST_F(LocalCopies, TheLogNamesNoSecretAnEarlierRowHolds) {
  using testing::keys::kWif;
  using testing::keys::kXprv;
  const std::string ordinary = "/home/me/backups/pelto-2026-12-15.peltobak";
  const std::string held[] = {
      "/home/me/key" + kWif + ".peltobak",
      "/home/me/" + kXprv.substr(0, 12) + "/" + kXprv.substr(12) + ".pdf",
      "/home/me/PizzaEscapeSkateTunnelValleyOrbitHumbleCreditSpiritLadderMarbleWindow.md",
  };
  here->exec("INSERT INTO backup_log (id, file_path, size_bytes, kind, created_at) VALUES ('a', '" + ordinary +
             "', 1, 'export', '2026-01-01T00:00:00.000Z')");
  for (size_t i = 0; i < std::size(held); ++i)
    here->exec("INSERT INTO backup_log (id, file_path, size_bytes, kind, created_at) VALUES ('k" + std::to_string(i) +
               "', '" + held[i] + "', 1, 'export', '2026-01-02T00:00:00.00" + std::to_string(i) + "Z')");
  const Json list = here->ok("list_backups");
  ASSERT_EQ(list.size(), 4u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(list[i]["file_path"], bitcoin::kNotShownInput) << list[i].dump();
  EXPECT_EQ(list[3]["file_path"], ordinary);
  for (const std::string& secret : {kWif, kXprv.substr(12), std::string("PizzaEscape")})
    EXPECT_EQ(list.dump().find(secret), std::string::npos) << secret;
}

// SQLite's column types let a text column hold a BLOB and an integer column text or a real, and a NULL id
// passes its primary key: a restored backup can bring such rows, and each is listed on its own terms, with
// plain stand-ins for what it does not hold as the log writes it.
TEST_F(LocalCopies, EachLogRowIsListedOnItsOwnTerms) {
  using testing::keys::kWif;
  here->init_vault();
  const std::string exported = export_and_learn_key();
  const auto hex = [](const std::string& bytes) {
    std::string out = "x'";
    for (unsigned char c : bytes) out += "0123456789abcdef"[c >> 4], out += "0123456789abcdef"[c & 15];
    return out + "'";
  };
  const std::string ordinary = "/home/me/pelto-2026-12-15.peltobak";
  struct Row {
    const char* name;
    std::string values;  // id, file_path, size_bytes, kind, created_at
    std::string listed;  // the entry's JSON
  } rows[] = {
      {"a path as a BLOB", "'p', " + hex(ordinary) + ", 10, 'export', '2026-01-09'",
       R"j({"id":"p","file_path":"(unreadable path)","size_bytes":10,"kind":"export","created_at":"2026-01-09"})j"},
      {"a key in a BLOB path", "'k', " + hex("/home/me/" + kWif + ".peltobak") + ", 10, 'export', '2026-01-08'",
       R"j({"id":"k","file_path":"(unreadable path)","size_bytes":10,"kind":"export","created_at":"2026-01-08"})j"},
      {"no id", "NULL, '/a', 10, 'automatic', '2026-01-07'",
       R"j({"id":"","file_path":"/a","size_bytes":10,"kind":"automatic","created_at":"2026-01-07"})j"},
      {"an id as a BLOB", "x'01', '/b', 10, 'automatic', '2026-01-06'",
       R"j({"id":"","file_path":"/b","size_bytes":10,"kind":"automatic","created_at":"2026-01-06"})j"},
      {"a real size", "'r', '/c', 1.5, 'automatic', '2026-01-05'",
       R"j({"id":"r","file_path":"/c","size_bytes":0,"kind":"automatic","created_at":"2026-01-05"})j"},
      {"a size as text", "'t', '/d', 'large', 'automatic', '2026-01-04'",
       R"j({"id":"t","file_path":"/d","size_bytes":0,"kind":"automatic","created_at":"2026-01-04"})j"},
      {"a size as a BLOB", "'s', '/e', x'ff', 'automatic', '2026-01-03'",
       R"j({"id":"s","file_path":"/e","size_bytes":0,"kind":"automatic","created_at":"2026-01-03"})j"},
      {"an ordinary row", "'o', '" + ordinary + "', 4096, 'export', '2026-01-02'",
       R"j({"id":"o","file_path":")j" + ordinary + R"j(","size_bytes":4096,"kind":"export","created_at":"2026-01-02"})j"},
  };
  std::string sql = "DELETE FROM backup_log;";
  for (const Row& r : rows)
    sql += "INSERT INTO backup_log (id, file_path, size_bytes, kind, created_at) VALUES (" + r.values + ");";
  // A BLOB sorts after every text, so this row comes first, newest by the list's order.
  sql += "INSERT INTO backup_log (id, file_path, size_bytes, kind, created_at) VALUES ('c', '/f', 1, 'manual', x'00');";
  auto there = another();
  ASSERT_EQ(refusal(restore(*there, sealed(changed(exported, sql)), kPassphrase)), R"(restored {"wallets":0})");
  const Json list = there->ok("list_backups");
  ASSERT_EQ(list.size(), std::size(rows) + 1);
  EXPECT_EQ(list[0].dump(), R"j({"id":"c","file_path":"/f","size_bytes":1,"kind":"manual","created_at":"unknown"})j");
  for (size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(list[i + 1].dump(), rows[i].listed) << rows[i].name;
  EXPECT_EQ(list.dump().find(kWif), std::string::npos);

  // Whatever a table of the same name without column types holds, in any column, every row is listed.
  here->exec("DROP TABLE backup_log; CREATE TABLE backup_log (id, file_path, size_bytes, kind, created_at)");
  const char* other_values[] = {"NULL", "7", "2.5", "x'41'"};
  for (int column = 0; column < 5; ++column) {
    for (const char* value : other_values) {
      std::string values[] = {"'id'", "'/path'", "1", "'export'", "'2026-02-01'"};
      if (column == 2 && std::string_view(value) == "7") continue;  // an integer is what the size column holds
      values[column] = value;
      here->exec("INSERT INTO backup_log VALUES (" + values[0] + ", " + values[1] + ", " + values[2] + ", " +
                 values[3] + ", " + values[4] + ")");
    }
  }
  const Json untyped = here->ok("list_backups");
  EXPECT_EQ(untyped.size(), 19u);
  // Each column shows its stand-in exactly where it was given something else: four values (three in the
  // size column) each.
  const auto shown = [&](const char* key, const Json& stand_in) {
    return std::count_if(untyped.begin(), untyped.end(), [&](const Json& e) { return e[key] == stand_in; });
  };
  EXPECT_EQ(shown("id", ""), 4);
  EXPECT_EQ(shown("file_path", "(unreadable path)"), 4);
  EXPECT_EQ(shown("size_bytes", 0), 3);
  EXPECT_EQ(shown("kind", "unknown"), 4);
  EXPECT_EQ(shown("created_at", "unknown"), 4);
}

TEST_F(LocalCopies, EraseNeedsTheWordAndLeavesAFreshStart) {
  here->init_vault();
  here->add_wallet("w1", "Savings");
  here->ok("run_local_backup");
  for (const char* word : {"erase", " ERASE", "ERASE ", ""})
    EXPECT_EQ(here->error_of("erase_all_data", Json{{"confirm", word}}), "type ERASE to confirm");
  EXPECT_TRUE(fs::exists(here->dir() / "backups"));
  EXPECT_EQ(here->text("SELECT COUNT(*) FROM wallets"), "1");

  // What a restore killed half-way leaves behind goes too.
  for (const char* left : {"pelto.db.restore-tmp", "pelto.db.verify-tmp", "pelto.db.verify-tmp-wal",
                           "pelto.db.verify-tmp-shm", "pelto.db.pre-restore-bak", "pelto.db.export-tmp.tmp"})
    write_all(here->dir() / left, "x");
  export_here();
  here->choose(backup_file);
  here->ok("pick_backup_to_restore");
  // Whether the credential store could be reached depends on the session (its own stage covers it).
  EXPECT_TRUE(here->ok("erase_all_data", Json{{"confirm", "ERASE"}})["keychain_cleared"].is_boolean());
  Json status = here->ok("vault_status");
  EXPECT_FALSE(status["initialized"].get<bool>() || status["unlocked"].get<bool>());
  EXPECT_EQ(here->ok("list_backups"), Json::array());
  EXPECT_EQ(here->error_of("restore_encrypted_backup", pass(kPassphrase)), "choose a backup file first");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(here->dir())) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"pelto.db", "pelto.db-shm", "pelto.db-wal"}));
  EXPECT_TRUE(fs::exists(backup_file));  // exported files are not touched
  // Again, with no local copies folder at all.
  EXPECT_TRUE(here->ok("erase_all_data", Json{{"confirm", "ERASE"}}).contains("keychain_cleared"));
}

}  // namespace
}  // namespace pelto

namespace pelto {
namespace {

// The keychain stage runs these twice: without a session bus ("none"), then inside a session with a
// Secret Service ("1").
bool keychain_stage(std::string_view mode) {
  const char* set = std::getenv("PELTO_KEYCHAIN_TEST");
  return set != nullptr && std::string_view(set) == mode;
}

TEST(KeychainErase, WithoutACredentialStoreThereIsNothingToClear) {
  if (!keychain_stage("none")) GTEST_SKIP() << "run by the keychain stage";
  ASSERT_FALSE(credential_store().supported());
  TempDir tmp;
  Instance here(tmp / "here");
  here.init_vault();
  EXPECT_EQ(here.ok("set_keychain_helper", Json{{"enabled", false}}), Json(nullptr));
  EXPECT_EQ(here.ok("erase_all_data", Json{{"confirm", "ERASE"}}), Json({{"keychain_cleared", true}}));
}

TEST(KeychainErase, ForgetsTheRememberedPassphrase) {
  if (!keychain_stage("1")) GTEST_SKIP() << "run by the keychain stage";
  TempDir tmp;
  Instance here(tmp / "here");
  here.ok("vault_init", Json{{"passphrase", kPassphrase}, {"remember", true}});
  EXPECT_EQ(here.ok("erase_all_data", Json{{"confirm", "ERASE"}}), Json({{"keychain_cleared", true}}));
  auto got = credential_store().get_password(kKeychainService, kKeychainUser);
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_FALSE(got->has_value());
  // Nothing remembered: still cleared.
  EXPECT_EQ(here.ok("erase_all_data", Json{{"confirm", "ERASE"}}), Json({{"keychain_cleared", true}}));
}

}  // namespace
}  // namespace pelto
