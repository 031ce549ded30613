/*
 * Tests for the wallet-input helpers. They cover Unicode white space, the secret screen's refusal
 * messages, network and address checks, key origins, extended-key prefix normalization, single-key
 * kinds, error texts and descriptor splitting or change derivation. Each test calls free functions
 * from the bitcoin headers on fixed inputs and compares the exact result or error text, so a
 * change to any message wording shows up here. The key constants below are only used as
 * base58check strings; the prefix test shows how they relate to one another.
 */
#include <gtest/gtest.h>

#include "bitcoin/descriptors.h"
#include "bitcoin/secret_screen.h"
#include "bitcoin/wallet_descriptors.h"
#include "bitcoin/wallet_input.h"
#include "util/unicode.h"

namespace pelto::bitcoin {
namespace {

// normalize_extended_key turns this on mainnet into kXpub84 exactly, so the two share one payload
// under different prefixes.
constexpr const char* kZpub =
    "zpub6rFR7y4Q2AijBEqTUquhVz398htDFrtymD9xYYfG1m4wAcvPhXNfE3EfH1r1ADqtfSdVCToUG868RvUUkgDKf31mGDtKsAYz2oz2AGutZYs";
constexpr const char* kXpub84 =
    "xpub6CatWdiZiodmUeTDp8LT5or8nmbKNcuyvz7WyksVFkKB4RHwCD3XyuvPEbvqAQY3rAPshWcMLoP2fMFMKHPJ4ZeZXYVUhLv1VMrjPC7PW6V";
// On each test network this normalizes to kTpub84, in the same way kZpub maps to kXpub84 on
// mainnet.
constexpr const char* kVpub =
    "vpub5Y6cjg78GGuNLsaPhmYsiw4gYX3HoQiRBiSwDaBXKUafCt9bNwWQiitDk5VZ5BVxYnQdwoTyXSs2JHRPAgjAvtbBrf8ZhDYe2jWAqvZVnsc";
constexpr const char* kTpub84 =
    "tpubDC8msFGeGuwnKG9Upg7DM2b4DaRqg3CUZa5g8v2SRQ6K4NSkxUgd7HsL2XVWbVm39yBA4LAxysQAm397zwQSQoQgewGiYZqrA9DsP4zbQ1M";
// Under normalization this is classed as WshMulti rather than Wpkh.
constexpr const char* kZpubMultisig =
    "Zpub72fQ9WMrNv6C82dWAPsM1Kwxg7eJk9UxVkLzCavrzUCB7WoHc3t4DPUs8rRAsyzYFsumoR8YL4hC9ZNagVrvELeSZTrpaxanTvtudcoJqhA";

TEST(UnicodeWhiteSpace, TrimSplitAndCount) {
  // U+00A0, U+2003, U+3000, U+0085, U+2028 and ASCII space, tab and line feed all count.
  EXPECT_EQ(trim_white_space("\xc2\xa0\xe2\x80\x83 abc\t\xe3\x80\x80\n"), "abc");
  EXPECT_EQ(trim_white_space("\xc2\x85\xe2\x80\xa8"), "");
  // Runs of white space, including the two adjacent ASCII spaces, yield no empty words, so four
  // words come out.
  auto words = split_white_space("\xe2\x80\x83one\xc2\xa0two  three\xe2\x80\xafx");
  ASSERT_EQ(words.size(), 4u);
  EXPECT_EQ(words[1], "two");
  EXPECT_EQ(words[3], "x");
  // Zero-width space (U+200B) is not white space; neither is an invalid byte.
  EXPECT_EQ(trim_white_space("\xe2\x80\x8b"), "\xe2\x80\x8b");
  EXPECT_EQ(trim_white_space(" \xff "), "\xff");
  // The four characters are one, two, three and four bytes long, so ten bytes count as four scalar
  // values.
  EXPECT_EQ(count_scalar_values("a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"), 4u);
}

// Each case names the single message screen_secret_text must return, or none. Where text could
// match more than one check, the expected message shows which check is applied first.
TEST(SecretScreen, RefusalsInOrder) {
  // Twelve list words are refused, and so are twenty-four (the doubled case). Eleven, thirteen
  // (with "zoo") or twenty-five words pass, and so does any word with a changed letter, digit,
  // apostrophe or non-list character.
  const std::string twelve = "abandon ability able about above absent absorb abstract absurd abuse access accident";
  // A 51-character key: replacing its 21st character with '0', which is not a base58 character,
  // makes it pass.
  const std::string wif51 = "5HueCGU8rMjxEXxiPuD5BDku4MkFqeZyd4dZ1jvhTVqvbTLvyTJ";
  // Changing the first character of this key to '5' makes it pass, so a key is not refused on its
  // length and leading character alone.
  const std::string wif_c = "cMahea7zqjxrtgAbB7LSGbcQUr1uX1ojuat9jZodMN87JcbXMTcA";
  // The window alone is refused, lowercase only: the all-uppercase form passes, and so does the
  // window cut to 23 characters.
  const std::string xprv_window = "xprv9s21ZrQH143K3QTDL4LX";
  struct Case {
    std::string text;
    const char* refusal;  // nullptr: passes
  } cases[] = {
      {"", nullptr},
      {" \t\xe3\x80\x80", nullptr},
      {twelve, kSeedPhraseMessage},
      {"abandon\nability\table about above absent absorb abstract absurd abuse access accident", kSeedPhraseMessage},
      {"ABANDON ABILITY ABLE ABOUT ABOVE ABSENT ABSORB ABSTRACT ABSURD ABUSE ACCESS ACCIDENT", kSeedPhraseMessage},
      {std::string("\xc2\xa0") + twelve + "\xe2\x80\x83", kSeedPhraseMessage},
      {"abandon ability able about above absent absorb abstract absurd abuse access", nullptr},
      {twelve + " zoo", nullptr},
      {"abandonnnn ability able about above absent absorb abstract absurd abuse access accident", nullptr},
      {"aband0n ability able about above absent absorb abstract absurd abuse access accident", nullptr},
      {"abandon abil'ty able about above absent absorb abstract absurd abuse access accident", nullptr},
      {"abandon \xc3\xa9t\xc3\xa9 able about above absent absorb abstract absurd abuse access accident", nullptr},
      {twelve + " " + twelve, kSeedPhraseMessage},
      {twelve + " " + twelve + " zoo", nullptr},
      {std::string("  ") + wif51 + " ", kWifMessage},
      {wif51.substr(0, 20) + "0" + wif51.substr(21), nullptr},
      {wif_c, kWifMessage},
      {std::string("5") + wif_c.substr(1), nullptr},
      {kXpub84, nullptr},
      {xprv_window, kPrivateKeyMaterialMessage},
      {std::string("wpkh([73c5da0a/84'/0'/0']") + xprv_window + "abc/0/*)", kPrivateKeyMaterialMessage},
      // 51 characters beginning with 5 and holding a key window: the key-material test wins.
      {std::string("5") + xprv_window + std::string(26, 'a'), kPrivateKeyMaterialMessage},
      {"XPRV9s21ZrQH143K3QTDL4LX", nullptr},
      {"xprv9s21ZrQH143K3QTDL4L", nullptr},
  };
  // ASSERT_TRUE stops the case before *r is read, because dereferencing an empty optional is
  // undefined.
  for (const auto& c : cases) {
    auto r = screen_secret_text(c.text);
    if (c.refusal) {
      ASSERT_TRUE(r.has_value()) << c.text;
      EXPECT_EQ(*r, c.refusal) << c.text;
    } else {
      EXPECT_FALSE(r.has_value()) << c.text;
    }
  }
}

// Only the exact lowercase names select a test network. Everything else, including "Testnet", the
// empty string and "mainnet", falls back to Mainnet.
TEST(WalletInput, NetworksAndAddresses) {
  EXPECT_EQ(parse_network("testnet"), Network::Testnet);
  EXPECT_EQ(parse_network("signet"), Network::Signet);
  EXPECT_EQ(parse_network("regtest"), Network::Regtest);
  for (const char* t : {"Testnet", "", "bitcoin", "mainnet"}) EXPECT_EQ(parse_network(t), Network::Mainnet) << t;

  // The bech32 address and the base58 address are both refused on mainnet with the same message.
  // The message lists the three test networks together because they share these address forms.
  for (const char* a : {"tb1q6rz28mcfaxtmd6v789l9rrlrusdprr9pqcpvkl", "mkpZhYtJu2r87Js3pDiWJDmPte2NRZ8bJV"}) {
    EXPECT_EQ(check_address_for_network(a, Network::Mainnet).error(),
              "invalid address: this address belongs to the test networks (testnet, signet, regtest), but the "
              "wallet's network is bitcoin")
        << a;
  }
  EXPECT_EQ(check_address_for_network("bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu", Network::Signet).error(),
            "invalid address: this address belongs to mainnet (bitcoin), but the wallet's network is signet");
  for (const char* a : {"tb1q6rz28mcfaxtmd6v789l9rrlrusdprr9pqcpvkl", "mkpZhYtJu2r87Js3pDiWJDmPte2NRZ8bJV",
                        "2Mww8dCYPUpKHofjgcXcBCEGmniw9CoaiD2"})
    EXPECT_TRUE(check_address_for_network(a, Network::Testnet).ok()) << a;
  // An all-uppercase bech32 address is accepted on signet and returned lowercased, so the returned
  // value, not the input, is what should be stored.
  EXPECT_EQ(*check_address_for_network("TB1Q6RZ28MCFAXTMD6V789L9RRLRUSDPRR9PQCPVKL", Network::Signet),
            "tb1q6rz28mcfaxtmd6v789l9rrlrusdprr9pqcpvkl");
  // Leading white space is not trimmed, so a pasted address with a stray space fails.
  EXPECT_FALSE(check_address_for_network(" bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu", Network::Mainnet).ok());
}

// build_key_origin trims and lowercases the fingerprint. It drops a leading "m" and turns 'h'
// hardened marks into apostrophes. A path of just "m" (even " m/ ") gives the bare fingerprint in
// brackets.
TEST(WalletInput, KeyOrigins) {
  struct Case {
    const char* fingerprint;
    const char* path;
    const char* result;  // the origin, or the whole message
  } cases[] = {
      {" 73C5DA0A ", "m/84h/0h/0h", "[73c5da0a/84'/0'/0']"},
      {"73c5da0a", "84'/0'/0'", "[73c5da0a/84'/0'/0']"},
      {"73c5da0a", "84h/0h/0h", "[73c5da0a/84'/0'/0']"},
      {"73c5da0a", "48'/0'/0'/2'", "[73c5da0a/48'/0'/0'/2']"},
      {"73c5da0a", "m", "[73c5da0a]"},
      {"73c5da0a", " m/ ", "[73c5da0a]"},
      {"73c5da0", "m/84'", "invalid signing origin: fingerprint '73c5da0' must be exactly 8 hex characters"},
      {"73C5DA0G", "m/84'", "invalid signing origin: fingerprint '73C5DA0G' must be exactly 8 hex characters"},
      {"73c5da0a", "84'//0'", "invalid signing origin: derivation path '84'//0'' is invalid: a path step is empty"},
      {"73c5da0a", "84x/0'", "invalid signing origin: derivation path '84x/0'' is invalid: a path step is not a number"},
      {"73c5da0a", "m/2147483648", "invalid signing origin: derivation path 'm/2147483648' is invalid: a path step is 2^31 or larger"},
      // A long text is not repeated: it could be a secret pasted into the wrong field.
      {"73c5da0a", "abandon ability able about above absent absorb",
       "invalid signing origin: derivation path '(46 characters)' is invalid: a path step is not a number"},
  };
  // A good result and an error are compared against the same column, so each case holds either the
  // origin or the full message.
  for (const auto& c : cases) {
    auto r = build_key_origin(c.fingerprint, c.path);
    EXPECT_EQ(r.ok() ? *r : r.error(), c.result) << c.fingerprint << " " << c.path;
  }
}

// The prefix decides both the network check and the kind. A test-network prefix on mainnet, or a
// mainnet one on testnet, is refused before the key is used.
TEST(WalletInput, ExtendedKeyPrefixes) {
  auto z = normalize_extended_key(kZpub, Network::Mainnet);
  ASSERT_TRUE(z.ok());
  EXPECT_EQ(z->key, kXpub84);
  EXPECT_EQ(z->kind, KeyPrefixKind::Wpkh);
  for (Network n : {Network::Testnet, Network::Signet, Network::Regtest}) {
    auto v = normalize_extended_key(kVpub, n);
    ASSERT_TRUE(v.ok());
    EXPECT_EQ(v->key, kTpub84);
    EXPECT_EQ(v->kind, KeyPrefixKind::Wpkh);
  }
  EXPECT_EQ(normalize_extended_key(kZpubMultisig, Network::Mainnet)->kind, KeyPrefixKind::WshMulti);
  EXPECT_EQ(normalize_extended_key(kXpub84, Network::Mainnet)->kind, KeyPrefixKind::Legacy);
  EXPECT_EQ(normalize_extended_key(kVpub, Network::Mainnet).error(), "unrecognized extended public key prefix");
  EXPECT_EQ(normalize_extended_key(kXpub84, Network::Testnet).error(), "unrecognized extended public key prefix");
  // One changed character is enough to break the base58check checksum, and the error names the
  // decode failure.
  std::string changed = kZpub;
  changed[20] = changed[20] == 'a' ? 'b' : 'a';
  EXPECT_EQ(normalize_extended_key(changed, Network::Mainnet).error(),
            "base58check decode failed: base58check checksum mismatch");
  EXPECT_EQ(normalize_extended_key("", Network::Mainnet).error(), "base58check decode failed: base58check data is too short");
}

// A Legacy prefix takes its kind from the path's purpose: 49 gives ShWpkh, 84 gives Wpkh, and 86
// leaves it Legacy. A Wpkh prefix keeps its kind with purpose 86 or with no path. A ShWpkh prefix
// with purpose 84 is a conflict and fails.
TEST(WalletInput, SingleKeyKinds) {
  EXPECT_EQ(*single_key_kind(KeyPrefixKind::Legacy, "m/49'/0'/0'"), KeyPrefixKind::ShWpkh);
  EXPECT_EQ(*single_key_kind(KeyPrefixKind::Legacy, "m/m/84H/0'/0'"), KeyPrefixKind::Wpkh);
  EXPECT_EQ(*single_key_kind(KeyPrefixKind::Legacy, "86'/0'/0'"), KeyPrefixKind::Legacy);
  EXPECT_EQ(*single_key_kind(KeyPrefixKind::Wpkh, "86'/0'/0'"), KeyPrefixKind::Wpkh);
  EXPECT_EQ(*single_key_kind(KeyPrefixKind::Wpkh, std::nullopt), KeyPrefixKind::Wpkh);
  EXPECT_EQ(single_key_kind(KeyPrefixKind::ShWpkh, "84'/0'/0'").error(),
            "invalid signing origin: key prefix implies ShWpkh but derivation path purpose implies Wpkh");
  // purpose_kind trims white space and accepts 'h'. Purpose 48 yields no kind.
  EXPECT_EQ(purpose_kind(" 44h "), KeyPrefixKind::Legacy);
  EXPECT_EQ(purpose_kind("48'/0'/0'/2'"), std::nullopt);
}

// Each error kind has a fixed text. The second field is placed into the text where the message
// uses it and is ignored by TooFewCosigners.
TEST(WalletInput, ErrorTexts) {
  EXPECT_EQ(format_wallet_input_error({WalletInputErrorKind::TooFewCosigners, ""}), "multisig requires at least 2 cosigners");
  EXPECT_EQ(format_wallet_input_error({WalletInputErrorKind::MissingCosignerOrigin, "Alice"}),
            "cosigner 'Alice' is missing a master fingerprint and/or derivation path — both are required so Pelto can "
            "build a signable PSBT");
  EXPECT_EQ(format_wallet_input_error({WalletInputErrorKind::InvalidXpub, "x"}), "invalid extended public key: x");
}

// parse_wallet_descriptor returns ok holding an optional. The optional holds a receive/change pair
// when a <0;1> step was split, and is empty when the descriptor was only checked.
TEST(WalletDescriptors, SplitAndDeriveChange) {
  const std::string key = std::string("[73c5da0a/84'/0'/0']") + kXpub84;
  // A multipath pair splits into its halves, each with its checksum; white space around it does not matter.
  auto pair = parse_wallet_descriptor("\xe2\x80\x83 wpkh(" + key + "/<0;1>/*)\n");
  ASSERT_TRUE(pair.ok()) << pair.error();
  ASSERT_TRUE(pair->has_value());
  const std::string receive = "wpkh(" + key + "/0/*)", change = "wpkh(" + key + "/1/*)";
  EXPECT_EQ((*pair)->receive, receive + "#" + *descriptor_checksum(receive));
  EXPECT_EQ((*pair)->change, change + "#" + *descriptor_checksum(change));
  // A descriptor without a multipath step is checked, not split.
  auto single = parse_wallet_descriptor(receive + "#" + *descriptor_checksum(receive));
  ASSERT_TRUE(single.ok());
  EXPECT_FALSE(single->has_value());
  // Only two branches are accepted: three branches fail with a message that counts them.
  EXPECT_EQ(parse_wallet_descriptor("wpkh(" + key + "/<0;1;2>/*)").error(),
            "invalid descriptor: this descriptor has 3 branches; Pelto takes a receive/change pair such as <0;1>");
  EXPECT_EQ(parse_wallet_descriptor(receive + "#aaaaaaaa").error(), "invalid descriptor: the checksum does not match");
  EXPECT_EQ(parse_wallet_descriptor("wpkh(L4rK1yDtCWekvXuE6oXD9jCYfFNV2cWRpVuPLBcCU2z8TrisoyY1)").error(),
            "private key material is not stored");

  struct Case {
    std::optional<std::string> given;
    std::string receive;
    std::optional<std::string> change;
  } cases[] = {
      {std::nullopt, receive, change},
      {std::nullopt, " " + receive + "#" + *descriptor_checksum(receive), change},
      {std::nullopt, change, std::nullopt},
      {std::nullopt, "wpkh(" + key + "/<0;1>/*)", std::nullopt},
      {std::string("not a descriptor"), receive, std::string("not a descriptor")},
      {std::nullopt, "wsh(multi(2,A/0/*,B/0/*,C/1/*))", std::string("wsh(multi(2,A/1/*,B/1/*,C/1/*))")},
  };
  for (const auto& c : cases) EXPECT_EQ(derive_change_descriptor(c.given, c.receive), c.change) << c.receive;

  auto built = single_key_descriptors(KeyPrefixKind::ShWpkh, "[73c5da0a/49'/0'/0']", "xpubX");
  ASSERT_TRUE(built.has_value());
  EXPECT_EQ(built->receive, "sh(wpkh([73c5da0a/49'/0'/0']xpubX/0/*))");
  EXPECT_EQ(built->change, "sh(wpkh([73c5da0a/49'/0'/0']xpubX/1/*))");
  EXPECT_EQ(single_key_descriptors(KeyPrefixKind::Legacy, "", "K")->receive, "pkh(K/0/*)");
  EXPECT_FALSE(single_key_descriptors(KeyPrefixKind::WshMulti, "", "K").has_value());
}

}  // namespace
}  // namespace pelto::bitcoin
