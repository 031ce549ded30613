// Adding single-key, descriptor, address, manual and multisig wallets through the dispatcher on a real
// database: what is stored for each source type, every refusal, and that a refusal leaves nothing behind.
#include <gtest/gtest.h>

#include "features/wallets/wallet.h"
#include "db/sqlite.h"
#include "support/test_keys.h"
#include "support/wallet_db.h"

namespace pelto {
namespace {

using testing::WalletDb;

using namespace testing::keys;

// Refusal texts shared by single-key and multisig cases; the multisig screen gives the same words.
const char* kXprvRefusal = "private key material is not stored";
const char* kWifRefusal =
    "this looks like a single private key (WIF). Pelto never takes one: use the address or a descriptor instead";
const char* kSeedRefusal =
    "this looks like a seed phrase. Pelto never takes one: export a descriptor or xpub from your wallet instead, "
    "and keep the seed offline";

// A regtest address used where the wallet's network must match.
const std::string kRegtestAddress = "bcrt1qw508d6qejxtdg4y5r3zarvary0c5xw7kygt080";

// Starts from a valid manual-style wallet on bitcoin and lets each case add or replace fields; the
// result is wrapped under "input", as add_wallet expects.
Json input(const std::string& source_type, Json fields = Json::object()) {
  Json in = {{"name", "Wallet"}, {"custody_type", "cold_storage"}, {"risk_level", "low"},
             {"source_type", source_type}, {"network", "bitcoin"}};
  // Later keys overwrite the defaults, so a case can change network, source_type or any other
  // default.
  for (auto it = fields.begin(); it != fields.end(); ++it) in[it.key()] = it.value();
  return Json{{"input", in}};
}

// `expected` is the exact message, or its fixed start when it ends in "…" (the rest is a library's wording).
void expect_message(const std::string& actual, const std::string& expected, const char* what) {
  // The ellipsis is several bytes in UTF-8, so its own size is cut off rather than one character.
  const std::string ellipsis = "…";
  if (expected.ends_with(ellipsis)) {
    std::string prefix = expected.substr(0, expected.size() - ellipsis.size());
    // The actual message must be strictly longer than the prefix, so a library part that is empty
    // still fails.
    EXPECT_TRUE(actual.starts_with(prefix) && actual.size() > prefix.size()) << what << ": " << actual;
  } else {
    EXPECT_EQ(actual, expected) << what;
  }
}

class AddWallet : public WalletDb {
 protected:
  // Every table a wallet addition writes must still be empty.
  void expect_nothing_written(const std::string& what) {
    // Five tables: both the single-key path and the multisig path write into some of them.
    for (const char* table : {"wallets", "security_config", "addresses", "multisig_configs", "multisig_cosigners"}) {
      EXPECT_EQ(count(table), 0) << what << ": rows left in " << table;
    }
  }
};

TEST_F(AddWallet, StoresDescriptorsAndOriginBySourceType) {
  struct Case {
    const char* what;
    Json args;
    Json descriptor;
    Json change;
    Json xpub;
    Json fingerprint;
    Json path;
  };
  // Lower-case here while one case gives the fingerprint as " 73C5DA0A ": the origin inside the
  // descriptor is lower-cased and loses the "m/", while the fingerprint and path fields keep the
  // trimmed text as given.
  const std::string origin49 = "[73c5da0a/49'/0'/0']";
  std::vector<Case> cases = {
      {"zpub without origin: built as wpkh with the key as xpub", input("zpub", {{"xpub", kZpub}}),
       "wpkh(" + kXpub + "/0/*)", "wpkh(" + kXpub + "/1/*)", kZpub, nullptr, nullptr},
      {"xpub with origin: the path's purpose decides",
       input("xpub", {{"xpub", kXpub}, {"master_fingerprint", " 73C5DA0A "}, {"derivation_path", "m/49'/0'/0' "}}),
       "sh(wpkh(" + origin49 + kXpub + "/0/*))", "sh(wpkh(" + origin49 + kXpub + "/1/*))", kXpub, "73C5DA0A",
       "m/49'/0'/0'"},
      {"the key's prefix decides, not the source type's name", input("xpub", {{"xpub", kYpub}}),
       "sh(wpkh(" + kXpub + "/0/*))", "sh(wpkh(" + kXpub + "/1/*))", kYpub, nullptr, nullptr},
      {"tpub on testnet", input("xpub", {{"xpub", kTpub}, {"network", "testnet"}}), "pkh(" + kTpub + "/0/*)",
       "pkh(" + kTpub + "/1/*)", kTpub, nullptr, nullptr},
      {"vpub on signet with an h-marked path",
       input("zpub", {{"xpub", kVpub}, {"network", "signet"}, {"master_fingerprint", "73c5da0a"},
                      {"derivation_path", "84h/1h/0h"}}),
       "wpkh([73c5da0a/84'/1'/0']" + kTpub + "/0/*)", "wpkh([73c5da0a/84'/1'/0']" + kTpub + "/1/*)", kVpub,
       "73c5da0a", "84h/1h/0h"},
      {"lone descriptor: stored trimmed, change derived",
       input("descriptor", {{"descriptor", "  wpkh(" + kXpub + "/0/*)\n"}}), "wpkh(" + kXpub + "/0/*)",
       "wpkh(" + kXpub + "/1/*)", nullptr, nullptr, nullptr},
      {"lone descriptor with its change given: both trimmed",
       input("descriptor", {{"descriptor", "wpkh(" + kXpub + "/0/*)"}, {"change_descriptor", " wpkh(" + kXpub + "/7/*) "}}),
       "wpkh(" + kXpub + "/0/*)", "wpkh(" + kXpub + "/7/*)", nullptr, nullptr, nullptr},
      {"hardened steps before the key, in its origin",
       input("descriptor", {{"descriptor", "sh(wpkh([73c5da0a/49h/0h/0h]" + kXpub + "/0/*))"}}),
       "sh(wpkh([73c5da0a/49h/0h/0h]" + kXpub + "/0/*))", "sh(wpkh([73c5da0a/49h/0h/0h]" + kXpub + "/1/*))",
       nullptr, nullptr, nullptr},
      {"descriptor without a receive chain gets no change",
       input("descriptor", {{"descriptor", "wpkh(" + kXpub + "/1/*)"}}), "wpkh(" + kXpub + "/1/*)", nullptr, nullptr,
       nullptr, nullptr},
      {"descriptor wallets keep a trimmed origin unchecked",
       input("descriptor",
             {{"descriptor", "wpkh(" + kXpub + "/0/*)"}, {"master_fingerprint", " abc "}, {"derivation_path", "x "}}),
       "wpkh(" + kXpub + "/0/*)", "wpkh(" + kXpub + "/1/*)", nullptr, "abc", "x"},
      {"address in upper case is stored in its standard form",
       input("address", {{"descriptor", "BC1QCR8TE4KR609GCAWUTMRZA0J4XV80JY8Z306FYU"}}), kAddress, nullptr, nullptr,
       nullptr, nullptr},
      {"test-network descriptor on regtest",
       input("descriptor", {{"descriptor", "wpkh(" + kTpub + "/0/*)"}, {"network", "regtest"}}),
       "wpkh(" + kTpub + "/0/*)", "wpkh(" + kTpub + "/1/*)", nullptr, nullptr, nullptr},
      {"manual: no descriptors, a negative balance is kept",
       input("manual", {{"manual_balance_sats", -150000000}, {"descriptor", "anything"}}), nullptr, nullptr, nullptr,
       nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // All cases go into the same database, so the counts below are totals over the table.
    auto r = call("add_wallet", c.args);
    ASSERT_TRUE(r.ok()) << c.what << ": " << r.error();
    EXPECT_EQ((*r)["descriptor"], c.descriptor) << c.what;
    EXPECT_EQ((*r)["change_descriptor"], c.change) << c.what;
    EXPECT_EQ((*r)["xpub"], c.xpub) << c.what;
    EXPECT_EQ((*r)["master_fingerprint"], c.fingerprint) << c.what;
    EXPECT_EQ((*r)["derivation_path"], c.path) << c.what;
    // The answer echoes the source type as given, even where the key's prefix chose a different
    // script.
    EXPECT_EQ((*r)["source_type"], c.args["input"]["source_type"]) << c.what;
  }
  EXPECT_EQ(count("wallets"), static_cast<int64_t>(cases.size()));
  // Each single-key wallet gets exactly one security_config row marked as not multisig.
  EXPECT_EQ(count("security_config WHERE is_multisig = 0"), static_cast<int64_t>(cases.size()));
  // Relies on list_wallets ending with the wallet added last, which is the manual case.
  EXPECT_EQ(ok("list_wallets").back()["manual_balance_sats"], -150000000);
}

TEST_F(AddWallet, SplitsAMultipathDescriptorAndIgnoresAGivenChange) {
  std::string body = "wpkh([73c5da0a/84'/0'/0']" + kXpub;
  // The multipath body is split in two; the given change descriptor is ignored even though it does
  // not parse, and the outer spaces are trimmed.
  Json w = ok("add_wallet", input("descriptor", {{"descriptor", " " + body + "/<0;1>/*) "},
                                                 {"change_descriptor", "not even a descriptor"}}));
  std::string receive = w["descriptor"], change = w["change_descriptor"];
  // Nine characters are "#" plus the eight-character checksum, e.g. a receive half of length L
  // keeps L-9 characters of body.
  EXPECT_EQ(receive.substr(0, receive.size() - 9), body + "/0/*)");
  EXPECT_EQ(change.substr(0, change.size() - 9), body + "/1/*)");
  EXPECT_EQ(receive[receive.size() - 9], '#');
  EXPECT_EQ(change[change.size() - 9], '#');

  // The split halves carry checksums that read back.
  Json again = ok("add_wallet", input("descriptor", {{"descriptor", receive}}));
  EXPECT_EQ(again["descriptor"], receive);
  EXPECT_EQ(again["change_descriptor"], body + "/1/*)");
}

TEST_F(AddWallet, AnAddressWalletStartsWithItsOneAddress) {
  Json w = ok("add_wallet", input("address", {{"descriptor", kAddress}}));
  auto conn = state_.connection_from_state();
  auto stmt = (*conn)->prepare("SELECT wallet_id, address, keychain, is_used FROM addresses");
  ASSERT_TRUE(stmt.ok());
  ASSERT_TRUE(*stmt->step());
  EXPECT_EQ(stmt->column_text(0), w["id"]);
  EXPECT_EQ(stmt->column_text(1), kAddress);
  // An address wallet's single row uses keychain "n/a" and starts unused.
  EXPECT_EQ(stmt->column_text(2), "n/a");
  EXPECT_EQ(stmt->column_int(3), 0);
  // Exactly one addresses row is written.
  EXPECT_FALSE(*stmt->step());
}

TEST_F(AddWallet, RefusesBadInputWithItsMessageAndWritesNothing) {
  const char* together = "master fingerprint and derivation path must be provided together, or not at all";
  struct Case {
    const char* what;
    Json args;
    std::string message;  // exact, or a prefix when it ends in "…"
  };
  // Secret screening comes before every other check: a seed phrase in the path is refused as a
  // seed even with valid key and fingerprint, and a WIF wrapped in spaces is still recognised.
  // Blank fingerprint or path counts as absent, even for a manual wallet. Source types and network
  // names are case sensitive. Unlike a descriptor, an address with a leading space is not trimmed
  // and is refused.
  std::vector<Case> cases = {
      {"extended private key in the descriptor", input("descriptor", {{"descriptor", "wpkh(" + kXprv + "/0/*)"}}),
       kXprvRefusal},
      {"WIF key pasted as xpub", input("xpub", {{"xpub", "  " + kWif + " "}}), kWifRefusal},
      {"seed phrase in the path, other fields valid",
       input("zpub", {{"xpub", kZpub}, {"master_fingerprint", "73c5da0a"}, {"derivation_path", kSeed}}),
       kSeedRefusal},
      {"change descriptor screened too",
       input("descriptor", {{"descriptor", "wpkh(" + kXpub + "/0/*)"}, {"change_descriptor", kSeed}}), kSeedRefusal},
      {"fingerprint without path", input("zpub", {{"xpub", kZpub}, {"master_fingerprint", "73c5da0a"}}), together},
      {"blank path with fingerprint",
       input("manual", {{"master_fingerprint", "73c5da0a"}, {"derivation_path", " \t"}}), together},
      {"xpub source without a key", input("xpub", {{"descriptor", kXpub}}), "xpub value required"},
      {"address source with the address in xpub", input("address", {{"xpub", kAddress}}), "address value required"},
      {"descriptor source without one", input("descriptor"), "descriptor value required"},
      {"unknown source type", input("tpub", {{"xpub", kTpub}}), "unsupported source_type: tpub"},
      {"source types are case sensitive", input("Descriptor", {{"descriptor", "x"}}),
       "unsupported source_type: Descriptor"},
      {"multisig needs its own flow", input("multisig_descriptor"), "unsupported source_type: multisig_descriptor"},
      {"key prefix disagrees with the path",
       input("ypub", {{"xpub", kYpub}, {"master_fingerprint", "73c5da0a"}, {"derivation_path", "84'/0'/0'"}}),
       "invalid signing origin: key prefix implies ShWpkh but derivation path purpose implies Wpkh"},
      {"multisig key prefix", input("xpub", {{"xpub", kZpubMulti}}),
       "invalid descriptor: multisig extended keys must be supplied via the multisig wallet flow"},
      {"test-network key on mainnet", input("xpub", {{"xpub", kTpub}}),
       "this extended public key belongs to the test networks (testnet, signet, regtest), but the wallet's network "
       "is bitcoin"},
      {"mainnet key on signet", input("zpub", {{"xpub", kZpub}, {"network", "signet"}}),
       "this extended public key belongs to mainnet (bitcoin), but the wallet's network is signet"},
      {"test-network descriptor on mainnet", input("descriptor", {{"descriptor", "wpkh(" + kTpub + "/<0;1>/*)"}}),
       "the descriptor's extended public key belongs to the test networks (testnet, signet, regtest), but the "
       "wallet's network is bitcoin"},
      {"mainnet descriptor on testnet",
       input("descriptor", {{"descriptor", "wpkh(" + kXpub + "/0/*)"}, {"network", "testnet"}}),
       "the descriptor's extended public key belongs to mainnet (bitcoin), but the wallet's network is testnet"},
      {"a given change descriptor of the other network",
       input("descriptor", {{"descriptor", "wpkh(" + kXpub + "/0/*)"}, {"change_descriptor", "wpkh(" + kTpub + "/1/*)"}}),
       "the descriptor's extended public key belongs to the test networks (testnet, signet, regtest), but the "
       "wallet's network is bitcoin"},
      {"custody type outside the choices", [] {
         Json a = input("manual");
         a["input"]["custody_type"] = "vault";
         return a;
       }(),
       "custody type \"vault\" is not one of cold_storage, multisig_vault, hot_wallet, lightning, mining, exchange, "
       "etf, retirement, other"},
      {"risk level outside the choices, echoed cut short", [] {
         Json a = input("manual");
         // Only the first 64 characters of the bad value are echoed, followed by an ellipsis, so a
         // 100000-character value yields a short message.
         a["input"]["risk_level"] = std::string(100000, 'x');
         return a;
       }(),
       "risk level \"" + std::string(64, 'x') + "\u2026\" is not one of low, medium, high"},
      {"mangled key", input("zpub", {{"xpub", kZpub.substr(0, 50) + "x" + kZpub.substr(51)}}),
       "base58check decode failed: …"},
      {"short fingerprint",
       input("zpub", {{"xpub", kZpub}, {"master_fingerprint", "73c5da0"}, {"derivation_path", "84'/0'/0'"}}),
       "invalid signing origin: fingerprint '73c5da0' must be exactly 8 hex characters"},
      {"bad path step", input("zpub", {{"xpub", kZpub}, {"master_fingerprint", "73c5da0a"}, {"derivation_path", "84x/0'"}}),
       "invalid signing origin: derivation path '84x/0'' is invalid: …"},
      {"taproot path on a plain xpub",
       input("xpub", {{"xpub", kXpub}, {"master_fingerprint", "73c5da0a"}, {"derivation_path", "m/86'/0'/0'"}}),
       "an xpub with derivation path purpose 86' belongs to a taproot wallet: add the wallet by its descriptor "
       "(tr(...)) instead"},
      {"multisig path on a plain xpub",
       input("xpub", {{"xpub", kXpub}, {"master_fingerprint", "73c5da0a"}, {"derivation_path", "48h/0h/0h/2h"}}),
       "an xpub with derivation path purpose 48' belongs to a multisig wallet: add the wallet by its descriptor, "
       "or as a multisig vault with every cosigner, instead"},
      {"testnet address on mainnet", input("address", {{"descriptor", "tb1qw508d6qejxtdg4y5r3zarvary0c5xw7kxpjzsx"}}),
       "invalid address: this address belongs to the test networks (testnet, signet, regtest), but the wallet's "
       "network is bitcoin"},
      {"regtest address on mainnet, as the dialog sends it",
       input(classify_source_text(kRegtestAddress), {{"descriptor", kRegtestAddress}}),
       "invalid address: this address belongs to the test networks (testnet, signet, regtest), but the wallet's "
       "network is bitcoin"},
      {"regtest address on testnet", input("address", {{"descriptor", kRegtestAddress}, {"network", "testnet"}}),
       "invalid address: this address belongs to regtest, but the wallet's network is testnet"},
      {"testnet address on regtest",
       input("address", {{"descriptor", "tb1qw508d6qejxtdg4y5r3zarvary0c5xw7kxpjzsx"}, {"network", "regtest"}}),
       "invalid address: this address belongs to testnet and signet, but the wallet's network is regtest"},
      {"a text the dialog could not tell", input("unknown"),
       "Pelto cannot tell what the pasted text is: add a wallet by its descriptor, its xpub, ypub or zpub, or one of "
       "its bitcoin addresses"},
      {"address with a space in front", input("address", {{"descriptor", " " + kAddress}}), "invalid address: …"},
      {"three-branch descriptor", input("descriptor", {{"descriptor", "wpkh(" + kXpub + "/<0;1;2>/*)"}}),
       "invalid descriptor: this descriptor has 3 branches; Pelto takes a receive/change pair such as <0;1>"},
      {"wrong checksum", input("descriptor", {{"descriptor", "wpkh(" + kXpub + "/0/*)#aaaaaaaa"}}),
       "invalid descriptor: …"},
      {"hardened wildcard after the key", input("descriptor", {{"descriptor", "wpkh(" + kXpub + "/0/*')"}}),
       "invalid descriptor: hardened child step in bip32 path"},
      {"hardened step after the key, h form", input("descriptor", {{"descriptor", "wpkh(" + kXpub + "/0h/*)"}}),
       "invalid descriptor: hardened child step in bip32 path"},
      {"hardened wildcard in a multipath pair", input("descriptor", {{"descriptor", "wpkh(" + kXpub + "/<0;1>/*h)"}}),
       "invalid descriptor: hardened child step in bip32 path"},
      {"hardened step in a given change descriptor",
       input("descriptor", {{"descriptor", "wpkh(" + kXpub + "/0/*)"}, {"change_descriptor", "wpkh(" + kXpub + "/1'/*)"}}),
       "invalid descriptor: hardened child step in bip32 path"},
      {"change descriptor that does not parse",
       input("descriptor", {{"descriptor", "wpkh(" + kXpub + "/0/*)"}, {"change_descriptor", "wpkh(nonsense)"}}),
       "invalid descriptor: …"},
      {"network outside the four names", input("xpub", {{"xpub", kXpub}, {"network", "mainnet"}}),
       "network \"mainnet\" is not one of bitcoin, testnet, signet, regtest"},
  };
  for (const Case& c : cases) {
    // Each refusal is checked and then every table is verified empty, since all cases share one
    // database.
    expect_message(err("add_wallet", c.args), c.message, c.what);
    expect_nothing_written(c.what);
  }
}

TEST_F(AddWallet, ARefusalInsideTheInsertsRollsBackOnlyItsOwnRows) {
  // A caller that imports several wallets in its own transaction keeps the ones that went in.
  exec("CREATE TRIGGER refuse_address BEFORE INSERT ON addresses BEGIN SELECT RAISE(ABORT, 'address refused'); END");
  auto conn = state_.connection_from_state();
  ASSERT_TRUE(conn.ok());
  // The caller's own transaction, open across both inserts.
  auto tx = db::Transaction::begin(**conn);
  ASSERT_TRUE(tx.ok());
  NewWallet manual{"kept", "exchange", "low", "manual", {}, {}, {}, {}, {}, "bitcoin", 5, {}, {}, {}};
  ASSERT_TRUE(insert_wallet(**conn, manual).ok());
  NewWallet address{"refused", "hot_wallet", "low", "address", kAddress, {}, {}, {}, {}, "bitcoin", {}, {}, {}, {}};
  auto refused = insert_wallet(**conn, address);
  // The refused insert reports the trigger's message; the outer transaction still commits, keeping
  // the first wallet and dropping every row of the second, so insert_wallet undoes only its own
  // writes.
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("address refused"), std::string::npos) << refused.error();
  ASSERT_TRUE((*tx)->commit().ok());

  Json list = ok("list_wallets");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["name"], "kept");
  // One security_config row: the refused wallet's row did not survive the commit.
  EXPECT_EQ(count("security_config"), 1);
}

TEST_F(AddWallet, DetectsTheKindOfPastedText) {
  // Surrounding whitespace is ignored and an origin-prefixed key counts as a descriptor. Prefixes
  // are grouped across networks (tpub as xpub, upub as ypub, vpub as zpub). Short texts such as
  // "bc1qabc" are classed by prefix alone, yet upper-case bech32 here is unknown, though
  // add_wallet accepts an upper-case address.
  std::vector<std::pair<std::string, std::string>> cases = {
      {"  wpkh(" + kXpub + "/0/*) ", "descriptor"},
      {"[73c5da0a/84'/0'/0']" + kXpub, "descriptor"},
      {kXpub, "xpub"},
      {kTpub, "xpub"},
      {kYpub, "ypub"},
      {"upub", "ypub"},
      {kVpub, "zpub"},
      {kZpubMulti, "unknown"},
      {"bc1qabc", "address"},
      {"tb1qabc", "address"},
      {"BC1QABC", "unknown"},
      {"bcrt1qabc", "address"},
      {"2N3oefVeg6stiTb5Kh3ozCSkaqmx91FDbsm", "address"},
      {"1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN2", "address"},
      {"", "unknown"},
      {" \n ", "unknown"},
  };
  for (const auto& [text, kind] : cases) EXPECT_EQ(ok("detect_source_type", {{"input", text}}), kind) << text;
}

// --- multisig ---

Json cosigner(const std::string& label, const std::string& xpub, Json fingerprint, Json path) {
  // A cosigner as the page sends it: empty id, not the user's own, no hardware model.
  return Json{{"id", ""},           {"label", label},        {"xpub", xpub},        {"fingerprint", fingerprint},
              {"derivation_path", path}, {"is_mine", false}, {"hardware_model", nullptr}};
}

// Multisig arguments use camelCase top-level keys with no "input" wrapper, unlike add_wallet.
Json multisig(Json cosigners, int64_t threshold = 2, const std::string& script_type = "p2wsh",
              const std::string& network = "bitcoin") {
  return Json{{"name", "Vault"},  {"custodyType", "multisig_vault"}, {"riskLevel", "low"}, {"network", network},
              {"thresholdM", threshold}, {"cosigners", cosigners},   {"scriptType", script_type}};
}

// A four-step hardened path; one case below prefixes it with "m/" to show both forms are accepted.
const std::string kPath = "48'/0'/0'/2'";

TEST_F(AddWallet, MultisigBuildsTheSortedDescriptorPairAndKeepsCosignersAsGiven) {
  Json c = cosigner("C", kKeyA, "AAAAAAAA", kPath);
  c["is_mine"] = true;
  c["hardware_model"] = "Signer One";
  Json w = ok("add_multisig_wallet",
              multisig(Json{c, cosigner("A", kKeyBAsZpub, "bbbbbbbb", "m/" + kPath), cosigner("B", kZpub, "73c5da0a", kPath)}));
  const std::string a = "[aaaaaaaa/48'/0'/0'/2']" + kKeyA, b = "[bbbbbbbb/48'/0'/0'/2']" + kKeyB,
                    z = "[73c5da0a/48'/0'/0'/2']" + kXpub;
  EXPECT_EQ(w["descriptor"], "wsh(sortedmulti(2," + a + "/0/*," + b + "/0/*," + z + "/0/*))");
  EXPECT_EQ(w["change_descriptor"], "wsh(sortedmulti(2," + a + "/1/*," + b + "/1/*," + z + "/1/*))");
  EXPECT_EQ(w["source_type"], "multisig_descriptor");
  EXPECT_EQ(w["color"], "#F7931A");
  EXPECT_TRUE(w["xpub"].is_null());
  EXPECT_TRUE(w["master_fingerprint"].is_null());
  EXPECT_EQ(count("security_config WHERE is_multisig = 1"), 1);

  Json config = ok("get_multisig_config", {{"walletId", w["id"]}});
  std::vector<std::string> keys;
  for (auto it = config.begin(); it != config.end(); ++it) keys.push_back(it.key());
  // The key order of the config answer is part of what is checked.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "wallet_id", "threshold_m", "total_n", "script_type", "cosigners"}));
  EXPECT_EQ(config["threshold_m"], 2);
  EXPECT_EQ(config["total_n"], 3);
  EXPECT_EQ(config["script_type"], "p2wsh");
  ASSERT_EQ(config["cosigners"].size(), 3u);
  Json first = config["cosigners"][0];
  // The stored id is generated, so it is removed before the whole cosigner is compared.
  first.erase("id");
  EXPECT_EQ(first, (Json{{"label", "C"}, {"xpub", kKeyA}, {"fingerprint", "AAAAAAAA"}, {"derivation_path", kPath},
                         {"is_mine", true}, {"hardware_model", "Signer One"}}));
  EXPECT_EQ(config["cosigners"][1]["label"], "A");
  EXPECT_EQ(config["cosigners"][1]["xpub"], kKeyBAsZpub);  // the text as given, not normalised
  EXPECT_EQ(config["cosigners"][1]["derivation_path"], "m/" + kPath);
  EXPECT_EQ(config["cosigners"][2]["label"], "B");

  Json single = ok("add_wallet", input("manual"));
  // A wallet that is not multisig, or an unknown id, answers null rather than an error.
  EXPECT_EQ(ok("get_multisig_config", {{"walletId", single["id"]}}), Json(nullptr));
  EXPECT_EQ(ok("get_multisig_config", {{"walletId", "nope"}}), Json(nullptr));
}

TEST_F(AddWallet, MultisigNestsInP2shForP2shP2wsh) {
  Json w = ok("add_multisig_wallet", multisig(Json{cosigner("A", kKeyA, "aaaaaaaa", kPath),
                                                   cosigner("B", kKeyB, "bbbbbbbb", kPath)},
                                              1, "p2sh-p2wsh"));
  EXPECT_EQ(w["descriptor"], "sh(wsh(sortedmulti(1,[aaaaaaaa/48'/0'/0'/2']" + kKeyA + "/0/*,[bbbbbbbb/48'/0'/0'/2']" +
                                 kKeyB + "/0/*)))");
}

TEST_F(AddWallet, MultisigRefusalsWriteNothing) {
  Json a = cosigner("A", kKeyA, "aaaaaaaa", kPath);
  Json b = cosigner("B", kKeyB, "bbbbbbbb", kPath);
  Json seed_label = cosigner(kSeed, kKeyA, "aaaaaaaa", kPath);
  Json no_fp = cosigner("Backup key", kKeyB, nullptr, kPath);
  Json blank_path = cosigner("B", kKeyB, "bbbbbbbb", "  ");
  Json twenty_one = Json::array();
  // 21 keys alternating b and a, more than the script allows, so the descriptor library refuses
  // it.
  for (int i = 0; i < 21; ++i) twenty_one.push_back(i % 2 ? a : b);
  Json wif_model = b;
  wif_model["hardware_model"] = kWif;
  struct Case {
    const char* what;
    Json args;
    std::string message;
  };
  // One cosigner whose label is a seed phrase gets the seed refusal, not the two-cosigner rule, so
  // screening runs before counting. Labels and hardware models are screened too. The threshold
  // bounds name n, here 2. A threshold of 256 fails at argument parsing, before any wallet rule.
  std::vector<Case> cases = {
      {"no cosigners", multisig(Json::array(), 1), "multisig requires at least 2 cosigners"},
      {"one cosigner", multisig(Json{a}, 1), "multisig requires at least 2 cosigners"},
      {"secret screen runs first", multisig(Json{seed_label}, 1), kSeedRefusal},
      {"hardware model screened", multisig(Json{a, wif_model}), kWifRefusal},
      {"xprv as a key", multisig(Json{a, cosigner("B", kXprv, "bbbbbbbb", kPath)}), kXprvRefusal},
      {"missing fingerprint",
       multisig(Json{a, no_fp}),
       "cosigner 'Backup key' is missing a master fingerprint and/or derivation path \xE2\x80\x94 both are required so "
       "Pelto can build a signable PSBT"},
      {"blank path", multisig(Json{a, blank_path}),
       "cosigner 'B' is missing a master fingerprint and/or derivation path \xE2\x80\x94 both are required so Pelto "
       "can build a signable PSBT"},
      {"threshold zero", multisig(Json{a, b}, 0), "multisig threshold must be between 1 and 2 (the number of cosigners)"},
      {"threshold above n", multisig(Json{a, b}, 3),
       "multisig threshold must be between 1 and 2 (the number of cosigners)"},
      {"taproot script type", multisig(Json{a, b}, 2, "p2tr"),
       "unsupported multisig script type: p2tr (use \"p2wsh\" or \"p2sh-p2wsh\")"},
      {"legacy p2sh script type", multisig(Json{a, b}, 2, "p2sh"),
       "unsupported multisig script type: p2sh (use \"p2wsh\" or \"p2sh-p2wsh\")"},
      {"bad fingerprint", multisig(Json{a, cosigner("B", kKeyB, "bbbbbbbz", kPath)}),
       "invalid signing origin: fingerprint 'bbbbbbbz' must be exactly 8 hex characters"},
      {"test-network key on mainnet", multisig(Json{a, cosigner("B", kTpub, "bbbbbbbb", kPath)}),
       "cosigner 'B': this extended public key belongs to the test networks (testnet, signet, regtest), but the "
       "wallet's network is bitcoin"},
      {"a network name in another letter case", multisig(Json{a, b}, 2, "p2wsh", "Testnet"),
       "network \"Testnet\" is not one of bitcoin, testnet, signet, regtest"},
      {"custody type outside the choices", [&] {
         Json m = multisig(Json{a, b});
         m["custodyType"] = "vault";
         return m;
       }(),
       "custody type \"vault\" is not one of cold_storage, multisig_vault, hot_wallet, lightning, mining, exchange, "
       "etf, retirement, other"},
      {"more keys than a script holds", multisig(twenty_one, 2), "invalid descriptor: …"},
      {"threshold outside 0..255", multisig(Json{a, b}, 256),
       "invalid args `thresholdM` for command `add_multisig_wallet`: …"},
  };
  for (const Case& c : cases) {
    // Each multisig refusal must leave all five tables empty as well.
    expect_message(err("add_multisig_wallet", c.args), c.message, c.what);
    expect_nothing_written(c.what);
  }
}

TEST_F(AddWallet, AMultisigInsertRefusedHalfwayLeavesNoRows) {
  // Refuses only the cosigner with sort_order 1, the second one, so the wallet and first cosigner
  // rows are written before the abort.
  exec("CREATE TRIGGER refuse_second BEFORE INSERT ON multisig_cosigners WHEN NEW.sort_order = 1 "
       "BEGIN SELECT RAISE(ABORT, 'cosigner refused'); END");
  std::string message = err("add_multisig_wallet", multisig(Json{cosigner("A", kKeyA, "aaaaaaaa", kPath),
                                                                 cosigner("B", kKeyB, "bbbbbbbb", kPath)}));
  EXPECT_NE(message.find("cosigner refused"), std::string::npos) << message;
  // Those earlier rows are gone too: the multisig insert is undone as a whole.
  expect_nothing_written("refused second cosigner");
}

TEST_F(AddWallet, KeysAndAddressesThatHoldAKeyLikeWindowByChanceAreWatched) {
  // Each form of the whole, checksum-verified key or address is accepted: as xpub, inside a
  // descriptor, as a cosigner and as an address, giving four wallets.
  Json as_xpub = ok("add_wallet", input("xpub", {{"xpub", kChanceXpub}, {"master_fingerprint", kChanceXpubFingerprint},
                                                 {"derivation_path", kChanceXpubPath}}));
  EXPECT_EQ(as_xpub["xpub"], kChanceXpub);
  Json in_descriptor =
      ok("add_wallet", input("descriptor", {{"descriptor", "wpkh([" + kChanceXpubFingerprint + "/11909]" + kChanceXpub + "/<0;1>/*)"}}));
  EXPECT_NE(in_descriptor["descriptor"].get<std::string>().find(kChanceXpub), std::string::npos);
  Json cosigned = ok("add_multisig_wallet", multisig(Json{cosigner("Chance", kChanceXpub, kChanceXpubFingerprint, kPath),
                                                          cosigner("A", kKeyA, "aaaaaaaa", kPath)}));
  EXPECT_NE(cosigned["descriptor"].get<std::string>().find(kChanceXpub), std::string::npos);
  Json address = ok("add_wallet", input("address", {{"descriptor", kChanceAddress}}));
  EXPECT_EQ(address["descriptor"], kChanceAddress);
  EXPECT_EQ(count("wallets"), 4);

  // The exemption needs the whole, checksum-verified key: cut short or altered, it is refused as before.
  const std::string cut = kChanceXpub.substr(0, 90);
  expect_message(err("add_wallet", input("xpub", {{"xpub", cut}})), kXprvRefusal, "cut xpub");
  expect_message(err("add_wallet", input("descriptor", {{"descriptor", "wpkh(" + cut + "/0/*)"}})), kXprvRefusal,
                 "cut xpub in a descriptor");
  expect_message(err("add_multisig_wallet", multisig(Json{cosigner("Chance", cut, kChanceXpubFingerprint, kPath),
                                                          cosigner("A", kKeyA, "aaaaaaaa", kPath)})),
                 kXprvRefusal, "cut xpub as a cosigner");
  // One letter added to the address also breaks the exemption.
  expect_message(err("add_wallet", input("address", {{"descriptor", kChanceAddress + "q"}})), kXprvRefusal,
                 "address with a letter glued on");
  // The four refusals added nothing.
  EXPECT_EQ(count("wallets"), 4);
}

// Each packet cosigner becomes a Cosigner with an empty id and is_mine false; label, key and the
// optional fields are copied as given, and an absent optional stays absent.
TEST(CosignersFromPacket, CopiesTheKeysWithEmptyIdsAndNotMine) {
  struct PacketCosigner {
    std::string label, xpub;
    std::optional<std::string> fingerprint, derivation_path, hardware_model;
  };
  std::vector<PacketCosigner> packet = {{"A", "xpubA", "aaaaaaaa", "48'/0'/0'/2'", "Signer Two"},
                                        {"B", "xpubB", std::nullopt, std::nullopt, std::nullopt}};
  std::vector<Cosigner> out = cosigners_from_packet(packet);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].id, "");
  EXPECT_EQ(out[0].label, "A");
  EXPECT_EQ(out[0].fingerprint, "aaaaaaaa");
  EXPECT_EQ(out[0].hardware_model, "Signer Two");
  EXPECT_FALSE(out[0].is_mine);
  EXPECT_FALSE(out[1].derivation_path.has_value());
}

}  // namespace
}  // namespace pelto
