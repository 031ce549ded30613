/*
 * Wraps the vault's field sealing for callers that hold only the application state. Each function
 * takes a key copy through vault_key_copy, then seals or opens with encrypt_blob or decrypt_blob.
 * A locked vault becomes the caller's own message, or an empty answer for
 * open_with_vault_if_unlocked.
 */
#include "crypto/sealing.h"

namespace pelto {
namespace {

Error locked(std::string_view when_locked) {
  // An empty message selects the standard locked error.
  return when_locked.empty() ? vault_locked_error() : fail(std::string(when_locked));
}

}  // namespace

Result<std::optional<VaultKey>> vault_key_copy(const AppState& state) {
  auto vault = PELTO_TRY(state.vault_from_state());
  return vault->copy_key();
}

Result<SealedBlob> seal_with_vault(const AppState& state, std::string_view plaintext, std::string_view when_locked) {
  auto key = PELTO_TRY(vault_key_copy(state));
  if (!key) return locked(when_locked);
  return encrypt_blob(*key, plaintext);
}

Result<SecureBytes> open_with_vault(const AppState& state, std::span<const uint8_t> nonce,
                                    std::span<const uint8_t> ciphertext, std::string_view when_locked) {
  auto key = PELTO_TRY(vault_key_copy(state));
  if (!key) return locked(when_locked);
  return decrypt_blob(*key, nonce, ciphertext);
}

Result<std::optional<SecureBytes>> open_with_vault_if_unlocked(const AppState& state, std::span<const uint8_t> nonce,
                                                               std::span<const uint8_t> ciphertext) {
  auto key = PELTO_TRY(vault_key_copy(state));
  if (!key) return std::optional<SecureBytes>();
  auto opened = PELTO_TRY(decrypt_blob(*key, nonce, ciphertext));
  // A decryption failure still fails; only a locked vault yields none.
  return std::optional<SecureBytes>(std::move(opened));
}

}  // namespace pelto
