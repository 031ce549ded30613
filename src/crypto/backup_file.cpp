/*
 * Builds and takes apart encrypted backup files: a JSON header carrying the Argon2id settings
 * follows the magic and a big-endian length, and that whole prefix becomes the AES-GCM associated
 * data of the sealed database. For export, new_backup_header builds the header and
 * start_backup_file lays out one buffer whose plaintext() the caller fills.
 * seal_backup_file_in_place then encrypts that buffer where it lies. For reading,
 * split_backup_file gives views into a file, read_backup_header and backup_settings_supported vet
 * the header, and kdf_params_of yields the derivation parameters. decrypt_with_header or
 * decrypt_backup_in_place then open the payload with the prefix as associated data, while
 * classify_foreign_file and looks_like_sqlite describe bytes that are not, or are no longer, a
 * sealed file.
 */
#include "crypto/backup_file.h"

#include <chrono>
#include <cstring>
#include <set>

#include "crypto/aes_gcm.h"
#include "crypto/random.h"
#include "crypto/stored_fields.h"
#include "util/json.h"
#include "util/json_read.h"
#include "util/text_decode.h"
#include "util/time.h"

namespace pelto {

// VaultFailure and OtherFailure show detail exactly as given, so the caller must supply finished
// user-facing text; every other kind ignores detail.
std::string format_backup_error(const BackupError& error) {
  switch (error.kind) {
    case BackupErrorKind::LooksLikeLetter: return "this looks like a family letter or packet, not an encrypted backup";
    case BackupErrorKind::NotABackup: return "not a Pelto encrypted backup";
    case BackupErrorKind::OlderFormatNeedsVault:
      return "this backup uses an older format; unlock the vault it came from, then restore it from Settings";
    case BackupErrorKind::UnsupportedSettings: return "unsupported backup settings in this file";
    case BackupErrorKind::WrongPassphraseOrDamaged: return "wrong passphrase, or the backup file is damaged";
    case BackupErrorKind::KeyMaterial: return "the backup contains extended private key material and was refused";
    case BackupErrorKind::NotADatabase: return "the backup doesn't contain a valid Pelto database";
    case BackupErrorKind::VaultMismatch: return "the backup's vault settings don't match its contents";
    case BackupErrorKind::VaultFailure:
    case BackupErrorKind::OtherFailure: return error.detail;
  }
  // Reached only for a value outside the enumerators, such as an integer cast to the enum; it
  // falls back to the detail text.
  return error.detail;
}

// ---- Header ---------------------------------------------------------------------------------------------

std::string write_backup_header(const BackupHeader& header) {
  // The returned text is used byte for byte as associated data, and a reader authenticates the
  // stored bytes rather than a re-serialization, so this output need not be canonical.
  Json kdf = Json::object();
  kdf["alg"] = header.kdf.alg;
  kdf["version"] = header.kdf.version;
  kdf["salt_b64"] = header.kdf.salt_b64;
  kdf["mem_cost_kib"] = header.kdf.mem_cost_kib;
  kdf["time_cost"] = header.kdf.time_cost;
  kdf["parallelism"] = header.kdf.parallelism;
  Json j = Json::object();
  j["format"] = header.format;
  j["created_at"] = header.created_at;
  j["app_version"] = header.app_version;
  j["kdf"] = std::move(kdf);
  return j.dump();
}

namespace {

// The first key repeated inside one object, at any depth; empty when there is none. The text has already
// passed the bounded reader, so this second parse cannot fail or run deep.
std::string repeated_key(std::string_view json_text) {
  // One set of seen keys per currently open object; a nested object pushes its own set, so the
  // same key in two different objects is not a repeat.
  std::vector<std::set<std::string>> open;
  std::string repeated;
  try {
    Json parsed_doc = Json::parse(json_text, [&](int, Json::parse_event_t event, Json& parsed) {
      if (event == Json::parse_event_t::object_start) open.emplace_back();
      if (event == Json::parse_event_t::object_end && !open.empty()) open.pop_back();
      // Only the first repeat is kept; later ones are ignored once repeated is set.
      if (event == Json::parse_event_t::key && !open.empty() && repeated.empty()) {
        auto name = parsed.get<std::string>();
        if (!open.back().insert(name).second) repeated = name;
      }
      return true;
    });
    (void)parsed_doc;
  } catch (const Json::exception&) {
    // A parse error here yields no repeat; read_json has already reported any such error.
    return {};
  }
  return repeated;
}

}  // namespace

Result<BackupHeader> read_backup_header(std::string_view json_text) {
  // Text the bounded reader refuses fails here with its message, before duplicates or any field
  // are checked.
  Json doc = PELTO_TRY(read_json(json_text, 8));
  // A repeated key is refused outright, so {"format":2,"format":3} fails with duplicate field
  // "format" instead of either value being taken.
  if (auto name = repeated_key(json_text); !name.empty()) return fail("duplicate field `" + name + "`");
  if (!doc.is_object()) return fail("invalid type: expected a JSON object for the backup header");
  BackupHeader h;
  // Fields are read in this order and the first missing or mistyped one fails; for example, a
  // negative format gives the unsigned 32-bit message for "format".
  h.format = PELTO_TRY(stored_u32_field(doc, "format"));
  h.created_at = PELTO_TRY(stored_text_field(doc, "created_at"));
  h.app_version = PELTO_TRY(stored_text_field(doc, "app_version"));
  const Json* kdf = PELTO_TRY(stored_field(doc, "kdf"));
  if (!kdf->is_object()) return fail("invalid type for `kdf`: expected an object");
  h.kdf.alg = PELTO_TRY(stored_text_field(*kdf, "alg"));
  h.kdf.version = PELTO_TRY(stored_u32_field(*kdf, "version"));
  h.kdf.salt_b64 = PELTO_TRY(stored_text_field(*kdf, "salt_b64"));
  h.kdf.mem_cost_kib = PELTO_TRY(stored_u32_field(*kdf, "mem_cost_kib"));
  h.kdf.time_cost = PELTO_TRY(stored_u32_field(*kdf, "time_cost"));
  h.kdf.parallelism = PELTO_TRY(stored_u32_field(*kdf, "parallelism"));
  return h;
}

// format, app_version, kdf.alg and kdf.version keep the struct defaults (2, kAppVersion,
// "argon2id", 19); only the salt and the three costs come from the vault, and the canary fields of
// KdfParams are not carried.
BackupHeader new_backup_header(const KdfParams& params) {
  BackupHeader h;
  h.created_at = rfc3339_utc(std::chrono::system_clock::now());
  h.kdf.salt_b64 = params.salt_b64;
  h.kdf.mem_cost_kib = params.mem_cost_kib;
  h.kdf.time_cost = params.time_cost;
  h.kdf.parallelism = params.parallelism;
  return h;
}

// Only the salt and costs are filled; the canary fields are left unset because the header carries
// none.
KdfParams kdf_params_of(const BackupHeader& header) {
  KdfParams p;
  p.salt_b64 = header.kdf.salt_b64;
  p.mem_cost_kib = header.kdf.mem_cost_kib;
  p.time_cost = header.kdf.time_cost;
  p.parallelism = header.kdf.parallelism;
  return p;
}

// These lower bounds are the ones derive_vault_key does not check: a header with mem_cost_kib 0 is
// refused here as unsupported instead of reaching Argon2id.
bool backup_settings_supported(const BackupHeader& h) {
  return h.format == 2 && h.kdf.alg == "argon2id" && h.kdf.version == 19 && h.kdf.mem_cost_kib >= 1 &&
         h.kdf.mem_cost_kib <= kMaxMemKib && h.kdf.time_cost >= 1 && h.kdf.time_cost <= kMaxTimeCost &&
         h.kdf.parallelism >= 1 && h.kdf.parallelism <= kMaxParallelism;
}

// ---- Files ----------------------------------------------------------------------------------------------

BackupFileBuffer start_backup_file(const BackupHeader& header, size_t plaintext_size) {
  std::string json = write_backup_header(header);
  const size_t h = json.size();
  // Worked example: a 150-byte header JSON gives prefix 8 + 4 + 150 = 162, the nonce at 162..173,
  // the plaintext from 174, and a file of 162 + 12 + P + 16 bytes.
  const size_t prefix = kBackupMagic.size() + 4 + h;
  BackupFileBuffer b;
  b.file.resize(prefix + kGcmNonceSize + plaintext_size + kGcmTagSize);
  std::memcpy(b.file.data(), kBackupMagic.data(), kBackupMagic.size());
  // Writes H big-endian into bytes 8..11, right after the 8-byte magic; H = 150 becomes 00 00 00
  // 96.
  for (int i = 0; i < 4; ++i) b.file[8 + i] = static_cast<uint8_t>(h >> (24 - 8 * i));
  // The header starts at offset 12, the fixed end of magic and length that split_backup_file also
  // assumes.
  std::memcpy(b.file.data() + 12, json.data(), h);
  // The nonce bytes between the prefix and plaintext_offset stay zero from the resize until
  // sealing fills them.
  b.plaintext_offset = prefix + kGcmNonceSize;
  b.plaintext_size = plaintext_size;
  return b;
}

Status seal_backup_file_in_place(const VaultKey& key, BackupFileBuffer& b) {
  // The prefix is recovered from the stored offset, so the buffer must come from start_backup_file
  // with its offsets unchanged.
  const size_t prefix = b.plaintext_offset - kGcmNonceSize;
  std::span<uint8_t> nonce(b.file.data() + prefix, kGcmNonceSize);
  // The nonce is written into the file itself before sealing, so the finished file carries it; a
  // fresh one per seal keeps nonces from repeating under the same vault key.
  if (!fill_os_random(nonce)) return vault_failure(VaultErrorKind::EncryptionFailed);
  // The tag goes into the kGcmTagSize bytes reserved after the plaintext, and the associated data
  // is everything before the nonce.
  std::span<uint8_t> sealed(b.file.data() + b.plaintext_offset, b.plaintext_size + kGcmTagSize);
  if (!aes256gcm_seal_into(key.bytes(), nonce, std::span<const uint8_t>(b.file.data(), prefix), b.plaintext(), sealed))
    return vault_failure(VaultErrorKind::EncryptionFailed);
  return {};
}

Result<std::vector<uint8_t>> seal_backup_file(const VaultKey& key, const BackupHeader& header,
                                              std::span<const uint8_t> plaintext) {
  BackupFileBuffer b = start_backup_file(header, plaintext.size());
  // Skipped for an empty plaintext, whose data pointer may be null, and memcpy may not be given a
  // null pointer even with size zero.
  if (!plaintext.empty()) std::memcpy(b.plaintext().data(), plaintext.data(), plaintext.size());
  PELTO_CHECK(seal_backup_file_in_place(key, b));
  // Only the bytes are returned; the offsets have no use once the file is sealed.
  return std::move(b.file);
}

std::optional<BackupFileParts> split_backup_file(std::span<const uint8_t> file) {
  // 24 is magic (8) plus length (4) plus nonce (12), the least a file can hold apart from its
  // header; the magic itself is not checked here.
  if (file.size() < 24) return std::nullopt;
  uint32_t h = (uint32_t{file[8]} << 24) | (uint32_t{file[9]} << 16) | (uint32_t{file[10]} << 8) | file[11];
  // A zero length or one over 4096 is refused before it is used as an offset; for example, H = 100
  // needs at least 124 bytes.
  if (h < 1 || h > kMaxBackupHeaderLength || file.size() < 24 + size_t{h}) return std::nullopt;
  BackupFileParts parts;
  parts.associated_data = file.subspan(0, 12 + h);
  parts.header = std::string_view(reinterpret_cast<const char*>(file.data() + 12), h);
  parts.nonce = file.subspan(12 + h, kGcmNonceSize);
  // Everything after the nonce: the ciphertext followed by the tag.
  parts.sealed = file.subspan(24 + h);
  return parts;
}

std::optional<SecureBytes> decrypt_with_header(const VaultKey& key, std::span<const uint8_t> nonce,
                                               std::span<const uint8_t> sealed, std::span<const uint8_t> aad) {
  SecureBytes plain;
  // The opened text lands in SecureBytes, so it is wiped when released.
  if (!aes256gcm_open(key.bytes(), nonce, aad, sealed, plain)) return std::nullopt;
  return plain;
}

std::optional<std::span<uint8_t>> decrypt_backup_in_place(const VaultKey& key, std::span<uint8_t> file) {
  auto parts = split_backup_file(file);
  if (!parts) return std::nullopt;
  // The ciphertext offset, 12 + H + 12, is recomputed because parts holds only read-only views and
  // opening in place needs a writable span.
  const size_t at = parts->associated_data.size() + kGcmNonceSize;
  std::span<uint8_t> sealed = file.subspan(at);
  if (!aes256gcm_open_in_place(key.bytes(), parts->nonce, parts->associated_data, sealed)) return std::nullopt;
  // The tag bytes at the end are dropped; the plaintext now occupies the front of the sealed span,
  // where the ciphertext was.
  return sealed.first(sealed.size() - kGcmTagSize);
}

BackupErrorKind classify_foreign_file(std::span<const uint8_t> file) {
  // Only the first 64 KiB are examined, so a large binary file costs no more to classify than a
  // small one.
  constexpr size_t kLook = 65536;
  std::string_view head(reinterpret_cast<const char*>(file.data()), std::min(kLook, file.size()));
  // Any byte sequence that is not UTF-8 in that window means the file is not text, so it cannot be
  // a letter or packet.
  if (!is_valid_utf8(head)) return BackupErrorKind::NotABackup;
  std::string_view trimmed = trim_unicode_white_space(head);
  // For example, text that begins with spaces and then "#" counts as a letter, and so does text
  // holding watch_only_notice anywhere in the window.
  bool letter = (!trimmed.empty() && (trimmed.front() == '#' || trimmed.front() == '{')) ||
                head.find("pelto-inherit-json") != std::string_view::npos ||
                head.find("watch_only_notice") != std::string_view::npos;
  return letter ? BackupErrorKind::LooksLikeLetter : BackupErrorKind::NotABackup;
}

bool looks_like_sqlite(std::span<const uint8_t> bytes) {
  static constexpr char kSqliteHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                             'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
  // The size check comes first so memcmp never reads past a short span; all 16 bytes must match,
  // including the trailing NUL.
  return bytes.size() >= 16 && std::memcmp(bytes.data(), kSqliteHeader, 16) == 0;
}

}  // namespace pelto
