// The operating system's credential store, where the vault passphrase may be remembered between runs.
// On Linux it is the Secret Service (gnome-keyring, KeePassXC, ...) through libsecret. There is no
// fallback: where no store answers, remembering is unavailable.
#pragma once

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

// The process's credential store (the Secret Service).
CredentialStore& credential_store();

}  // namespace pelto
