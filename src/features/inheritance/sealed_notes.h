// Opening the sealed texts of inheritance planning: the letter and wallet notes (instructions) and the
// review note, for the commands and the packet builder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "crypto/vault.h"
#include "db/sqlite.h"
#include "features/inheritance/store.h"
#include "state.h"

namespace pelto {

// Opens a sealed text; invalid UTF-8 is replaced by U+FFFD. Locked: `when_locked` ("vault is locked"
// unless given); "vault not initialized"; the decryption failure text.
Result<std::string> open_sealed_text(const AppState& state, const SealedBlob& sealed, std::string_view when_locked = {});

// The opened instructions of `owner`'s configuration for the packet; none when nothing is sealed there
// (the vault is then not consulted). Locked: "vault is locked — unlock it to include notes in the packet".
Result<std::optional<std::string>> decrypt_inheritance_instructions(const AppState& state, db::Connection& conn,
                                                                    const ConfigOwner& owner);

// The opened review note of the global configuration, or none when there is none. Locked:
// "vault is locked — unlock it to read the reminder note".
Result<std::optional<std::string>> decrypt_review_note(const AppState& state, db::Connection& conn);

}  // namespace pelto
