/*
 * Drives the vault commands through the dispatcher on the fixture's fresh database and empty
 * vault. The tests cover the shape of the status answer, set-up, lock and unlock with their exact
 * error texts, the byte-counted passphrase minimum, argument errors, refusal of damaged stored KDF
 * parameters, the sealing helpers' locked messages, and a missing vault slot or database. Each
 * test gets its own temporary database from the fixture, so no test depends on another's
 * leftovers. One test runs only when two environment variables are set: it reopens the state in a
 * given folder and keeps that folder, so that another program can seal or open the same vault.
 */
#include <chrono>
#include <cstdlib>

#include "crypto/sealing.h"
#include "vault_fixture.h"

namespace pelto {
namespace {

using testing::VaultFixture;
// At 28 bytes this passes the 8-byte minimum that vault_init enforces.
constexpr const char* kPass = "correct horse battery staple";

class VaultCommands : public VaultFixture {};

TEST_F(VaultCommands, StatusOnAFreshDatabase) {
  Json status = ok("vault_status");
  std::vector<std::string> keys;
  // Collecting the keys by iteration also checks their order, so reordering the status fields
  // fails this test, not just dropping one.
  for (auto it = status.begin(); it != status.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"initialized", "unlocked", "keychain_remembered", "keychain_supported",
                                            "platform", "os"}));
  EXPECT_EQ(status["initialized"], false);
  EXPECT_EQ(status["unlocked"], false);
  EXPECT_EQ(status["keychain_remembered"], false);
  // Support depends on the credential store of the machine running the test, so only the type is
  // fixed here.
  EXPECT_TRUE(status["keychain_supported"].is_boolean());
  EXPECT_EQ(status["platform"], "desktop");
  EXPECT_EQ(status["os"], "linux");
}

TEST_F(VaultCommands, SetUpLockAndUnlock) {
  EXPECT_EQ(error_of("vault_unlock", pass(kPass)), "vault has not been initialized yet");
  // "7 bytes" is exactly seven characters, one short of the minimum, and the refusal comes before
  // anything is written: no kdf_params row exists afterwards.
  EXPECT_EQ(error_of("vault_init", pass("7 bytes")), "passphrase must be at least 8 characters");
  EXPECT_FALSE(meta("kdf_params"));

  ok("vault_init", pass(kPass));
  EXPECT_TRUE(unlocked());
  auto stored = meta("kdf_params");
  ASSERT_TRUE(stored);
  auto params = parse_kdf_params(*stored);
  ASSERT_TRUE(params.ok());
  // Parsing the stored text and writing it back gives the same text, so what vault_init stores is
  // already the writer's own compact form.
  EXPECT_EQ(write_kdf_params(*params), *stored);  // compact, in field order

  // Too short is refused first, even on a set-up vault; a second set-up changes nothing.
  EXPECT_EQ(error_of("vault_init", pass("7 bytes")), "passphrase must be at least 8 characters");
  // A second set-up with a valid passphrase is refused and the stored parameters stay byte for
  // byte the same, so no new salt or canary replaced them.
  EXPECT_EQ(error_of("vault_init", pass("another passphrase")), "vault is already initialized");
  EXPECT_EQ(meta("kdf_params"), stored);

  ok("vault_lock");
  EXPECT_FALSE(unlocked());
  ok("vault_lock");  // locking a locked vault answers null
  // The empty passphrase gets "incorrect passphrase", not the length message, so unlock does not
  // apply the 8-character rule; the trailing-space case shows the passphrase is not trimmed.
  EXPECT_EQ(error_of("vault_unlock", pass("")), "incorrect passphrase");
  EXPECT_EQ(error_of("vault_unlock", pass(std::string(kPass) + " ")), "incorrect passphrase");
  EXPECT_FALSE(unlocked());
  ok("vault_unlock", pass(kPass));
  EXPECT_TRUE(unlocked());

  // While unlocked: a wrong passphrase leaves the key in place, the right one unlocks again.
  auto before = *(*state_->vault_from_state())->copy_key();
  EXPECT_EQ(error_of("vault_unlock", pass("wrong passphrase")), "incorrect passphrase");
  EXPECT_TRUE(*(*state_->vault_from_state())->copy_key() == before);
  ok("vault_unlock", pass(kPass));
  EXPECT_TRUE(*(*state_->vault_from_state())->copy_key() == before);
  Json status = ok("vault_status");
  EXPECT_EQ(status["initialized"], true);
  EXPECT_EQ(status["unlocked"], true);
}

