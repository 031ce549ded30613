// Messages that repeat what the caller sent never repeat a secret: every field whose value a refusal
// quotes, given a private key or seed phrase in any form a screen refuses (the table of secrets the screens
// are held to among them), through the real dispatcher on a real database.
#include <gtest/gtest.h>

#include <string>

#include "bitcoin/secret_screen.h"
#include "support/host_answer.h"
#include "support/secret_cases.h"
#include "support/test_keys.h"
#include "support/wallet_db.h"

namespace pelto {
namespace {

using namespace testing::keys;

class QuotedInput : public testing::WalletDb {
 protected:
  std::string answer(std::string_view command, const std::string& args_text) {
    return testing::host_answer(state_, command, args_text);
  }
};

// Each `$` in the template stands for the secret, as a JSON string's content.
std::string fill(std::string text, const std::string& secret) {
  for (size_t at = text.find('$'); at != std::string::npos; at = text.find('$', at + secret.size()))
    text.replace(at, 1, secret);
  return text;
}

TEST_F(QuotedInput, NoRefusalRepeatsASecretGivenInAQuotedField) {
  const std::string wallet = R"("name":"W","custody_type":"cold_storage","risk_level":"low","source_type":"manual",)"
                             R"("network":"bitcoin")";
  const std::string cosigners = R"("cosigners":[{"id":"","label":"A","xpub":")" + kKeyA +
                                R"(","fingerprint":"aaaaaaaa","derivation_path":"48'/0'/0'/2'","is_mine":false},)"
                                R"({"id":"","label":"B","xpub":")" + kKeyB +
                                R"(","fingerprint":"bbbbbbbb","derivation_path":"48'/0'/0'/2'","is_mine":false}])";
  const std::string multisig = R"("name":"V","custodyType":"multisig_vault","riskLevel":"low","network":"bitcoin",)"
                               R"("thresholdM":2,"scriptType":"p2wsh",)" + cosigners;
  auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
  };
  struct Case {
    const char* field;
    const char* command;
    std::string args;
    bool says_not_shown = true;  // false where the message names no value at all
  } cases[] = {
      {"custody_type", "add_wallet",
       R"({"input":{)" + replaced(wallet, R"("custody_type":"cold_storage")", R"("custody_type":"$")") + "}}"},
      {"risk_level", "add_wallet", R"({"input":{)" + replaced(wallet, R"("risk_level":"low")", R"("risk_level":"$")") + "}}"},
      {"network", "add_wallet", R"({"input":{)" + replaced(wallet, R"("network":"bitcoin")", R"("network":"$")") + "}}"},
      {"source_type", "add_wallet",
       R"({"input":{)" + replaced(wallet, R"("source_type":"manual")", R"("source_type":"$")") + "}}"},
      {"custodyType", "add_multisig_wallet",
       "{" + replaced(multisig, R"("custodyType":"multisig_vault")", R"("custodyType":"$")") + "}"},
      {"riskLevel", "add_multisig_wallet", "{" + replaced(multisig, R"("riskLevel":"low")", R"("riskLevel":"$")") + "}"},
      {"multisig network", "add_multisig_wallet",
       "{" + replaced(multisig, R"("network":"bitcoin")", R"("network":"$")") + "}"},
      {"scriptType", "add_multisig_wallet",
       "{" + replaced(multisig, R"("scriptType":"p2wsh")", R"("scriptType":"$")") + "}"},
      {"letter template", "export_inheritance_packet",
       R"({"format":"pdf","includeNotes":false,"includeArchived":false,"template":"$"})"},
      {"export format", "export_inheritance_packet", R"({"format":"$","includeNotes":false,"includeArchived":false})"},
      {"node id to archive", "archive_node_config", R"({"id":"$","archived":true})"},
      {"node id to make primary", "set_primary_node", R"({"id":"$"})"},
      {"node id to edit", "update_node_config",
       R"({"id":"$","input":{"kind":"electrum","label":"L","host":"127.0.0.1","port":1,"use_tls":false,"use_tor":false}})"},
      {"an edited wallet's risk level", "update_wallet", R"({"id":"w","patch":{"risk_level":"$"}})"},
      {"a field named twice in a record", "add_wallet", R"({"input":{)" + wallet + R"(,"$":1,"$":2}})"},
      {"a key where the arguments stop parsing", "get_preference", R"({"$":1e400})", false},
  };
  const std::string compressed_wif = "KwdMAjGmerYanjeui5SHS7JkmpZvVipYvB2LJGU1ZxJwYvP98617";
  // A key with a zero-width space inside, or in groups of four, is the key still.
  const std::string zero_width = kWif.substr(0, 12) + "\u200b" + kWif.substr(12);
  std::string grouped;
  for (size_t at = 0; at < kWif.size(); at += 4) grouped += (at ? " " : "") + kWif.substr(at, 4);
  std::vector<std::string> secrets = {kWif, compressed_wif, kXprv, kSeed, zero_width, grouped};
  // What either screen refuses, as a field beside keys or as the user's own words: one judgement for the
  // screens and every message.
  for (const Json& c : testing::read_secret_cases())
    if (testing::refusal_of(c["kind"]) || (c.contains("note") && testing::refusal_of(c["note"])))
      secrets.push_back(c["text"]);
  for (const std::string& secret : secrets) {
    const std::string escaped = Json(secret).dump();
    for (const Case& c : cases) {
      std::string message = answer(c.command, fill(c.args, escaped.substr(1, escaped.size() - 2)));
      SCOPED_TRACE(std::string(c.field) + " given " + secret.substr(0, 4) + "…: " + message);
      EXPECT_EQ(message.find(secret.substr(0, 24)), std::string::npos);
      EXPECT_EQ(message.rfind("ok: ", 0), std::string::npos);
      EXPECT_EQ(message.find(bitcoin::kNotShownInput) != std::string::npos, c.says_not_shown);
    }
  }
  // The same field with an ordinary wrong value still names it.
  EXPECT_EQ(answer("add_wallet", R"({"input":{)" + replaced(wallet, R"("network":"bitcoin")", R"("network":"main")") + "}}"),
            "network \"main\" is not one of bitcoin, testnet, signet, regtest");
  EXPECT_EQ(answer("archive_node_config", R"({"id":"n1","archived":true})"), "node connection 'n1' not found");
  // A command name is the dispatcher's to refuse when called directly.
  EXPECT_EQ(call(kWif).error(), std::string("unknown command: ") + bitcoin::kNotShownInput);
  EXPECT_EQ(call("no_such_command").error(), "unknown command: no_such_command");
}

}  // namespace
}  // namespace pelto
