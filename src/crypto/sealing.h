// Sealing and opening fields with the key of the application's vault. Each call copies the key out of
// the vault, works on the copy outside the vault's lock and wipes it.
//
//   auto sealed = PELTO_TRY(seal_with_vault(state, password, kLockedBeforeStoringRpc));
//   auto text = PELTO_TRY(open_with_vault(state, nonce, ciphertext));   // "vault is locked" when locked
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "crypto/vault.h"
#include "state.h"

namespace pelto {

// What a caller answers when the vault is locked while it seals or opens its field.
inline constexpr const char* kLockedBeforeStoringRpc = "vault is locked — unlock it before storing RPC credentials";
inline constexpr const char* kLockedToUseRpc = "vault is locked — unlock it to use saved RPC credentials";
inline constexpr const char* kLockedBeforeSavingToken = "vault is locked — unlock it before saving an API token";
inline constexpr const char* kLockedToUseToken = "vault is locked — unlock it to use the explorer API token";
inline constexpr const char* kLockedBeforeSavingInstructions =
    "vault is locked — unlock it before saving inheritance instructions";
inline constexpr const char* kLockedBeforeSavingContactNotes = "vault is locked — unlock it before saving contact notes";
inline constexpr const char* kLockedBeforeSavingReminder = "vault is locked — unlock it before saving the reminder note";
inline constexpr const char* kLockedToReadReminder = "vault is locked — unlock it to read the reminder note";
inline constexpr const char* kLockedToIncludeNotes = "vault is locked — unlock it to include notes in the packet";

// A copy of the vault key, or none while the vault is locked. Fails only with "vault not initialized".
Result<std::optional<VaultKey>> vault_key_copy(const AppState& state);

// Seals UTF-8 text (or bytes) under the vault key. Locked: fails with `when_locked` ("vault is locked"
// unless given); "vault not initialized"; "encryption failure".
Result<SealedBlob> seal_with_vault(const AppState& state, std::string_view plaintext,
                                   std::string_view when_locked = {});

// Opens a sealed field. Locked: fails with `when_locked` ("vault is locked" unless given);
// "vault not initialized"; "decryption failure (data may be corrupt or key is wrong)".
Result<SecureBytes> open_with_vault(const AppState& state, std::span<const uint8_t> nonce,
                                    std::span<const uint8_t> ciphertext, std::string_view when_locked = {});

// The same, answering none instead of failing while the vault is locked (an RPC password that cannot be
// opened is simply left out; a reminder note reads as null).
Result<std::optional<SecureBytes>> open_with_vault_if_unlocked(const AppState& state, std::span<const uint8_t> nonce,
                                                               std::span<const uint8_t> ciphertext);

}  // namespace pelto