TEST_F(VaultCommands, MultiBytePassphraseCountsBytes) {
  // Three characters of three bytes each: nine bytes, long enough.
  ok("vault_init", pass("\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac"));
  ok("vault_lock");
  // The same bytes unlock again, so the multi-byte text reaches derivation unchanged at both
  // set-up and unlock.
  ok("vault_unlock", pass("\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac"));
}

TEST_F(VaultCommands, ArgumentErrors) {
  // The message names both the key and the command; here remember is present and only passphrase
  // is missing.
  EXPECT_EQ(error_of("vault_init", Json{{"remember", false}}),
            "invalid args `passphrase` for command `vault_init`: command vault_init missing required key passphrase");
  // remember is required on unlock too; leaving it out is an argument error, not a default of
  // false.
  EXPECT_NE(error_of("vault_unlock", Json{{"passphrase", kPass}}).find("missing required key remember"),
            std::string::npos);
}

TEST_F(VaultCommands, DamagedOrHostileStoredParameters) {
  ok("vault_init", pass(kPass));
  ok("vault_lock");
  auto good = *parse_kdf_params(*meta("kdf_params"));
  struct Case {
    const char* name;
    std::string stored;
    std::string error_start;
  };
  // Copies the good parameters, applies one change and writes them back in stored form, so each
  // case differs from a valid record in a single field.
  auto with = [&](auto change) {
    KdfParams p = good;
    change(p);
    return write_kdf_params(p);
  };
  // The first four numeric values are far past any bound a derivation could finish in reasonable
  // time; the three-character salt is too short; the canary case keeps every bound valid, so
  // derivation runs and only the canary check fails.
  const std::vector<Case> cases = {
      {"not JSON", "{", "[json.exception.parse_error"},
      {"huge memory", with([](KdfParams& p) { p.mem_cost_kib = 4294967295u; }), "kdf error: memory cost"},
      {"many passes", with([](KdfParams& p) { p.time_cost = 4294967295u; }), "kdf error: time cost"},
      {"many lanes", with([](KdfParams& p) { p.parallelism = 16777216u; }), "kdf error: parallelism"},
      {"short salt", with([](KdfParams& p) { p.salt_b64 = "AAA"; }), "kdf error: salt must be"},
      {"canary not base64", with([](KdfParams& p) { p.canary_ct_b64 = "***"; }),
       "decryption failure (data may be corrupt or key is wrong)"},
  };
  for (const auto& c : cases) {
    set_meta("kdf_params", c.stored);
    auto started = std::chrono::steady_clock::now();
    std::string error = error_of("vault_unlock", pass(kPass));
    // rfind with position 0 is a starts-with test, so only the fixed start of each message is
    // compared.
    EXPECT_EQ(error.rfind(c.error_start, 0), 0u) << c.name << ": " << error;
    // Parameters out of bounds are refused before any derivation (the canary case derives for real).
    if (std::string(c.error_start).rfind("kdf error", 0) == 0) {
      // Such a derivation would run for hours; a refusal is far below this even on a loaded machine.
      EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15)) << c.name;
    }
    // Whatever the refusal, the vault stays locked.
    EXPECT_FALSE(unlocked()) << c.name;
  }
}

TEST_F(VaultCommands, SealingHelpersFollowTheVault) {
  // Without a reason argument the helper answers the plain "vault is locked"; passing
  // kLockedBeforeStoringRpc or kLockedToUseToken swaps in the longer message seen below.
  EXPECT_EQ(seal_with_vault(*state_, "secret").error(), "vault is locked");
  ok("vault_init", pass(kPass));
  auto sealed = seal_with_vault(*state_, "secret", kLockedBeforeStoringRpc);
  ASSERT_TRUE(sealed.ok());
  EXPECT_EQ(open_with_vault(*state_, sealed->nonce, sealed->ciphertext)->view(), "secret");
  ok("vault_lock");
  EXPECT_EQ(seal_with_vault(*state_, "secret", kLockedBeforeStoringRpc).error(),
            "vault is locked — unlock it before storing RPC credentials");
  EXPECT_EQ(open_with_vault(*state_, sealed->nonce, sealed->ciphertext, kLockedToUseToken).error(),
            "vault is locked — unlock it to use the explorer API token");
  // While locked this variant answers ok with an empty optional instead of an error, and once
  // unlocked it opens the same sealed value as open_with_vault.
  auto absent = open_with_vault_if_unlocked(*state_, sealed->nonce, sealed->ciphertext);
  ASSERT_TRUE(absent.ok());
  EXPECT_FALSE(absent->has_value());
  ok("vault_unlock", pass(kPass));
  EXPECT_EQ((*open_with_vault_if_unlocked(*state_, sealed->nonce, sealed->ciphertext))->view(), "secret");
}

