// The table of secret texts that the page's own check reads too (tests/cases/secret_screen.json): each text,
// sent in every field where the back end keeps what the user typed or pasted (keys, names, labels, notes, a
// contact's details, the letter), is refused as the kind of secret the table names, or not refused as a
// secret at all; a refused text leaves nothing of itself in the database.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bitcoin/secret_screen.h"
#include "features/vault/vault_fixture.h"
#include "support/secret_cases.h"
#include "support/test_keys.h"
#include "util/unicode.h"

namespace pelto {
namespace {

using namespace testing::keys;

using testing::read_secret_cases;
using testing::refusal_of;

// Only these three messages count as a secret refusal. Any other error, such as a field rejecting
// a malformed value, passes where the table expects no secret refusal, so a route may still fail
// for its own reasons.
bool is_secret_refusal(const std::string& message) {
  return message == bitcoin::kSeedPhraseMessage || message == bitcoin::kPrivateKeyMaterialMessage ||
         message == bitcoin::kWifMessage;
}

// Starts from a low-risk bitcoin cold-storage wallet named "Wallet". Each given field adds to or
// overwrites these defaults by key, so {"name", t} replaces the default name. The result is
// wrapped under "input" as add_wallet takes it.
Json single(Json fields) {
  Json in = {{"name", "Wallet"}, {"custody_type", "cold_storage"}, {"risk_level", "low"}, {"network", "bitcoin"}};
  for (auto it = fields.begin(); it != fields.end(); ++it) in[it.key()] = it.value();
  return Json{{"input", in}};
}

// The cosigner is never the user's own and has an empty id. The model defaults to null, so a
// hardware model is sent only when a route passes one.
Json cosigner(const std::string& label, const std::string& xpub, const std::string& fingerprint,
              const std::string& path, Json model = nullptr) {
  return Json{{"id", ""},          {"label", label},          {"xpub", xpub},         {"fingerprint", fingerprint},
              {"derivation_path", path}, {"is_mine", false}, {"hardware_model", model}};
}

// Builds a 2-of-2 p2wsh vault with camelCase keys and no "input" wrapper. The second cosigner, B
// with kKeyB, is fixed, so only the first cosigner and the name vary between routes.
Json vault(const Json& first, const std::string& name = "Vault") {
  return Json{{"name", name},     {"custodyType", "multisig_vault"}, {"riskLevel", "low"}, {"network", "bitcoin"},
              {"thresholdM", 2},  {"cosigners", Json{first, cosigner("B", kKeyB, "bbbbbbbb", "48'/0'/0'/2'")}},
              {"scriptType", "p2wsh"}};
}

Json node(Json fields) {
  Json in = {{"kind", "electrum"}, {"label", "Home"}, {"host", "127.0.0.1"}, {"port", 50001},
             {"use_tls", false},   {"use_tor", false}};
  for (auto it = fields.begin(); it != fields.end(); ++it) in[it.key()] = it.value();
  return in;
}

// Builds a recovery contact named "Ann" with no key share, overridden field by field as in
// single(), and wrapped under "input".
Json contact(Json fields) {
  Json in = {{"name", "Ann"}, {"has_key_share", false}};
  for (auto it = fields.begin(); it != fields.end(); ++it) in[it.key()] = it.value();
  return Json{{"input", in}};
}

// One field the back end screens: how a text is sent in it, and, for a field of free text, how the stored
// value is read back.
struct Route {
  // Used only to name the route in failure messages.
  std::string field;
  // Sends one text through the route's command and returns the Outcome without asserting, so the
  // test can read the refusal message.
  std::function<Outcome(const std::string&)> send;
  // Yields nullopt when there is nothing to compare, and the ordinary-text test then skips the
  // comparison. Routes appended in the first test leave this empty; that test never calls it.
  std::function<std::optional<std::string>()> stored;
  bool note = false;  // screened as the user's own words, where the table's `note` says what is refused
  // With the default SIZE_MAX no text is skipped. With 60, the 64-character text in the
  // ordinary-text test is skipped for the address-list routes.
  size_t longest = SIZE_MAX;  // a longer text is refused for its length
};
// Lets the route table read kNote or !kNote instead of a bare boolean.
constexpr bool kNote = true;

class SecretCases : public testing::VaultFixture {
 protected:
  // Order matters here. The wallet comes first because the inserted coin and receive address
  // reference wallet_, and the list comes before the saved address that references list_. Rows
  // inserted with fixed ids 'c', 'r' and 's' let routes target them by id. The list and node are
  // made through commands, and their ids are kept for the update routes.
  void SetUp() override {
    VaultFixture::SetUp();
    wallet_ = ok("add_wallet", single({{"source_type", "zpub"}, {"xpub", kZpub}}))["id"];
    exec("INSERT INTO utxos (id, wallet_id, txid, vout, amount_sats) VALUES ('c', '" + wallet_ + "', '" +
         std::string(64, 'a') + "', 0, 1000)");
    exec("INSERT INTO receive_addresses (id, wallet_id, address_index, address) VALUES ('r', '" + wallet_ + "', 0, '" +
         kAddress + "')");
    list_ = ok("create_address_list", {{"name", "Cake"}});
    exec("INSERT INTO saved_addresses (id, list_id, address, position) VALUES ('s', '" + list_ + "', '" + kAddress +
         "', 0)");
    node_ = ok("add_node_config", {{"input", node({})}})["id"];
  }

