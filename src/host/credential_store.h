// The operating system's credential store, where the vault passphrase may be remembered between runs: a
// port of the host. On Linux it is the Secret Service (gnome-keyring, KeePassXC, ...) through libsecret,
// in the shell library (shell/credential_store_secret.h). There is no fallback: where no store answers,
// remembering is unavailable.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "crypto/secure_buffer.h"
#include "util/result.h"

namespace pelto {

inline constexpr const char* kKeychainService = "com.pelto.app";
inline constexpr const char* kKeychainUser = "master-key";

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // Whether a store really answers on this machine (asked once, quickly; the answer is kept).
  virtual bool supported() = 0;
  // Each failure carries the store's own description (without the "keychain error: " prefix).
  virtual Status set_password(std::string_view service, std::string_view user, std::string_view secret) = 0;
  // None when there is no entry.
  virtual Result<std::optional<SecureBytes>> get_password(std::string_view service, std::string_view user) = 0;
  // A missing entry counts as deleted.
  virtual Status delete_password(std::string_view service, std::string_view user) = 0;
};

// The process's credential store: the one the host installed at start-up (the Secret Service in both
// hosts), else one that no store answers for, failing every call with "no credential store in this host".
CredentialStore& credential_store();
// Installs the host's credential store; called once at start-up, before the first command.
void install_credential_store(std::shared_ptr<CredentialStore> store);

}  // namespace pelto
