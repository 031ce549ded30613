// The credential store for real: these run inside a private D-Bus session with a gnome-keyring of their
// own (cmake/tests/keychain.cmake); in the ordinary run they are skipped.
#include <libsecret/secret.h>

#include <cstdlib>

#include "host/credential_store.h"
#include "vault_fixture.h"

namespace pelto {
namespace {

using testing::VaultFixture;
constexpr const char* kPass = "correct horse battery staple";

bool in_keychain_session() {
  const char* set = std::getenv("PELTO_KEYCHAIN_TEST");
  return set != nullptr && std::string_view(set) == "1";
}

std::optional<std::string> remembered() {
  auto got = credential_store().get_password(kKeychainService, kKeychainUser);
  EXPECT_TRUE(got.ok()) << got.error();
  if (!got.ok() || !got->has_value()) return std::nullopt;
  return std::string((*got)->view());
}

class KeychainLive : public VaultFixture {
 protected:
  void SetUp() override {
    if (!in_keychain_session()) GTEST_SKIP() << "needs the keychain session stage";
    VaultFixture::SetUp();
    ASSERT_TRUE(credential_store().delete_password(kKeychainService, kKeychainUser).ok());
  }
};

TEST_F(KeychainLive, StoreReadDelete) {
  auto& store = credential_store();
  EXPECT_TRUE(store.supported());
  EXPECT_FALSE(remembered());
  ASSERT_TRUE(store.set_password(kKeychainService, kKeychainUser, "first").ok());
  ASSERT_TRUE(store.set_password(kKeychainService, kKeychainUser, "second ✓").ok());  // replaces, one entry
  EXPECT_EQ(remembered(), "second ✓");
  EXPECT_TRUE(store.delete_password(kKeychainService, kKeychainUser).ok());
  EXPECT_FALSE(remembered());
  EXPECT_TRUE(store.delete_password(kKeychainService, kKeychainUser).ok());  // missing counts as deleted
}

TEST_F(KeychainLive, RememberedUntilTheNextLock) {
  ok("vault_init", pass(kPass, true));
  Json status = ok("vault_status");
  EXPECT_EQ(status["keychain_remembered"], true);
  EXPECT_EQ(status["keychain_supported"], true);
  EXPECT_EQ(remembered(), kPass);

  // A restart: the key goes with the process, the flag and the credential stay.
  (*state_->vault_from_state())->take_key();
  EXPECT_EQ(ok("vault_try_keychain_unlock"), true);
  EXPECT_TRUE(unlocked());

  ok("vault_lock");
  EXPECT_EQ(meta("keychain_opt_in"), "0");
  EXPECT_FALSE(remembered());
  EXPECT_EQ(ok("vault_status")["keychain_remembered"], false);
  EXPECT_EQ(ok("vault_try_keychain_unlock"), false);

  ok("vault_unlock", pass(kPass, true));
  EXPECT_EQ(meta("keychain_opt_in"), "1");
  EXPECT_EQ(remembered(), kPass);
}

TEST_F(KeychainLive, AutoLockForgetsToo) {
  ok("vault_init", pass(kPass, true));
  clocks_->advance(std::chrono::minutes(10));
  auto locked = auto_lock_tick(*state_);
  ASSERT_TRUE(locked.ok()) << locked.error();
  EXPECT_TRUE(*locked);
  EXPECT_EQ(meta("keychain_opt_in"), "0");
  EXPECT_FALSE(remembered());
}

TEST_F(KeychainLive, TryUnlockAnswersFalseWhenItCannot) {
  ok("vault_init", pass(kPass));
  ok("vault_lock");
  // Flag on, no credential: false, and the flag stays until the next lock.
  set_meta("keychain_opt_in", "1");
  EXPECT_EQ(ok("vault_try_keychain_unlock"), false);
  EXPECT_EQ(meta("keychain_opt_in"), "1");
  // A credential that is not this vault's passphrase (a restored database of another passphrase).
  ASSERT_TRUE(credential_store().set_password(kKeychainService, kKeychainUser, "another passphrase").ok());
  EXPECT_EQ(ok("vault_try_keychain_unlock"), false);
  EXPECT_FALSE(unlocked());
  // Flag off with the right credential left behind: the store is not used.
  ASSERT_TRUE(credential_store().set_password(kKeychainService, kKeychainUser, kPass).ok());
  set_meta("keychain_opt_in", "0");
  EXPECT_EQ(ok("vault_try_keychain_unlock"), false);
  set_meta("keychain_opt_in", "1");
  EXPECT_EQ(ok("vault_try_keychain_unlock"), true);
}

TEST_F(KeychainLive, SetUpWhoseFlagCannotBeWrittenOpensTheVaultAndSaysWhy) {
  auto conn = state_->connection_from_state();
  ASSERT_TRUE((*conn)->exec("CREATE TRIGGER refuse_flag BEFORE INSERT ON db_meta WHEN NEW.key = 'keychain_opt_in' "
                            "BEGIN SELECT RAISE(ABORT, 'the flag is refused'); END").ok());
  Json answer = ok("vault_init", pass(kPass, true));
  EXPECT_NE(answer["not_remembered"].get<std::string>().find("the flag is refused"), std::string::npos) << answer;
  EXPECT_TRUE(unlocked());
  Json status = ok("vault_status");
  EXPECT_EQ(status["initialized"], true);
  EXPECT_EQ(status["unlocked"], true);
  EXPECT_EQ(status["keychain_remembered"], false);
  EXPECT_FALSE(remembered());  // no credential is left behind without its flag
}

TEST_F(KeychainLive, HelperSwitch) {
  ok("set_keychain_helper", Json{{"enabled", false}});  // nothing stored: still fine
  ok("vault_init", pass(kPass));
  EXPECT_EQ(error_of("set_keychain_helper", Json{{"enabled", true}, {"passphrase", "wrong passphrase"}}),
            "that isn't the vault passphrase");
  EXPECT_FALSE(remembered());
  ok("set_keychain_helper", Json{{"enabled", true}, {"passphrase", kPass}});
  EXPECT_TRUE(unlocked());
  EXPECT_EQ(meta("keychain_opt_in"), "1");
  EXPECT_EQ(remembered(), kPass);
  ok("set_keychain_helper", Json{{"enabled", false}});
  EXPECT_EQ(meta("keychain_opt_in"), "0");
  EXPECT_FALSE(remembered());
}

// Where remembering cannot work: no Secret Service at all ("none"), or a Secret Service without a default
// keyring, as on a desktop where none was ever made ("no-default").
class KeychainRefusing : public VaultFixture {
 protected:
  void SetUp() override {
    const char* mode = std::getenv("PELTO_KEYCHAIN_TEST");
    std::string_view stage = mode != nullptr ? mode : "";
    if (stage == "none") {
      reason_ = "keychain error: no Secret Service answers in this session";
    } else if (stage == "no-default") {
      reason_ = "keychain error: there is no default keyring";
    } else {
      GTEST_SKIP() << "needs the keychain session stage";
    }
    VaultFixture::SetUp();
    EXPECT_EQ(credential_store().supported(), stage == "no-default");
  }
  std::string reason_;
};

TEST_F(KeychainRefusing, UnlockOpensTheVaultAndSaysWhyNothingWasRemembered) {
  ok("vault_init", pass(kPass));
  ok("vault_lock");
  EXPECT_EQ(ok("vault_unlock", pass(kPass, true)), Json({{"not_remembered", reason_}}));
  EXPECT_TRUE(unlocked());
  Json status = ok("vault_status");
  EXPECT_EQ(status["unlocked"], true);
  EXPECT_EQ(status["keychain_remembered"], false);
  EXPECT_FALSE(meta("keychain_opt_in"));
  EXPECT_EQ(ok("vault_unlock", pass(kPass)), Json(nullptr));  // not asked to remember: nothing to say

  EXPECT_EQ(error_of("set_keychain_helper", Json{{"enabled", true}, {"passphrase", kPass}}), reason_);
  EXPECT_FALSE(meta("keychain_opt_in"));
  EXPECT_EQ(ok("set_keychain_helper", Json{{"enabled", false}}), Json(nullptr));
  ok("vault_lock");
  EXPECT_FALSE(unlocked());
}

TEST_F(KeychainRefusing, SetUpWithRememberOpensTheVaultAndSaysWhyNothingWasRemembered) {
  EXPECT_EQ(ok("vault_init", pass(kPass, true)), Json({{"not_remembered", reason_}}));
  EXPECT_TRUE(meta("kdf_params"));
  EXPECT_TRUE(unlocked());
  EXPECT_FALSE(meta("keychain_opt_in"));
  EXPECT_EQ(ok("vault_status")["keychain_remembered"], false);
  // The vault is the one the passphrase opens.
  ok("vault_lock");
  EXPECT_EQ(error_of("vault_unlock", pass("another passphrase")), "incorrect passphrase");
  EXPECT_EQ(ok("vault_unlock", pass(kPass)), Json(nullptr));
}

// Runs last: the keyring stays locked afterwards.
class KeychainLocked : public VaultFixture {
 protected:
  void SetUp() override {
    if (!in_keychain_session()) GTEST_SKIP() << "needs the keychain session stage";
    VaultFixture::SetUp();
  }
};

TEST_F(KeychainLocked, NothingReportsSuccessWhileTheKeyringIsLocked) {
  ok("vault_init", pass(kPass, true));
  EXPECT_EQ(remembered(), kPass);

  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  ASSERT_NE(service, nullptr);
  SecretCollection* collection =
      secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
  ASSERT_NE(collection, nullptr);
  GList* objects = g_list_append(nullptr, collection);
  ASSERT_GE(secret_service_lock_sync(service, objects, nullptr, nullptr, &error), 1);
  g_list_free(objects);
  ASSERT_TRUE(secret_collection_get_locked(collection));
  g_object_unref(collection);
  g_object_unref(service);

  const std::string locked = "keychain error: the default keyring is locked; unlock it and try again";
  EXPECT_EQ(error_of("vault_lock"), locked);
  EXPECT_FALSE(unlocked());  // locked all the same
  EXPECT_EQ(meta("keychain_opt_in"), "0");
  EXPECT_EQ(error_of("set_keychain_helper", Json{{"enabled", false}}), locked);
  EXPECT_EQ(error_of("set_keychain_helper", Json{{"enabled", true}, {"passphrase", kPass}}), locked);
  EXPECT_EQ(meta("keychain_opt_in"), "0");
  set_meta("keychain_opt_in", "1");
  EXPECT_EQ(ok("vault_try_keychain_unlock"), false);
  // The unlock stands and says why the passphrase was not remembered.
  EXPECT_EQ(ok("vault_unlock", pass(kPass, true)), Json({{"not_remembered", locked}}));
  EXPECT_TRUE(unlocked());
  // Erasing cannot remove the remembered passphrase either, and says so; the rest of the erase stands.
  EXPECT_EQ(ok("erase_all_data", Json{{"confirm", "ERASE"}}), Json({{"keychain_cleared", false}}));
  EXPECT_FALSE(unlocked());
  EXPECT_FALSE(meta("kdf_params"));
}

TEST_F(KeychainLocked, SetUpOpensTheVaultAndSaysWhyNothingWasRemembered) {
  Json answer = ok("vault_init", pass(kPass, true));
  EXPECT_EQ(answer["not_remembered"].get<std::string>().rfind("keychain error: ", 0), 0u) << answer;
  EXPECT_TRUE(meta("kdf_params"));
  EXPECT_TRUE(unlocked());
  EXPECT_FALSE(meta("keychain_opt_in"));
}

}  // namespace
}  // namespace pelto
