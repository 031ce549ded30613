// Encrypted backup files: the whole database sealed under the vault key.
//
// Current form ("DUZIZUR2"):   magic(8) ‖ H (u32 big-endian) ‖ header JSON (H bytes) ‖ nonce(12) ‖ ct ‖ tag(16)
//   The header carries the vault's Argon2id parameters so a restore needs only the passphrase; magic, length
//   and header are the associated data, so no header byte can change without the tag failing.
// Older form ("PELTOBK1"), read only:   magic(8) ‖ nonce(12) ‖ ct ‖ tag(16), no associated data.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/secure_buffer.h"
#include "crypto/vault.h"
#include "util/result.h"

namespace pelto {

inline constexpr std::string_view kBackupMagic = "DUZIZUR2";
inline constexpr std::string_view kOlderBackupMagic = "PELTOBK1";
inline constexpr uint32_t kMaxBackupHeaderLength = 4096;
inline constexpr std::string_view kAppVersion = "0.6.0";

// The error of export and restore, in the order a restore can meet them.
enum class BackupErrorKind {
  LooksLikeLetter,
  NotABackup,
  OlderFormatNeedsVault,
  UnsupportedSettings,
  WrongPassphraseOrDamaged,
  KeyMaterial,
  NotADatabase,
  VaultMismatch,
  VaultFailure,  // detail: the vault error's text
  OtherFailure,  // detail: the text itself
};

struct BackupError {
  BackupErrorKind kind;
  std::string detail;
};

// The user-facing text of each kind ("not a Pelto encrypted backup", ...).
std::string format_backup_error(const BackupError& error);
inline Error backup_failure(BackupErrorKind kind, std::string detail = {}) {
  return fail(format_backup_error(BackupError{kind, std::move(detail)}));
}

struct BackupKdf {
  std::string alg = "argon2id";
  uint32_t version = 19;
  std::string salt_b64;
  uint32_t mem_cost_kib = 0;
  uint32_t time_cost = 0;
  uint32_t parallelism = 0;
};

struct BackupHeader {
  uint32_t format = 2;
  std::string created_at;
  std::string app_version{kAppVersion};
  BackupKdf kdf;
};

// Compact JSON, keys in field order.
std::string write_backup_header(const BackupHeader& header);
// All four keys and the six of "kdf" required, numbers unsigned 32-bit, a repeated key refused, other keys
// ignored. Fails with the JSON reader's message (never quoting the text).
Result<BackupHeader> read_backup_header(std::string_view json_text);

// The header of a new file for the vault's parameters, stamped with the current UTC time.
BackupHeader new_backup_header(const KdfParams& params);

// The parameters a restore derives its key with, taken from a header.
KdfParams kdf_params_of(const BackupHeader& header);
// Format 2, "argon2id", version 19, memory 1..524288 KiB, time 1..10, lanes 1..8.
bool backup_settings_supported(const BackupHeader& header);

// A file of the current form built in one buffer: magic, length and header written, room for the nonce,
// the plaintext (filled by the caller) and the tag. Sealing encrypts the plaintext where it lies, so a
// database is never held twice.
struct BackupFileBuffer {
  std::vector<uint8_t> file;
  size_t plaintext_offset = 0;
  size_t plaintext_size = 0;
  std::span<uint8_t> plaintext() { return std::span(file).subspan(plaintext_offset, plaintext_size); }
};
BackupFileBuffer start_backup_file(const BackupHeader& header, size_t plaintext_size);
// Fresh nonce, the plaintext sealed under `key`: the buffer's file is then complete. Fails with
// "encryption failure".
Status seal_backup_file_in_place(const VaultKey& key, BackupFileBuffer& buffer);
// Both steps for a plaintext held elsewhere.
Result<std::vector<uint8_t>> seal_backup_file(const VaultKey& key, const BackupHeader& header,
                                              std::span<const uint8_t> plaintext);

// The pieces of a file of the current form, as views into its bytes.
struct BackupFileParts {
  std::span<const uint8_t> associated_data;  // magic, length and header
  std::string_view header;
  std::span<const uint8_t> nonce;
  std::span<const uint8_t> sealed;  // ciphertext and tag
};
// Splits a file that begins with the magic: none when it is shorter than 24 bytes, its header length lies
// outside 1..4096, or it is shorter than 24 + H.
std::optional<BackupFileParts> split_backup_file(std::span<const uint8_t> file);

// AES-256-GCM opening with associated data; none when the tag does not verify (no partial plaintext).
std::optional<SecureBytes> decrypt_with_header(const VaultKey& key, std::span<const uint8_t> nonce,
                                               std::span<const uint8_t> sealed, std::span<const uint8_t> aad);
// The same where the file lies: the plaintext (the sealed span without its tag), or none with the span
// wiped. The nonce and associated data are taken from the same file.
std::optional<std::span<uint8_t>> decrypt_backup_in_place(const VaultKey& key, std::span<uint8_t> file);

// What a file that is not of the current form looks like: a family letter or recovery packet (text that
// starts with "#" or "{" after white space, or holds one of their markers, in its first 64 KiB), or nothing
// known.
BackupErrorKind classify_foreign_file(std::span<const uint8_t> file);

// True when the bytes start with SQLite's 16-byte file header "SQLite format 3\0".
bool looks_like_sqlite(std::span<const uint8_t> bytes);

}  // namespace pelto
