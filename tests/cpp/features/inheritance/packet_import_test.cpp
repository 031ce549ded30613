// Importing packet and letter files: the round trip onto a fresh database, the reasons for every skip, the
// savepoint of each wallet, and the letter kept only where none is stored.
#include <cstdio>
#include <regex>

#include "bitcoin/secret_screen.h"
#include "features/inheritance/inheritance_fixture.h"
#include "support/pdf_tools.h"
#include "support/secret_cases.h"
#include "support/test_keys.h"
#include "util/unicode.h"

namespace pelto::testing {
namespace {

using namespace keys;

class PacketImport : public InheritanceFixture {
 protected:
  // The defaults describe a low-risk cold-storage bitcoin wallet. The keys in fields override or
  // extend them through update, and the command's answer (including the new id) is returned.
  Json add(const std::string& name, const std::string& source, Json fields) {
    Json input = {{"name", name}, {"custody_type", "cold_storage"}, {"risk_level", "low"}, {"source_type", source},
                  {"network", "bitcoin"}};
    input.update(fields);
    return ok("add_wallet", {{"input", input}});
  }
  // One wallet of every kind the export writes, one of them archived, one with an imported snapshot.
  void add_every_kind() {
    add("Savings", "zpub", {{"xpub", kZpub}, {"master_fingerprint", "73c5da0a"}, {"derivation_path", "m/84'/0'/0'"}});
    add("Spending", "descriptor", {{"descriptor", "wpkh(" + kKeyA + "/0/*)"}, {"custody_type", "hot_wallet"}});
    Json donations = add("Donations", "address", {{"descriptor", kAddress}});
    // The snapshot is inserted straight into the table, so the export carries a balance (55000
    // sats, 3 coins) that the round trip can check.
    exec("INSERT INTO wallet_snapshots (wallet_id, balance_sats, utxo_count, as_of) VALUES ('" +
         donations["id"].get<std::string>() + "', 55000, 3, '2024-12-31')");
    auto cosigner = [](const std::string& label, const std::string& xpub, const std::string& fingerprint) {
      // Cosigners are sent with an empty id and marked as not the user's own, each with the same
      // path and model.
      return Json{{"id", ""},          {"label", label},   {"xpub", xpub}, {"fingerprint", fingerprint},
                  {"derivation_path", "m/48'/0'/0'/2'"}, {"is_mine", false}, {"hardware_model", "Trezor Safe 3"}};
    };
    Json vault = ok("add_multisig_wallet",
                    {{"name", "Family vault"}, {"custodyType", "multisig_vault"}, {"riskLevel", "low"},
                     {"network", "bitcoin"}, {"thresholdM", 2},
                     {"cosigners", {cosigner("A", kKeyA, "aaaaaaaa"), cosigner("B", kKeyB, "bbbbbbbb")}},
                     {"scriptType", "p2wsh"}});
    // The vault is archived by direct SQL after it is created, so the export must carry an
    // archived wallet.
    exec("UPDATE wallets SET archived = 1 WHERE id = '" + vault["id"].get<std::string>() + "'");
    // A manual wallet is exported, but import refuses manual wallets, so it is the one expected
    // skip.
    add("Exchange", "manual", {{"manual_balance_sats", 1000}, {"custody_type", "exchange"}});
  }
  std::string export_to(const std::string& format, bool notes) {
    // Each format writes its own file in exports_, which outlives fresh_database.
    const auto file = exports_ / (format + ".out");
    answer_dialog(file);
    // Archived wallets are always included, so the archived vault appears in every export.
    ok("export_inheritance_packet", {{"format", format}, {"includeNotes", notes}, {"includeArchived", true}});
    return file.string();
  }
  Json import(const std::filesystem::path& file) {
    answer_dialog(file);
    return ok("import_inheritance_packet");
  }
  // A fresh installation: a new database in a new folder.
  void fresh_database() {
    // The old folder is saved first, and state_ is released before that folder is removed.
    auto old = dir_;
    state_.reset();
    std::filesystem::remove_all(old);
    open_in(make_temp_dir());
    // The dialogs must be attached again because they were set on the old state's host.
    attach_dialogs();
  }
  std::string write_packet(const std::string& wallets_json, const std::string& extra = "") {
    // The counter gives each written packet a new file name, so files from earlier calls in a test
    // are never overwritten.
    const auto file = exports_ / ("packet" + std::to_string(++written_) + ".json");
    // extra is placed after the wallets array and inside the top-level object, so callers can add
    // a letter or a repeated key.
    write_all(file, R"({"format_version":2,"wallets":[)" + wallets_json + "]" + extra + "}");
    return file.string();
  }
  static std::string wallet(const std::string& name, const std::string& kind, const std::string& fields) {
    // Every wallet shares id "x" and the same source and network. fields must begin with a comma,
    // since it is appended after the "archived" member.
    return R"({"id":"x","name":")" + name + R"(","kind":")" + kind +
           R"(","source_type":"zpub","network":"bitcoin","archived":false)" + fields + "}";
  }

  TempDir exports_;
  int written_ = 0;
};