TEST_F(VaultCommands, NoVaultSlot) {
  // An empty vault slot gives "vault not initialized", a different text from the "has not been
  // initialized yet" of a database with no set-up.
  state_->set_vault(nullptr);
  EXPECT_EQ(error_of("vault_lock"), "vault not initialized");
  EXPECT_EQ(seal_with_vault(*state_, "x").error(), "vault not initialized");
}

TEST_F(VaultCommands, NoDatabase) {
  // With the pool taken away, every command that needs the database, set_auto_lock included,
  // answers kNoDatabaseText.
  state_->take_pool();
  EXPECT_EQ(error_of("vault_status"), kNoDatabaseText);
  EXPECT_EQ(error_of("vault_init", pass(kPass)), kNoDatabaseText);
  EXPECT_EQ(error_of("set_auto_lock", Json{{"minutes", 15}}), kNoDatabaseText);
}

TEST_F(VaultCommands, KeychainHelperChecksPassphraseFirst) {
  // The passphrase is checked for presence before the vault is checked for set-up: with no set-up,
  // a missing passphrase still gets this message, while a given one gets "not initialized".
  EXPECT_EQ(error_of("set_keychain_helper", Json{{"enabled", true}}), "enter your vault passphrase to turn this on");
  EXPECT_EQ(error_of("set_keychain_helper", Json{{"enabled", true}, {"passphrase", kPass}}),
            "vault has not been initialized yet");
  ok("vault_init", pass(kPass));
  // An empty passphrase counts as missing, not as a wrong one.
  EXPECT_EQ(error_of("set_keychain_helper", Json{{"enabled", true}, {"passphrase", ""}}),
            "enter your vault passphrase to turn this on");
  EXPECT_EQ(error_of("set_keychain_helper", Json{{"enabled", true}, {"passphrase", "not it at all"}}),
            "that isn't the vault passphrase");
  // Flag off with a credential possibly left behind: the store is not read.
  set_meta("keychain_opt_in", "0");
  EXPECT_EQ(ok("vault_try_keychain_unlock"), false);
}

// Seals a vault for the independent reader (cmake/tests/vault_python.cmake), or opens one that the
// reader made; skipped in the ordinary run.
TEST_F(VaultCommands, IndependentReaderExchange) {
  const char* out_dir = std::getenv("PELTO_VAULT_EXCHANGE_DIR");
  const char* mode = std::getenv("PELTO_VAULT_EXCHANGE_MODE");
  // Both variables must be set; otherwise the test is skipped.
  if (out_dir == nullptr || mode == nullptr) GTEST_SKIP() << "run by the vault_python stage";
  // Drops the fixture's own state and its database before reopening everything in the shared
  // folder.
  state_.reset();
  open_in(out_dir);
  // Keeps the folder after TearDown so the other side of the exchange can read the vault.
  keep_dir_ = true;
  // Contains a multi-byte character, so both sides must agree on the passphrase's bytes, not only
  // on ASCII.
  const std::string passphrase = "correct horse battery staple ✓";
  // "seal" creates the vault; any other mode expects an existing vault and also checks that a
  // passphrase one byte longer is refused.
  if (std::string(mode) == "seal") {
    ok("vault_init", pass(passphrase));
  } else {
    ok("vault_unlock", pass(passphrase));
    EXPECT_TRUE(unlocked());
    EXPECT_EQ(error_of("vault_unlock", pass(passphrase + "x")), "incorrect passphrase");
  }
}

}  // namespace
}  // namespace pelto