  // A fatal assertion inside this void helper returns only from the helper, so callers carry on
  // after a failed statement; the failure is still recorded.
  void exec(const std::string& sql) {
    auto conn = state_->connection_from_state();
    ASSERT_TRUE(conn.ok()) << conn.error();
    auto done = (*conn)->exec(sql);
    ASSERT_TRUE(done.ok()) << done.error() << "\n" << sql;
  }
  // Reads the first column of the first row. A failed step, no row or NULL all give nullopt.
  std::optional<std::string> text_of(const std::string& sql) {
    auto conn = state_->connection_from_state();
    auto stmt = (*conn)->prepare(sql);
    EXPECT_TRUE(stmt.ok()) << sql;
    auto row = stmt->step();
    if (!row.ok() || !*row || stmt->is_null(0)) return std::nullopt;
    return stmt->column_text(0);
  }
  // Every value of every table, each followed by a unit separator, so that two values side by side read as
  // no third.
  std::string every_stored_value() {
    auto conn = state_->connection_from_state();
    std::vector<std::string> tables;
    auto names = (*conn)->prepare("SELECT name FROM sqlite_master WHERE type = 'table'");
    while (*names->step()) tables.push_back(names->column_text(0));
    std::string all;
    for (const std::string& table : tables) {
      // Table names come from sqlite_master and are double-quoted so any name reads as an
      // identifier.
      auto rows = (*conn)->prepare("SELECT * FROM \"" + table + "\"");
      while (*rows->step())
        for (int col = 0; col < rows->column_count(); ++col) all += rows->column_text(col) + '\x1f';
    }
    return all;
  }
  // The query is copied into the closure and runs only when stored() is called, after the text has
  // been sent, not when the route list is built.
  std::function<std::optional<std::string>()> column(std::string sql) {
    return [this, sql] { return text_of(sql); };
  }
  // The newest row's column.
  std::function<std::optional<std::string>()> newest(const std::string& table, const std::string& column_name) {
    // Relies on each send inserting a new row with a higher rowid than earlier ones.
    return column("SELECT " + column_name + " FROM " + table + " ORDER BY rowid DESC LIMIT 1");
  }
  // Each call goes through the fixture's call() with the arguments built from the text at send
  // time.
  std::function<Outcome(const std::string&)> command(std::string name, std::function<Json(const std::string&)> args) {
    return [this, name, args](const std::string& text) { return call(name, args(text)); };
  }