// The fields a wallet keeps through an export and an import.
Json kept_fields(const Json& w) {
  Json out;
  for (const char* key : {"name", "custody_type", "source_type", "descriptor", "change_descriptor", "xpub",
                          "master_fingerprint", "derivation_path", "network"})
    out[key] = w[key];
  return out;
}

// The export is made from the original database and imported into a fresh one, where the same
// wallets must come back.
TEST_F(PacketImport, RoundTripOntoAFreshDatabase) {
  add_every_kind();
  unlock();
  ok("save_inheritance_instructions", {{"instructions", "Dear family"}});
  const Json before = ok("list_wallets", {{"includeArchived", true}});
  const std::string json_file = export_to("json", false);
  const std::string letter_file = export_to("letter", true);

  fresh_database();
  Json first = import(json_file);
  // The archived vault is created too. Only the manual exchange wallet is skipped, with its
  // reason.
  EXPECT_EQ(first["created"], Json({"Savings", "Spending", "Donations", "Family vault"}));
  EXPECT_EQ(first["skipped"], Json::array({Json::array({"Exchange", "manual wallets can't be imported"})}));
  EXPECT_EQ(first["letter_saved"], false);
  EXPECT_EQ(first["letter_note"], nullptr);

  const Json after = ok("list_wallets", {{"includeArchived", true}});
  ASSERT_EQ(after.size(), 4u);
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(kept_fields(after[i]), kept_fields(before[i])) << i;
    // Whatever the source held, imported wallets come back at medium risk and unarchived.
    EXPECT_EQ(after[i]["risk_level"], "medium");
    EXPECT_EQ(after[i]["archived"], false);
  }
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM multisig_cosigners"), 2);
  // A single row packs both values: 55000 × 10 + 3 = 550003, so one number checks the balance and
  // the coin count.
  EXPECT_EQ(scalar("SELECT balance_sats * 10 + utxo_count FROM wallet_snapshots"), 550003);

  // The letter file holds the same wallets: nothing new; its letter waits for the vault.
  Json second = import(letter_file);
  EXPECT_EQ(second["created"], Json::array());
  // All five wallets in the letter file are skipped: four already exist and the fifth is the
  // manual one.
  ASSERT_EQ(second["skipped"].size(), 5u);
  EXPECT_EQ(second["skipped"][0], Json({"Savings", "already in this Pelto"}));
  // The vault of the fresh database is still locked, so the letter is reported as not saved
  // instead of being lost silently.
  EXPECT_EQ(second["letter_note"],
            "The letter in the file was not saved: unlock the vault, then import again to keep it");
  unlock();
  Json third = import(letter_file);
  EXPECT_EQ(third["letter_saved"], true);
  EXPECT_EQ(third["letter_note"], nullptr);
  const Json letter = ok("get_inheritance_instructions");
  EXPECT_EQ(letter.get<std::string>().rfind("# A letter about my bitcoin\n", 0), 0u);
  const std::string text = letter.get<std::string>();
  // The last 30 characters, "## A note from me\n\nDear family", show that the stored letter ends
  // without trailing white space.
  EXPECT_EQ(text.substr(text.size() - 30), "## A note from me\n\nDear family") << "trimmed";
  // A stored letter is never replaced.
  EXPECT_EQ(import(letter_file)["letter_note"],
            "Your own Inheritance letter was kept; the letter in the file was not saved.");
  EXPECT_EQ(import(json_file)["created"], Json::array());
  // Importing again changes nothing, and four wallets remain.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM wallets"), 4);
}

