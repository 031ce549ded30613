/*
 * Turns a passphrase into the 32-byte vault key and checks it, seals and opens single fields with
 * that key, and keeps the unlocked key in a mutex-guarded slot. create_kdf_params picks a random
 * salt and the new-vault costs, derives the key and seals a known canary text. Its parameters are
 * stored as JSON by write_kdf_params and read back through load_kdf_params and parse_kdf_params.
 * unlock_with_passphrase derives the key again and accepts it only if it opens that canary. Vault
 * holds the key between put_key and take_key, and copy_key hands out copies so callers can work
 * outside the lock.
 */
#include "crypto/vault.h"

#include <optional>
#include <set>

#include "db/meta.h"
#include "crypto/aes_gcm.h"
#include "crypto/argon2id.h"
#include "crypto/random.h"
#include "crypto/stored_fields.h"
#include "db/sqlite.h"
#include "util/base64.h"
#include "util/json.h"

namespace pelto {

// ---- Errors ---------------------------------------------------------------------------------------------

std::string vault_error_text(const VaultError& error) {
  // Keychain and Kdf append their detail; the other kinds ignore it.
  switch (error.kind) {
    case VaultErrorKind::Locked: return "vault is locked";
    case VaultErrorKind::WrongPassphrase: return "incorrect passphrase";
    case VaultErrorKind::EncryptionFailed: return "encryption failure";
    case VaultErrorKind::DecryptionFailed: return "decryption failure (data may be corrupt or key is wrong)";
    case VaultErrorKind::Keychain: return "keychain error: " + error.detail;
    case VaultErrorKind::Kdf: return "kdf error: " + error.detail;
  }
  // Reached only for a value outside the enumerators.
  return "vault error";
}

Error vault_failure(VaultErrorKind kind, std::string detail) {
  return fail(vault_error_text(VaultError{kind, std::move(detail)}));
}

Error vault_locked_error() { return vault_failure(VaultErrorKind::Locked); }

// ---- Derivation parameters ------------------------------------------------------------------------------

namespace {

// These are checked for presence in this order before any type is checked, so a text missing
// several fields names the first of them.
constexpr const char* kFieldNames[] = {"salt_b64",    "mem_cost_kib",     "time_cost",
                                       "parallelism", "canary_nonce_b64", "canary_ct_b64"};

}  // namespace

std::string write_kdf_params(const KdfParams& p) {
  Json j = Json::object();
  j["salt_b64"] = p.salt_b64;
  j["mem_cost_kib"] = p.mem_cost_kib;
  j["time_cost"] = p.time_cost;
  j["parallelism"] = p.parallelism;
  j["canary_nonce_b64"] = p.canary_nonce_b64;
  j["canary_ct_b64"] = p.canary_ct_b64;
  return j.dump();
}

Result<KdfParams> parse_kdf_params(std::string_view json_text) {
  std::set<std::string> seen;
  std::string repeated;
  Json obj;
  try {
    obj = Json::parse(json_text, [&](int depth, Json::parse_event_t event, Json& parsed) {
      // Only depth-1 keys are tracked, the members of the top-level object, so a repeat inside a
      // nested value is not refused here.
      if (event == Json::parse_event_t::key && depth == 1 && repeated.empty()) {
        auto name = parsed.get<std::string>();
        if (!seen.insert(name).second) repeated = name;
      }
      return true;
    });
  } catch (const Json::exception& e) {
    return fail(e.what());
  }
  // Refusals come in this order: parse error, not an object, repeated key, missing field, then
  // wrong type; for example, a JSON array fails with the object message before any key is looked
  // at.
  if (!obj.is_object()) return fail("invalid type: expected a JSON object of vault parameters");
  if (!repeated.empty()) return fail("duplicate field `" + repeated + "`");
  for (const char* name : kFieldNames) {
    if (!obj.contains(name)) return fail(std::string("missing field `") + name + "`");
  }
  KdfParams p;
  p.salt_b64 = PELTO_TRY(stored_text_field(obj, "salt_b64"));
  p.mem_cost_kib = PELTO_TRY(stored_u32_field(obj, "mem_cost_kib"));
  p.time_cost = PELTO_TRY(stored_u32_field(obj, "time_cost"));
  p.parallelism = PELTO_TRY(stored_u32_field(obj, "parallelism"));
  p.canary_nonce_b64 = PELTO_TRY(stored_text_field(obj, "canary_nonce_b64"));
  p.canary_ct_b64 = PELTO_TRY(stored_text_field(obj, "canary_ct_b64"));
  return p;
}

Result<KdfParams> load_kdf_params(db::Connection& conn) {
  auto stored = PELTO_TRY(db::get_db_meta(conn, "kdf_params"));
  // A missing kdf_params row is reported as kVaultNotSetUp, while a row that fails to parse gives
  // the parser's message.
  if (!stored) return fail(kVaultNotSetUp);
  return parse_kdf_params(*stored);
}

// ---- Keys -----------------------------------------------------------------------------------------------

Result<VaultKey> derive_vault_key(std::span<const uint8_t> passphrase, const KdfParams& params) {
  // The bound applies to the base64 text length and is checked before decoding is tried.
  if (params.salt_b64.size() < 4 || params.salt_b64.size() > 64) {
    return vault_failure(VaultErrorKind::Kdf,
                         "salt must be 4 to 64 base64 characters, found " + std::to_string(params.salt_b64.size()));
  }
  auto salt = base64_decode(params.salt_b64, Base64Padding::None);
  if (!salt) return vault_failure(VaultErrorKind::Kdf, "salt is not valid base64: " + salt.error());
  // These upper bounds keep a stored or header value from asking Argon2id for more memory, passes
  // or lanes than the limits allow.
  if (params.mem_cost_kib > kMaxMemKib) {
    return vault_failure(VaultErrorKind::Kdf, "memory cost " + std::to_string(params.mem_cost_kib) +
                                                  " KiB is above the limit of " + std::to_string(kMaxMemKib));
  }
  if (params.time_cost > kMaxTimeCost) {
    return vault_failure(VaultErrorKind::Kdf, "time cost " + std::to_string(params.time_cost) +
                                                  " is above the limit of " + std::to_string(kMaxTimeCost));
  }
  if (params.parallelism > kMaxParallelism) {
    return vault_failure(VaultErrorKind::Kdf, "parallelism " + std::to_string(params.parallelism) +
                                                  " is above the limit of " + std::to_string(kMaxParallelism));
  }
  // Zero costs are left to Argon2id, which refuses them in its own words.
  VaultKey key;
  // No secret and no associated data are passed, and the output span is exactly the 32 bytes of
  // the key.
  auto done = argon2id_raw(passphrase, *salt, {}, {},
                           Argon2idCost{params.mem_cost_kib, params.time_cost, params.parallelism},
                           std::span<uint8_t>(key.data(), VaultKey::kSize));
  // On failure, key is destroyed and wipes whatever Argon2id may have written into it.
  if (!done) return vault_failure(VaultErrorKind::Kdf, done.error());
  return key;
}

Result<NewVault> create_kdf_params(std::span<const uint8_t> passphrase) {
  // 16 random salt bytes; written as base64 without padding they are 22 characters, inside
  // derive_vault_key's 4..64 range.
  uint8_t salt[16];
  if (!fill_os_random(salt)) return vault_failure(VaultErrorKind::Kdf, "the system random generator failed");
  NewVault made;
  made.params.salt_b64 = base64_encode(salt, Base64Padding::None);
  made.params.mem_cost_kib = kNewVaultMemKib;
  made.params.time_cost = kNewVaultTimeCost;
  made.params.parallelism = kNewVaultParallelism;
  made.key = PELTO_TRY(derive_vault_key(passphrase, made.params));
  // The known text is sealed under the new key with a random nonce; storing it lets a later unlock
  // tell a right passphrase from a wrong one without any other data.
  auto canary = encrypt_blob(made.key, kVaultCanary);
  if (!canary) return canary.take_error();  // `made` wipes its key on the way out
  made.params.canary_nonce_b64 = base64_encode(canary->nonce);
  made.params.canary_ct_b64 = base64_encode(canary->ciphertext);
  return made;
}

namespace {

// Whether `key` opens the canary of `params`; none when the stored canary is not base64.
std::optional<bool> opens_canary(const VaultKey& key, const KdfParams& params) {
  // The canary fields are decoded with base64_decode's default padding rule, whereas the salt uses
  // Base64Padding::None.
  auto nonce = base64_decode(params.canary_nonce_b64);
  auto sealed = base64_decode(params.canary_ct_b64);
  if (!nonce || !sealed) return std::nullopt;
  auto opened = decrypt_blob(key, *nonce, *sealed);
  // False both when the tag does not verify and when it verifies but the text differs from
  // kVaultCanary.
  return opened && opened->view() == kVaultCanary;
}

}  // namespace

bool key_opens_canary(const VaultKey& key, const KdfParams& params) {
  // An undecodable canary counts as not opening.
  return opens_canary(key, params).value_or(false);
}

Result<VaultKey> unlock_with_passphrase(std::span<const uint8_t> passphrase, const KdfParams& params) {
  VaultKey key = PELTO_TRY(derive_vault_key(passphrase, params));
  auto opens = opens_canary(key, params);
  // A canary that is not base64 is reported as a decryption failure; one that does not open is
  // reported as a wrong passphrase.
  if (!opens) return vault_failure(VaultErrorKind::DecryptionFailed);
  if (!*opens) return vault_failure(VaultErrorKind::WrongPassphrase);
  return key;
}

// ---- Sealing single fields ------------------------------------------------------------------------------

Result<SealedBlob> encrypt_blob(const VaultKey& key, std::span<const uint8_t> plaintext) {
  SealedBlob out;
  // Each call draws a fresh random nonce so none repeats under the same key; single fields have no
  // associated data.
  out.nonce.resize(kGcmNonceSize);
  if (!fill_os_random(out.nonce) || !aes256gcm_seal(key.bytes(), out.nonce, {}, plaintext, out.ciphertext)) {
    return vault_failure(VaultErrorKind::EncryptionFailed);
  }
  return out;
}

Result<SecureBytes> decrypt_blob(const VaultKey& key, std::span<const uint8_t> nonce,
                                 std::span<const uint8_t> ciphertext) {
  SecureBytes out;
  // A wrong key, a changed nonce and damaged ciphertext all fail the tag and produce the same
  // error.
  if (!aes256gcm_open(key.bytes(), nonce, {}, ciphertext, out)) return vault_failure(VaultErrorKind::DecryptionFailed);
  return out;
}

// ---- The slot -------------------------------------------------------------------------------------------

Vault::~Vault() { key_.wipe(); }

bool Vault::is_unlocked() const {
  // The mutex guards both key_ and present_, so a reader never sees a half-written key or a flag
  // out of step with it.
  std::lock_guard<std::mutex> guard(mu_);
  return present_;
}

void Vault::put_key(const VaultKey& key) {
  std::lock_guard<std::mutex> guard(mu_);
  key_.wipe();
  key_ = key;
  present_ = true;
}

bool Vault::take_key() {
  std::lock_guard<std::mutex> guard(mu_);
  // Reports whether a key was held, so a caller can tell locking apart from locking twice.
  bool was = present_;
  key_.wipe();
  present_ = false;
  return was;
}

std::optional<VaultKey> Vault::copy_key() const {
  std::lock_guard<std::mutex> guard(mu_);
  if (!present_) return std::nullopt;
  // The copy is made under the lock; it wipes itself when destroyed and is unaffected by later
  // take_key calls.
  return key_;
}

}  // namespace pelto
