// The passphrase vault: key derivation (Argon2id), the stored derivation parameters with their sealed
// canary, sealing single fields (AES-256-GCM) and the slot that holds the key while the vault is unlocked.
//
// Every copy of the key is a VaultKey, which wipes itself when released. Callers that seal or open take a
// copy with Vault::copy_key (or the helpers in crypto/sealing.h), work on it outside the vault's lock and
// let it go.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/secure_buffer.h"
#include "util/result.h"

namespace pelto {

namespace db {
class Connection;
}

// ---- Errors ---------------------------------------------------------------------------------------------

enum class VaultErrorKind { Locked, WrongPassphrase, EncryptionFailed, DecryptionFailed, Keychain, Kdf };

struct VaultError {
  VaultErrorKind kind;
  std::string detail;  // Keychain and Kdf only: the credential store's or the derivation's description
};

// "vault is locked", "incorrect passphrase", "encryption failure",
// "decryption failure (data may be corrupt or key is wrong)", "keychain error: {}", "kdf error: {}".
std::string vault_error_text(const VaultError& error);
// The error a command answers for a VaultError.
Error vault_failure(VaultErrorKind kind, std::string detail = {});
// "vault is locked": what a caller answers when it finds the slot empty.
Error vault_locked_error();

inline constexpr const char* kVaultNotSetUp = "vault has not been initialized yet";

// ---- Derivation parameters ------------------------------------------------------------------------------

struct KdfParams {
  std::string salt_b64;  // standard base64 without padding
  uint32_t mem_cost_kib = 0;
  uint32_t time_cost = 0;
  uint32_t parallelism = 0;
  std::string canary_nonce_b64;  // standard base64 with padding
  std::string canary_ct_b64;     // standard base64 with padding
};

// Parameters of every new vault.
inline constexpr uint32_t kNewVaultMemKib = 19456;
inline constexpr uint32_t kNewVaultTimeCost = 2;
inline constexpr uint32_t kNewVaultParallelism = 1;
// The most a stored or restored parameter set may ask for, so a damaged or hostile file cannot make one
// derivation take minutes or gigabytes.
inline constexpr uint32_t kMaxMemKib = 524288;
inline constexpr uint32_t kMaxTimeCost = 10;
inline constexpr uint32_t kMaxParallelism = 8;

// The 18 bytes sealed at set-up whose opening proves a passphrase right.
inline constexpr std::string_view kVaultCanary = "pelto:vault:canary";
static_assert(kVaultCanary.size() == 18);

// Compact JSON, keys in field order.
std::string write_kdf_params(const KdfParams& params);
// All six keys required (a repeated key fails too), numbers unsigned 32-bit; other keys ignored.
// Fails with the JSON reader's message.
Result<KdfParams> parse_kdf_params(std::string_view json_text);
// Reads "kdf_params" from db_meta: "vault has not been initialized yet" when absent, the database error
// text, or the JSON reader's message.
Result<KdfParams> load_kdf_params(db::Connection& conn);

// ---- Keys -----------------------------------------------------------------------------------------------

// Argon2id(passphrase, params) → 32 bytes. Fails with "kdf error: …" for a salt that is not canonical
// unpadded base64 of 4..64 characters, a cost outside the limits above, or a refusal of Argon2id.
Result<VaultKey> derive_vault_key(std::span<const uint8_t> passphrase, const KdfParams& params);

struct NewVault {
  KdfParams params;
  VaultKey key;
};
// Fresh salt, the new-vault costs, the derived key and the canary sealed under it.
Result<NewVault> create_kdf_params(std::span<const uint8_t> passphrase);

// The key when the passphrase opens the canary: "kdf error: …"; "decryption failure …" when the stored
// canary is not base64; "incorrect passphrase" otherwise.
Result<VaultKey> unlock_with_passphrase(std::span<const uint8_t> passphrase, const KdfParams& params);
// Whether `key` is the key of the vault `params` belong to (it opens their canary).
bool key_opens_canary(const VaultKey& key, const KdfParams& params);

// ---- Sealing single fields ------------------------------------------------------------------------------

struct SealedBlob {
  std::vector<uint8_t> nonce;       // 12 bytes, fresh from the OS for every call
  std::vector<uint8_t> ciphertext;  // AES-256-GCM, no associated data, tag appended
};

// Fails with "encryption failure".
Result<SealedBlob> encrypt_blob(const VaultKey& key, std::span<const uint8_t> plaintext);
inline Result<SealedBlob> encrypt_blob(const VaultKey& key, std::string_view text) {
  return encrypt_blob(key, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}
// Fails with "decryption failure (data may be corrupt or key is wrong)"; never answers partial plaintext.
Result<SecureBytes> decrypt_blob(const VaultKey& key, std::span<const uint8_t> nonce, std::span<const uint8_t> ciphertext);

// ---- The slot -------------------------------------------------------------------------------------------

// One lock around an optional key; empty means locked. AppState shares it by handle (vault_from_state).
// The lock is held only to test, copy, put or take the key.
class Vault {
 public:
  Vault() = default;
  ~Vault();  // wipes a key still present
  Vault(const Vault&) = delete;
  Vault& operator=(const Vault&) = delete;

  bool is_unlocked() const;
  // Puts a key in; a present key is wiped first.
  void put_key(const VaultKey& key);
  // Wipes the key and marks the slot empty; answers whether a key was present.
  bool take_key();
  // A copy of the key, or none when locked.
  std::optional<VaultKey> copy_key() const;

  // Runs fn(const VaultKey*) while holding the vault's lock (null when locked). Only for callers that must
  // seal or open under the lock itself; keep fn short and never derive or touch the database inside it.
  template <class F>
  auto with_key(F&& fn) const {
    std::lock_guard<std::mutex> guard(mu_);
    return fn(present_ ? &key_ : static_cast<const VaultKey*>(nullptr));
  }

 private:
  mutable std::mutex mu_;
  VaultKey key_;
  bool present_ = false;
};

}  // namespace pelto