// The printed letter cannot be imported, so its third step names the letter file saved under its offered
// name; the letter file itself keeps "pick this file", which is true of it.
TEST_F(PacketImport, ThePrintedLetterNamesTheFileTheHeirImports) {
  add_every_kind();
  const auto save_under_offered_name = [&](const std::string& format) {
    // The export goes to a temporary name and is then renamed to the name the dialog offered, as
    // if the user had accepted it.
    answer_dialog(exports_ / "pending");
    ok("export_inheritance_packet", {{"format", format}, {"includeNotes", false}, {"includeArchived", true}});
    const auto offered = exports_ / dialogs_->asked().back().default_name;
    std::filesystem::rename(exports_ / "pending", offered);
    return offered;
  };
  const auto pdf = save_under_offered_name("letter_pdf");
  const auto letter = save_under_offered_name("letter");

  const std::string markdown = read_all(letter);
  EXPECT_NE(
      markdown.find("\n3. Open Pelto, go to Inheritance, choose \"Import a letter or packet\", and pick this file.\n"),
      std::string::npos);
  // PDF line wrapping breaks sentences, so every run of white space becomes one space before
  // searching.
  const std::string printed = std::regex_replace(pdf_text(pdf), std::regex("\\s+"), " ");
  EXPECT_EQ(printed.find("pick this file"), std::string::npos);
  std::smatch step;
  // The regex captures the file name the printout tells the heir to pick, and the import below
  // uses it.
  ASSERT_TRUE(std::regex_search(printed, step,
                                std::regex("3\\. Open Pelto, go to Inheritance, choose .Import a letter or packet., and "
                                           "pick the file (\\S+) saved with this printout")))
      << printed;

  fresh_database();
  answer_dialog(pdf);
  // The PDF is refused as an import source; the Markdown letter named in the printout imports
  // instead.
  EXPECT_EQ(error_of("import_inheritance_packet"), "that file is not a text letter or packet");
  Json imported = import(exports_ / step[1].str());
  EXPECT_EQ(imported["created"], Json({"Savings", "Spending", "Donations", "Family vault"}));
}

