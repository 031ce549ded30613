#include "features/vault/keychain.h"

#include "db/meta.h"
#include "host/credential_store.h"
#include "crypto/vault.h"

namespace pelto {

Status store_keychain_passphrase(std::string_view passphrase) {
  auto stored = credential_store().set_password(kKeychainService, kKeychainUser, passphrase);
  if (!stored) return vault_failure(VaultErrorKind::Keychain, stored.error());
  return {};
}

Status remember_passphrase(db::Connection& conn, std::string_view passphrase) {
  PELTO_CHECK(store_keychain_passphrase(passphrase));
  Status flagged = db::set_db_meta(conn, "keychain_opt_in", "1");
  // Unused without its flag, the credential would stay in the store until the next lock: it goes now.
  if (!flagged.ok()) (void)credential_store().delete_password(kKeychainService, kKeychainUser);
  return flagged;
}

Status forget_keychain_passphrase() {
  // Where no credential store answers, nothing can be remembered: there is nothing to delete.
  if (!credential_store().supported()) return {};
  auto deleted = credential_store().delete_password(kKeychainService, kKeychainUser);
  if (!deleted) return vault_failure(VaultErrorKind::Keychain, deleted.error());
  return {};
}

bool keychain_opted_in(db::Connection& conn) {
  auto flag = db::get_db_meta(conn, "keychain_opt_in");
  return flag.ok() && flag->has_value() && **flag == "1";
}

Status clear_keychain_opt_in(db::Connection& conn) { return db::set_db_meta(conn, "keychain_opt_in", "0"); }

}  // namespace pelto
