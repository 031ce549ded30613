/*
 * Opens the sealed inheritance texts. Each public function first asks the store for the stored
 * ciphertext and nonce and returns an empty optional when none is found, so the vault is only
 * consulted when something is sealed. Decrypted bytes become text, with invalid UTF-8 replaced
 * rather than rejected.
 */
#include "features/inheritance/sealed_notes.h"

#include "crypto/sealing.h"
#include "util/text_decode.h"

namespace pelto {

Result<std::string> open_sealed_text(const AppState& state, const SealedBlob& sealed, std::string_view when_locked) {
  auto opened = PELTO_TRY(open_with_vault(state, sealed.nonce, sealed.ciphertext, when_locked));
  return utf8_lossy(std::string_view(reinterpret_cast<const char*>(opened.data()), opened.size()));
}

Result<std::optional<std::string>> decrypt_inheritance_instructions(const AppState& state, db::Connection& conn,
                                                                    const ConfigOwner& owner) {
  auto sealed = find_sealed_instructions(conn, owner);
  // A failed database look-up also arrives here as none, because find_sealed_instructions turns
  // query errors into an empty optional.
  if (!sealed) return std::optional<std::string>();
  return std::optional<std::string>(PELTO_TRY(open_sealed_text(state, *sealed, kLockedToIncludeNotes)));
}

Result<std::optional<std::string>> decrypt_review_note(const AppState& state, db::Connection& conn) {
  auto sealed = load_sealed_review_note(conn);
  if (!sealed) return std::optional<std::string>();
  return std::optional<std::string>(PELTO_TRY(open_sealed_text(state, *sealed, kLockedToReadReminder)));
}

}  // namespace pelto