TEST_F(PacketImport, EachWalletIsCreatedOrSkippedWithItsReason) {
  add("Stored", "zpub", {{"xpub", kZpub}});
  Json archived = add("Archived", "xpub", {{"xpub", kKeyB}, {"master_fingerprint", "bbbbbbbb"}, {"derivation_path", "m/0'"}});
  exec("UPDATE wallets SET archived = 1 WHERE id = '" + archived["id"].get<std::string>() + "'");
  // A printf template: its two %s fields take the balance and coin count as raw JSON number text,
  // so values beyond normal integer checks can be sent.
  const std::string snapshot = R"(,"snapshot":{"balance_sats":%s,"utxo_count":%s,"as_of":"2025-01-01"})";
  auto with_snapshot = [&](const char* balance, const char* count) {
    char buf[256];
    // The 256-byte buffer holds the template plus both numbers, the longest being 16 digits.
    std::snprintf(buf, sizeof buf, snapshot.c_str(), balance, count);
    return std::string(buf);
  };
  const std::string a = R"(,"addresses":[")" + kAddress + R"("])";
  // Each case pairs a wallet's JSON with its expected skip, or with null when it should be
  // created. They are imported together from one file, in this order.
  const std::vector<std::pair<std::string, Json>> cases = {
      {wallet(kSeed, "xpub", ""),
       Json({"wallet 1 in the file", std::string("its name was refused: ") + bitcoin::kSeedPhraseMessage})},
      {wallet("Same key", "xpub", R"(,"xpub":")" + kZpub + "\""), Json({"Same key", "already in this Pelto"})},
      {wallet("Same origin", "xpub",
              R"(,"xpub":")" + kKeyA + R"(","master_fingerprint":"bbbbbbbb","derivation_path":"m/0'")"),
       Json({"Same origin", "already in this Pelto (archived)"})},
      {wallet("Too rich", "address_only", a + with_snapshot("2100000000000001", "0")),
       Json({"Too rich", "the packet's last-known balance is not a possible amount (0 to 21,000,000 BTC)"})},
      {wallet("Negative", "address_only", a + with_snapshot("-1", "0")),
       Json({"Negative", "the packet's last-known balance is not a possible amount (0 to 21,000,000 BTC)"})},
      {wallet("Many coins", "address_only", a + with_snapshot("0", "10000001")),
       Json({"Many coins", "the packet's last-known coin count is not a possible number"})},
      {wallet("No key", "xpub", ""), Json({"No key", "no extended public key in the packet"})},
      {wallet("No descriptor", "descriptor", ""), Json({"No descriptor", "no descriptor in the packet"})},
      {wallet("No address", "address_only", ""), Json({"No address", "no address in the packet"})},
      {wallet("No multisig", "multisig", ""), Json({"No multisig", "no multisig details in the packet"})},
      {wallet("Huge threshold", "multisig", R"(,"multisig":{"threshold_m":300,"total_n":2,"script_type":"p2wsh","cosigners":[]})"),
       Json({"Huge threshold", "invalid multisig threshold"})},
      {wallet("Half origin", "xpub", R"(,"xpub":")" + kKeyA + R"(","master_fingerprint":"aaaaaaaa")"),
       Json({"Half origin", "master fingerprint and derivation path must be provided together, or not at all"})},
      {wallet("Cash", "manual", ""), Json({"Cash", "manual wallets can't be imported"})},
      {wallet("Odd kind", kWif, ""),
       Json({"Odd kind", "(not shown: it looks like a private key or seed phrase) wallets can't be imported"})},
      {wallet("Edge balance", "address_only",
              a + R"(,"custody_type":"vault")" + with_snapshot("2100000000000000", "10000000")),
       nullptr},
      {wallet("Same address", "address_only", a), Json({"Same address", "already in this Pelto"})},
  };
  std::string wallets;
  // The wallets are joined with commas into one array, keeping the order of the cases.
  for (const auto& [w, _] : cases) wallets += (wallets.empty() ? "" : ",") + w;
  Json result = import(write_packet(wallets));
  EXPECT_EQ(result["created"], Json({"Edge balance"}));
  Json expected = Json::array();
  for (const auto& [_, skip] : cases)
    if (!skip.is_null()) expected.push_back(skip);
  EXPECT_EQ(result["skipped"], expected);
  // A custody type of "vault" in the file is stored as 'other'. The balance of exactly
  // 2100000000000000 sats (21,000,000 BTC) and 10000000 coins are both accepted, while one more of
  // either is refused.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM wallets WHERE custody_type = 'other' AND name = 'Edge balance'"), 1);
  // Three rows: the two added above and "Edge balance". "Same address" duplicates a wallet created
  // earlier in this same import.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM wallets"), 3) << "nothing of a skipped wallet is stored";
}

// A vault of two cosigners in the packet, without the descriptor the export writes, so that no key of it
// makes a second import of it a duplicate.
std::string vault_packet(const std::string& name, const Json& first_label, const Json& first_model,
                         const Json& second_label = "B") {
  // Only the label and model vary between calls, so the tests can put a chosen text into those
  // fields of cosigner 1.
  auto cosigner = [](const Json& label, const std::string& xpub, const std::string& print, const Json& model) {
    return Json{{"label", label},         {"xpub", xpub},
                {"fingerprint", print},   {"derivation_path", "m/48'/0'/0'/2'"},
                {"hardware_model", model}};
  };
  Json w = {{"id", "v"},          {"name", name},       {"kind", "multisig"},
            {"source_type", "multisig_descriptor"},     {"network", "bitcoin"},
            {"archived", false},  {"multisig", {{"threshold_m", 2}, {"total_n", 2}, {"script_type", "p2wsh"},
                                               {"cosigners", {cosigner(first_label, keys::kKeyA, "aaaaaaaa", first_model),
                                                              cosigner(second_label, keys::kKeyB, "bbbbbbbb", nullptr)}}}}};
  // The vault has no descriptor, so each call's vault is new to the database, even with the same
  // keys.
  return w.dump();
}

