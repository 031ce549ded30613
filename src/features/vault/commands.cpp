#include "features/vault/handlers.h"
#include "features/vault/lock.h"

#include "features/vault/autolock.h"
#include "dispatch/dispatcher.h"
#include "features/vault/keychain.h"
#include "dispatch/features.h"
#include "db/meta.h"
#include "host/credential_store.h"
#include "crypto/vault.h"
#include "dispatch/passphrase_arg.h"

namespace pelto {


namespace {

constexpr size_t kMinPassphraseBytes = 8;

Result<bool> vault_initialised(db::Connection& conn) {
  auto stored = PELTO_TRY(db::get_db_meta(conn, "kdf_params"));
  return stored.has_value();
}

Status put_key_and_mark_active(AppState& state, const VaultKey& key) {
  auto vault = PELTO_TRY(state.vault_from_state());
  vault->put_key(key);
  state.auto_lock_tracker()->reset_activity();
  return {};
}

// The answer of a set-up or unlock that opened the vault: null, or {"not_remembered": why} when the passphrase
// was to be remembered and could not be. The vault stays open either way, so the command does not fail for it.
Json opened_vault(db::Connection& conn, bool remember, std::string_view passphrase) {
  if (!remember) return nullptr;
  Status remembered = remember_passphrase(conn, passphrase);
  if (remembered.ok()) return nullptr;
  return Json{{"not_remembered", remembered.error()}};
}

Outcome vault_status(AppState& state, Args&) {
  auto conn = PELTO_TRY(state.connection_from_state());
  bool initialized = PELTO_TRY(vault_initialised(*conn));
  auto vault = PELTO_TRY(state.vault_from_state());
  Json out = Json::object();
  out["initialized"] = initialized;
  out["unlocked"] = vault->is_unlocked();
  out["keychain_remembered"] = keychain_opted_in(*conn);
  out["keychain_supported"] = credential_store().supported();
  out["platform"] = "desktop";
  out["os"] = "linux";
  return out;
}

Outcome vault_init(AppState& state, Args& args) {
  PassphraseArg passphrase(args, "passphrase");
  PELTO_CHECK(passphrase.read());
  bool remember = PELTO_TRY(args.boolean("remember"));
  if (passphrase.bytes().size() < kMinPassphraseBytes) return fail("passphrase must be at least 8 characters");

  auto conn = PELTO_TRY(state.connection_from_state());
  if (PELTO_TRY(vault_initialised(*conn))) return fail("vault is already initialized");
  auto made = PELTO_TRY(create_kdf_params(passphrase.bytes().bytes()));
  std::string params_json = write_kdf_params(made.params);
  // The vault is written before anything is remembered: a credential store that cannot remember stops the
  // set-up no more than it stops an unlock (the answer says why), and a vault that cannot be written leaves
  // nothing behind, in the store or the database.
  PELTO_CHECK(db::set_db_meta(*conn, "kdf_params", params_json));
  PELTO_CHECK(put_key_and_mark_active(state, made.key));
  return opened_vault(*conn, remember, passphrase.view());
}

Outcome vault_unlock(AppState& state, Args& args) {
  PassphraseArg passphrase(args, "passphrase");
  PELTO_CHECK(passphrase.read());
  bool remember = PELTO_TRY(args.boolean("remember"));

  auto conn = PELTO_TRY(state.connection_from_state());
  auto params = PELTO_TRY(load_kdf_params(*conn));
  auto key = PELTO_TRY(unlock_with_passphrase(passphrase.bytes().bytes(), params));
  PELTO_CHECK(put_key_and_mark_active(state, key));
  return opened_vault(*conn, remember, passphrase.view());
}

Outcome vault_lock(AppState& state, Args&) {
  PELTO_CHECK(lock_vault(state));
  return Json(nullptr);
}

Outcome vault_try_keychain_unlock(AppState& state, Args&) {
  auto conn = PELTO_TRY(state.connection_from_state());
  if (!keychain_opted_in(*conn)) return false;
  auto remembered = credential_store().get_password(kKeychainService, kKeychainUser);
  if (!remembered || !remembered->has_value()) return false;
  const SecureBytes& passphrase = **remembered;
  auto stored = PELTO_TRY(db::get_db_meta(*conn, "kdf_params"));
  if (!stored) return false;
  auto params = PELTO_TRY(parse_kdf_params(*stored));
  auto key = unlock_with_passphrase(passphrase.bytes(), params);
  if (!key) return false;
  PELTO_CHECK(put_key_and_mark_active(state, *key));
  return true;
}

Outcome set_keychain_helper(AppState& state, Args& args) {
  PassphraseArg passphrase(args, "passphrase");
  bool enabled = PELTO_TRY(args.boolean("enabled"));
  PELTO_CHECK(passphrase.read_optional());

  auto conn = PELTO_TRY(state.connection_from_state());
  if (enabled) {
    if (passphrase.bytes().empty()) return fail("enter your vault passphrase to turn this on");
    auto params = PELTO_TRY(load_kdf_params(*conn));
    // The derived key only proves the passphrase; it is wiped here and never put in the vault.
    if (!unlock_with_passphrase(passphrase.bytes().bytes(), params)) return fail("that isn't the vault passphrase");
    PELTO_CHECK(remember_passphrase(*conn, passphrase.view()));
  } else {
    PELTO_CHECK(clear_keychain_opt_in(*conn));
    PELTO_CHECK(forget_keychain_passphrase());
  }
  return Json(nullptr);
}

}  // namespace

Result<bool> lock_vault(AppState& state) {
  auto vault = PELTO_TRY(state.vault_from_state());
  bool had_key = vault->take_key();
  auto conn = PELTO_TRY(state.connection_from_state());
  if (keychain_opted_in(*conn)) {
    PELTO_CHECK(clear_keychain_opt_in(*conn));
    PELTO_CHECK(forget_keychain_passphrase());
  }
  return had_key;
}

std::vector<Command> vault_commands() {
  return {
      {"vault_status", RunMode::Sync, vault_status},
      {"vault_init", RunMode::Sync, vault_init},
      {"vault_unlock", RunMode::Sync, vault_unlock},
      {"vault_lock", RunMode::Sync, vault_lock},
      {"vault_try_keychain_unlock", RunMode::Sync, vault_try_keychain_unlock},
      {"set_keychain_helper", RunMode::Sync, set_keychain_helper},
      {"vault_touch", RunMode::Sync, vault_touch},
      {"vault_app_hidden", RunMode::Sync, vault_app_hidden},
      {"get_auto_lock", RunMode::Sync, get_auto_lock},
      {"set_auto_lock", RunMode::Sync, set_auto_lock},
  };
}

}  // namespace pelto
