// The table of secret texts that the page's own check reads too (tests/cases/secret_screen.json): each text,
// sent in every field of Add a wallet and Add addresses that the back end screens, is refused as the kind of
// secret the table names, or not refused as a secret at all.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "bitcoin/secret_screen.h"
#include "support/test_keys.h"
#include "support/wallet_db.h"

namespace pelto {
namespace {

using namespace testing::keys;

Json read_cases() {
  std::ifstream in(std::string(PELTO_SOURCE_DIR) + "/tests/cases/secret_screen.json");
  return Json::parse(in)["cases"];
}

// The answers that refuse a text of the kind; a WIF key among other text is private key material.
std::set<std::string> refusals_of(const Json& kind) {
  if (kind.is_null()) return {};
  if (kind == "seed") return {bitcoin::kSeedPhraseMessage};
  if (kind == "xprv") return {bitcoin::kPrivateKeyMaterialMessage};
  return {bitcoin::kWifMessage, bitcoin::kPrivateKeyMaterialMessage};
}

bool is_secret_refusal(const std::string& message) {
  return message == bitcoin::kSeedPhraseMessage || message == bitcoin::kPrivateKeyMaterialMessage ||
         message == bitcoin::kWifMessage;
}

Json single(Json fields) {
  Json in = {{"name", "Wallet"}, {"custody_type", "cold_storage"}, {"risk_level", "low"}, {"network", "bitcoin"}};
  for (auto it = fields.begin(); it != fields.end(); ++it) in[it.key()] = it.value();
  return Json{{"input", in}};
}

Json cosigner(const std::string& label, const std::string& xpub, const std::string& fingerprint,
              const std::string& path) {
  return Json{{"id", ""},          {"label", label},          {"xpub", xpub},         {"fingerprint", fingerprint},
              {"derivation_path", path}, {"is_mine", false}, {"hardware_model", nullptr}};
}

Json vault(const Json& first) {
  return Json{{"name", "Vault"}, {"custodyType", "multisig_vault"}, {"riskLevel", "low"}, {"network", "bitcoin"},
              {"thresholdM", 2},  {"cosigners", Json{first, cosigner("B", kKeyB, "bbbbbbbb", "48'/0'/0'/2'")}},
              {"scriptType", "p2wsh"}};
}

class SecretCases : public testing::WalletDb {};

TEST_F(SecretCases, EveryScreenedFieldRefusesWhatTheTableNames) {
  const std::string list = ok("create_address_list", {{"name", "Cake"}});
  const std::string path = "84'/0'/0'";
  for (const Json& c : read_cases()) {
    const std::string name = c["name"], text = c["text"];
    const Json addresses = c.contains("addresses") ? c["addresses"] : c["kind"];
    struct Route {
      const char* field;
      const char* command;
      Json args;
      Json kind;
    } routes[] = {
        {"the key field", "add_wallet", single({{"source_type", "descriptor"}, {"descriptor", text}}), c["kind"]},
        {"the derivation path", "add_wallet",
         single({{"source_type", "zpub"}, {"xpub", kZpub}, {"master_fingerprint", "73c5da0a"}, {"derivation_path", text}}),
         c["kind"]},
        {"the master fingerprint", "add_wallet",
         single({{"source_type", "zpub"}, {"xpub", kZpub}, {"master_fingerprint", text}, {"derivation_path", path}}),
         c["kind"]},
        {"a cosigner's label", "add_multisig_wallet", vault(cosigner(text, kKeyA, "aaaaaaaa", "48'/0'/0'/2'")), c["kind"]},
        {"a cosigner's key", "add_multisig_wallet", vault(cosigner("A", text, "aaaaaaaa", "48'/0'/0'/2'")), c["kind"]},
        {"a cosigner's path", "add_multisig_wallet", vault(cosigner("A", kKeyA, "aaaaaaaa", text)), c["kind"]},
        {"the addresses box", "add_saved_addresses", Json{{"listId", list}, {"text", text}}, addresses},
    };
    for (const Route& r : routes) {
      auto answer = call(r.command, r.args);
      const std::string message = answer.ok() ? "" : answer.error();
      const auto expected = refusals_of(r.kind);
      if (expected.empty()) {
        EXPECT_FALSE(is_secret_refusal(message)) << name << ", in " << r.field << ": refused with " << message;
      } else {
        EXPECT_TRUE(expected.count(message)) << name << ", in " << r.field << ": answered "
                                              << (answer.ok() ? answer->dump() : message);
      }
    }
  }
}

}  // namespace
}  // namespace pelto