// A secret in a wallet's name skips the wallet, which the answer names by its place in the file; one in a
// cosigner's label or hardware model is taken out of the vault, which is created. The answer says which
// wallet and which field, and neither it nor the database holds any of the secrets.
TEST_F(PacketImport, ASecretInANameLabelOrModelIsNeverKept) {
  // A private key glued to a prefix, and hyphen-joined words: both must still be recognised inside
  // a name.
  const std::string glued = "key:" + kWif;
  const std::string joined = "legal-winner-thank-year-wave-sausage-worth-useful-legal-winner-thank-yellow";
  const std::string name_refused = std::string("its name was refused: ");
  // There are four wallets: two refused by name, one vault with bad cosigner texts, and one
  // descriptor holding a private key.
  Json result = import(write_packet(
      wallet(glued, "xpub", R"(,"xpub":")" + kZpub + "\"") + "," +
      wallet(joined, "xpub", R"(,"xpub":")" + kZpub + "\"") + "," + vault_packet("Vault", glued, joined, kSeed) + "," +
      Json{{"id", "s"}, {"name", "Spending"}, {"kind", "descriptor"}, {"source_type", "descriptor"},
           {"network", "bitcoin"}, {"archived", false}, {"descriptor", "wpkh(" + kWif + ")"}}.dump()));
  // Only the vault is created, because a bad cosigner text is cleared rather than skipping its
  // wallet.
  EXPECT_EQ(result["created"], Json({"Vault"}));
  // A pair per wallet, as the answer lists them.
  auto pairs = [](std::initializer_list<std::pair<std::string, std::string>> rows) {
    Json out = Json::array();
    for (const auto& [name, text] : rows) out.push_back(Json::array({name, text}));
    return out;
  };
  EXPECT_EQ(result["skipped"],
            pairs({{"wallet 1 in the file", name_refused + bitcoin::kWifMessage},
                   {"wallet 2 in the file", name_refused + bitcoin::kSeedPhraseMessage},
                   {"Spending", std::string("its descriptor was refused: ") + bitcoin::kWifMessage}}));
  // Each cleared field is reported with its wallet, field and reason, but never with the text
  // itself.
  EXPECT_EQ(result["cleared"],
            pairs({{"Vault", std::string("cosigner 1's label was replaced by \"Cosigner 1\": ") + bitcoin::kWifMessage},
                   {"Vault", std::string("cosigner 1's hardware model was left out: ") + bitcoin::kSeedPhraseMessage},
                   {"Vault", std::string("cosigner 2's label was replaced by \"Cosigner 2\": ") +
                                 bitcoin::kSeedPhraseMessage}}));
  // The replaced labels and the dropped model are what the database holds for the two cosigners.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM multisig_cosigners WHERE label IN ('Cosigner 1', 'Cosigner 2') AND "
                   "hardware_model IS NULL"),
            2);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM wallets"), 1);
  const std::string answer = result.dump();
  // The serialized answer must contain none of the secret texts, so the reasons never quote what
  // they refused.
  for (const std::string& secret : {kWif, joined, std::string("abandon abandon")})
    EXPECT_EQ(answer.find(secret), std::string::npos) << secret;
  // The same name typed into Add a wallet is refused alike.
  EXPECT_EQ(error_of("add_wallet", {{"input", {{"name", glued}, {"custody_type", "cold_storage"}, {"risk_level", "low"},
                                               {"source_type", "manual"}, {"network", "bitcoin"}}}}),
            bitcoin::kWifMessage);
}