  // The fields of free text, where what the user wrote is kept.
  std::vector<Route> free_text_routes() {
    // The ids are copied so the argument lambdas capture plain strings rather than the fixture.
    const std::string w = wallet_, list = list_, node_id = node_;
    // NULL models are filtered because every vault also adds cosigner B with a null model. By
    // rowid alone, the newest cosigner row could be B rather than the one that carries the text.
    const std::string model_sql =
        "SELECT hardware_model FROM multisig_cosigners WHERE hardware_model IS NOT NULL ORDER BY rowid DESC LIMIT 1";
    // Routes marked kNote are judged by the table's `note` entry, the rest by its `kind`. The
    // contact-notes route returns nullopt, so for it only acceptance is checked.
    return {
        {"a new wallet's name", command("add_wallet", [](auto& t) { return single({{"source_type", "manual"}, {"name", t}}); }),
         newest("wallets", "name"), kNote},
        {"a new wallet's notes",
         command("add_wallet", [](auto& t) { return single({{"source_type", "manual"}, {"notes", t}}); }),
         newest("wallets", "notes"), kNote},
        {"a vault's name",
         command("add_multisig_wallet",
                 [](auto& t) { return vault(cosigner("A", kKeyA, "aaaaaaaa", "48'/0'/0'/2'"), t); }),
         newest("wallets", "name"), kNote},
        {"a cosigner's hardware model",
         command("add_multisig_wallet",
                 [](auto& t) { return vault(cosigner("A", kKeyA, "aaaaaaaa", "48'/0'/0'/2'", t)); }),
         column(model_sql)},
        {"a wallet's new name",
         command("update_wallet", [w](auto& t) { return Json{{"id", w}, {"patch", {{"name", t}}}}; }),
         column("SELECT name FROM wallets WHERE id = '" + w + "'"), kNote},
        {"a wallet's edited notes",
         command("update_wallet", [w](auto& t) { return Json{{"id", w}, {"patch", {{"notes", t}}}}; }),
         column("SELECT notes FROM wallets WHERE id = '" + w + "'"), kNote},
        {"a coin's label", command("label_utxo", [](auto& t) { return Json{{"id", "c"}, {"label", t}}; }),
         column("SELECT label FROM utxos WHERE id = 'c'"), kNote},
        {"a coin's basis note", command("set_utxo_basis", [](auto& t) { return Json{{"id", "c"}, {"note", t}}; }),
         column("SELECT acquisition_note FROM utxos WHERE id = 'c'"), kNote},
        {"a new node connection's label",
         command("add_node_config", [](auto& t) { return Json{{"input", node({{"label", t}})}}; }),
         newest("node_configs", "label"), kNote},
        {"a node connection's user name",
         command("add_node_config", [](auto& t) { return Json{{"input", node({{"rpc_user", t}})}}; }),
         newest("node_configs", "rpc_user"), kNote},
        {"an edited node connection's label",
         command("update_node_config",
                 [node_id](auto& t) { return Json{{"id", node_id}, {"input", node({{"label", t}})}}; }),
         column("SELECT label FROM node_configs WHERE id = '" + node_id + "'"), kNote},
        {"a receive label", command("update_receive_address", [](auto& t) { return Json{{"id", "r"}, {"label", t}}; }),
         column("SELECT label FROM receive_addresses WHERE id = 'r'")},
        {"a saved address's label",
         command("update_saved_address", [](auto& t) { return Json{{"id", "s"}, {"label", t}}; }),
         column("SELECT label FROM saved_addresses WHERE id = 's'")},
        {"a new address list's name", command("create_address_list", [](auto& t) { return Json{{"name", t}}; }),
         newest("address_lists", "name"), !kNote, 60},
        {"an address list's new name",
         command("update_address_list", [list](auto& t) { return Json{{"id", list}, {"name", t}, {"lowAt", 3}}; }),
         column("SELECT name FROM address_lists WHERE id = '" + list + "'"), !kNote, 60},
        {"a contact's name", command("add_recovery_contact", [](auto& t) { return contact({{"name", t}}); }),
         newest("recovery_contacts", "name")},
        {"a contact's relationship",
         command("add_recovery_contact", [](auto& t) { return contact({{"relationship", t}}); }),
         newest("recovery_contacts", "relationship")},
        {"a contact's method",
         command("add_recovery_contact", [](auto& t) { return contact({{"contact_method", t}}); }),
         newest("recovery_contacts", "contact_method")},
        // Sealed: the row holds no clear text, so the answer is the proof that it was kept.
        {"a contact's notes", command("add_recovery_contact", [](auto& t) { return contact({{"notes", t}}); }),
         [] { return std::optional<std::string>(); }},
        {"the review note", command("save_review_reminder", [](auto& t) { return Json{{"note", t}}; }),
         [this] { return std::optional<std::string>(ok("get_review_reminder")["note"]); }, kNote},
        {"the letter", command("save_inheritance_instructions", [](auto& t) { return Json{{"instructions", t}}; }),
         [this] { return std::optional<std::string>(ok("get_inheritance_instructions")); }, kNote},
        {"a hardware wallet's model",
         command("update_security_config", [](auto& t) { return Json{{"patch", {{"hardware_wallet_model", t}}}}; }),
         column("SELECT hardware_wallet_model FROM security_config WHERE wallet_id IS NULL"), kNote},
    };
  }

  // Ids of the rows made in SetUp, used by the update routes and the addresses box.
  std::string wallet_, list_, node_;
};

TEST_F(SecretCases, EveryScreenedFieldRefusesWhatTheTableNames) {
  // A fixed path, so that only the master fingerprint varies in that route.
  const std::string path = "84'/0'/0'";
  // The appended routes keep the default note flag, so they are judged by the table's `kind`, and
  // they have no stored reader.
  std::vector<Route> routes = free_text_routes();
  routes.push_back({"the key field", command("add_wallet", [](auto& t) {
                      return single({{"source_type", "descriptor"}, {"descriptor", t}});
                    })});
  routes.push_back({"the derivation path", command("add_wallet", [](auto& t) {
                      // A valid zpub and fingerprint are sent so that only the derivation path
                      // carries the text.
                      return single({{"source_type", "zpub"}, {"xpub", kZpub}, {"master_fingerprint", "73c5da0a"},
                                     {"derivation_path", t}});
                    })});
  routes.push_back({"the master fingerprint", command("add_wallet", [path](auto& t) {
                      return single({{"source_type", "zpub"}, {"xpub", kZpub}, {"master_fingerprint", t},
                                     {"derivation_path", path}});
                    })});
  // A cosigner's label is free text but is still judged by `kind`, not as a note.
  routes.push_back({"a cosigner's label", command("add_multisig_wallet", [](auto& t) {
                      return vault(cosigner(t, kKeyA, "aaaaaaaa", "48'/0'/0'/2'"));
                    })});
  routes.push_back({"a cosigner's key", command("add_multisig_wallet", [](auto& t) {
                      return vault(cosigner("A", t, "aaaaaaaa", "48'/0'/0'/2'"));
                    })});
  routes.push_back({"a cosigner's path", command("add_multisig_wallet", [](auto& t) {
                      return vault(cosigner("A", kKeyA, "aaaaaaaa", t));
                    })});
  // The explorer is disabled and has no token, so only the base URL carries the text.
  routes.push_back({"the explorer's address", command("save_explorer_settings", [](auto& t) {
                      return Json{{"input", {{"enabled", false}, {"preset", "custom"}, {"base_url", t},
                                             {"token", nullptr}, {"clear_token", false}}}};
                    })});

  // The vault stays locked: a sealed field's refusal comes before the vault is asked for.
  std::vector<std::string> refused;
  for (const Json& c : read_secret_cases()) {
    const std::string name = c["name"], text = c["text"];
    // Empty when the table says the text is not a secret; otherwise the exact message expected.
    const auto expected = refusal_of(c["kind"]);
    // A case's `note` entry, when present, overrides `kind` for fields screened as the user's own
    // words.
    const auto expected_in_notes = refusal_of(c.contains("note") ? c["note"] : c["kind"]);
    // Only texts refused both by kind and as a note are searched for in the database at the end.
    // They are trimmed, so the search looks for the text without surrounding white space.
    if (expected && expected_in_notes) refused.emplace_back(trim_white_space(text));
    for (const Route& r : routes) {
      auto answer = r.send(text);
      // Success gives an empty message, which is_secret_refusal treats as not refused.
      const std::string message = answer.ok() ? "" : answer.error();
      const auto& refusal = r.note ? expected_in_notes : expected;
      if (!refusal) {
        EXPECT_FALSE(is_secret_refusal(message)) << name << ", in " << r.field << ": refused with " << message;
      } else {
        EXPECT_EQ(message, *refusal) << name << ", in " << r.field << ": answered "
                                     << (answer.ok() ? answer->dump() : message);
      }
    }
    // The saved-address box splits its text into pieces, and the table says when that changes the kind.
    const Json kind = c.contains("addresses") ? c["addresses"] : c["kind"];
    // The saved-address box is checked once per case, outside the route loop, because it takes a
    // list id and its kind can differ.
    auto answer = call("add_saved_addresses", {{"listId", list_}, {"text", text}});
    const std::string message = answer.ok() ? "" : answer.error();
    if (!refusal_of(kind)) {
      EXPECT_FALSE(is_secret_refusal(message)) << name << ", in the addresses box: refused with " << message;
    } else {
      EXPECT_EQ(message, *refusal_of(kind)) << name << ", in the addresses box: answered "
                                            << (answer.ok() ? answer->dump() : message);
    }
  }

  // Without at least one refused text, the search of the database below would prove nothing.
  ASSERT_FALSE(refused.empty());
  const std::string stored = every_stored_value();
  // The zpub was stored by SetUp's wallet. Finding it shows the dump holds real rows, so a refused
  // text's absence is meaningful.
  ASSERT_NE(stored.find(kZpub), std::string::npos) << "the database was not read";
  for (const std::string& text : refused) EXPECT_EQ(stored.find(text), std::string::npos) << "stored: " << text;
}

TEST_F(SecretCases, OrdinaryTextIsKeptInEveryFreeTextField) {
  // Unlocks the vault, which the first test keeps locked, so sealed fields such as a contact's
  // notes can store what they accept.
  ok("vault_init", pass("correct horse battery"));
  const std::string texts[] = {
      "my savings 2024",
      "paid to " + kAddress,
      "5c1b8a0f3e2d4c6b7a8f9e0d1c2b3a4f5e6d7c8b9a0f1e2d3c4b5a6f7e8d9c0b",
      "phone 555 0100, evenings",
  };
  // Twelve ordinary words, which a key's field takes for a phrase, are the user's own words in a note.
  const std::string sentences[] = {
      "Call Anna first then open the safe with the blue folder inside",
      "Check the balances and the cold storage wallet with Anna next spring",
      "Bought from Mike after the meetup with cash from the house sale",
  };
  // Each route gets the plain texts. The twelve-word sentences are added only where the route is
  // screened as a note.
  for (const Route& r : free_text_routes()) {
    std::vector<std::string> kept(std::begin(texts), std::end(texts));
    if (r.note) kept.insert(kept.end(), std::begin(sentences), std::end(sentences));
    for (const std::string& text : kept) {
      // The length limit is skipped rather than tested here; the list routes refuse longer texts
      // for their length.
      if (text.size() > r.longest) continue;
      auto answer = r.send(text);
      // The first refusal stops the test, since later comparisons would read stale values.
      ASSERT_TRUE(answer.ok()) << r.field << " refused \"" << text << "\": " << answer.error();
      // Routes that return nullopt, such as the sealed contact notes, are checked for acceptance
      // only.
      if (auto kept = r.stored()) {
        EXPECT_EQ(*kept, text) << r.field;
      }
    }
  }
}

}  // namespace
}  // namespace pelto