// Every text of the table of secrets, as a wallet's name, a cosigner's label and its hardware model, and the
// letter: the import refuses in each what the same field refuses when typed (a name and the letter as the
// user's own words, a label and a model as fields beside keys), and keeps what it keeps.
TEST_F(PacketImport, EveryTextIsScreenedAsTheFieldItLandsInScreensIt) {
  unlock();
  int64_t refused = 0;
  // Each case's kind gives the refusal for a field beside keys. Its "note", when present, gives
  // the refusal for the user's own words.
  for (const Json& c : read_secret_cases()) {
    const std::string name = c["name"], text = c["text"];
    const auto refusal = refusal_of(c["kind"]);
    const auto note_refusal = refusal_of(c.contains("note") ? c["note"] : c["kind"]);
    const Json manual = {{"id", "m"}, {"name", text}, {"kind", "manual"}, {"source_type", "manual"},
                         {"network", "bitcoin"}, {"archived", false}};
    // The stored letter is cleared each round, because import keeps a file's letter only where
    // none is stored.
    exec("UPDATE inheritance_configs SET instructions_encrypted = NULL, instructions_nonce = NULL");
    Json result = import(write_packet(manual.dump() + "," + vault_packet("Vault", text, text),
                                      ",\"letter\":" + Json(text).dump()));
    EXPECT_EQ(result["created"], Json({"Vault"})) << name << ": " << result.dump();
    ASSERT_EQ(result["skipped"].size(), 1u) << name << ": " << result.dump();
    const Json skipped = result["skipped"][0];
    if (!note_refusal) {
      EXPECT_EQ(skipped, Json({text, "manual wallets can't be imported"})) << name;
      // Without a refusal, the letter is saved only when it has text left after trimming white
      // space.
      EXPECT_EQ(result["letter_saved"], !trim_white_space(text).empty()) << name << ": " << result.dump();
    } else {
      EXPECT_EQ(skipped, Json({"wallet 1 in the file", "its name was refused: " + *note_refusal})) << name;
      EXPECT_EQ(result["letter_saved"], false) << name;
      EXPECT_EQ(result["letter_note"], "The letter in the file was not saved: " + *note_refusal) << name;
      EXPECT_EQ(ok("get_inheritance_instructions"), nullptr) << name;
    }
    const Json cleared = result["cleared"];
    if (!refusal) {
      EXPECT_EQ(cleared, Json::array()) << name;
      continue;
    }
    // The vaults from earlier rounds stay in the database, so the count of cleared cosigners grows
    // by one with every refused case.
    ++refused;
    ASSERT_EQ(cleared.size(), 2u) << name << ": " << cleared.dump();
    EXPECT_EQ(cleared[0][1], "cosigner 1's label was replaced by \"Cosigner 1\": " + *refusal) << name;
    EXPECT_EQ(cleared[1][1], "cosigner 1's hardware model was left out: " + *refusal) << name;
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM multisig_cosigners WHERE label = 'Cosigner 1' AND hardware_model IS NULL"),
              refused)
        << name;
  }
  // At least one case must be refused, or the clearing checks above would never run.
  EXPECT_GT(refused, 0);
}

// A packet Pelto wrote imports whole: names the forms take (twelve ordinary words among them) come back, and
// a letter that brings a phrase with it is left out, which the answer says.
TEST_F(PacketImport, ItsOwnPacketImportsAndALetterWithAPhraseIsNotSaved) {
  // Long ordinary sentences as names must pass the screening and survive the round trip.
  const std::string names[] = {"Call Anna first then open the safe with the blue folder inside",
                               "Check the balances and the cold storage wallet with Anna next spring"};
  add(names[0], "zpub", {{"xpub", kZpub}});
  add(names[1], "address", {{"descriptor", kAddress}});
  const std::string json_file = export_to("json", false);
  fresh_database();
  unlock();
  EXPECT_EQ(import(json_file)["created"], Json({names[0], names[1]}));

  const std::string letter = "Dear family, the words are: " + kSeed;
  // The packet has no wallets and only a letter containing a phrase. The vault is open, so the
  // refusal comes from screening alone.
  Json result = import(write_packet("", ",\"letter\":" + Json(letter).dump()));
  EXPECT_EQ(result["letter_saved"], false);
  EXPECT_EQ(result["letter_note"], std::string("The letter in the file was not saved: ") + bitcoin::kSeedPhraseMessage);
  EXPECT_EQ(ok("get_inheritance_instructions"), nullptr);
  // Typing the same letter directly is refused with the same message.
  EXPECT_EQ(error_of("save_inheritance_instructions", {{"instructions", letter}}), bitcoin::kSeedPhraseMessage);
}

// A failure after a wallet's rows are written undoes that wallet only; the import then stops, leaving
// the wallets before it and no open transaction.
TEST_F(PacketImport, TheSavepointUndoesTheWalletInProgressOnly) {
  // The trigger fails only a snapshot insert with balance 7, which happens after that wallet's own
  // row is written.
  exec("CREATE TRIGGER refuse_snapshot BEFORE INSERT ON wallet_snapshots WHEN NEW.balance_sats = 7 "
       "BEGIN SELECT RAISE(ABORT, 'CHECK constraint failed: balance_sats'); END");
  const std::string snapshot7 = R"(,"snapshot":{"balance_sats":7,"utxo_count":1,"as_of":"2025-01-01"})";
  const std::string file = write_packet(wallet("First", "descriptor", ",\"descriptor\":\"wpkh(" + kKeyA + "/0/*)\"") +
                                        "," +
                                        wallet("Second", "xpub", R"(,"xpub":")" + kZpub + "\"" + snapshot7) + "," +
                                        wallet("Third", "address_only", R"(,"addresses":[")" + kAddress + R"("])"));
  answer_dialog(file);
  // The database error ends the import and is passed on as its message.
  EXPECT_EQ(error_of("import_inheritance_packet"), "CHECK constraint failed: balance_sats");
  // First is kept. Second's wallet row is undone by its savepoint, and Third is never reached.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM wallets WHERE name = 'First'"), 1);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM wallets WHERE name IN ('Second', 'Third')"), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM security_config"), 1);
  // Every pooled connection is back in autocommit: a write from any of them commits.
  for (int i = 0; i < 8; ++i) {
    auto conn = state_->connection_from_state();
    ASSERT_TRUE(conn.ok());
    // A nonzero sqlite3_get_autocommit means the connection holds no open transaction.
    EXPECT_NE(sqlite3_get_autocommit((*conn)->raw()), 0);
  }
}

TEST_F(PacketImport, FileFaultsAndCancelStoreNothing) {
  // On a cancelled open dialog, the import returns null and the recorded request shows how the
  // dialog was asked.
  dialogs_->queue(DialogOutcome());
  EXPECT_EQ(ok("import_inheritance_packet"), nullptr);
  const auto asked = dialogs_->asked().back();
  EXPECT_EQ(asked.kind, "open");
  EXPECT_EQ(asked.title, "Choose a letter or packet");
  ASSERT_EQ(asked.filters.size(), 1u);
  EXPECT_EQ(asked.filters[0].name, "Pelto letter or packet");
  EXPECT_EQ(asked.filters[0].extensions, (std::vector<std::string>{"md", "json", "pelto-inherit", "txt"}));

  // extra repeats format_version, and the packet reader refuses a duplicate key, so the whole file
  // is rejected.
  answer_dialog(write_packet(wallet("A", "address_only", R"(,"addresses":[")" + kAddress + R"("])"),
                             R"(,"format_version":2)"));
  EXPECT_EQ(error_of("import_inheritance_packet").rfind("couldn't read the packet data: the key \"format_version\"", 0),
            0u);
  // Nothing is stored, because the file is refused before any wallet is read.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM wallets"), 0);
  // No answer is queued, so the dialog counts as closed and is reported as an error.
  EXPECT_EQ(error_of("import_inheritance_packet"), "the file dialog was closed");
}

}  // namespace
}  // namespace pelto::testing
