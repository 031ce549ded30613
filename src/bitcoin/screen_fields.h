// The screens of the free text a user gives Pelto to keep: names, labels, notes, a contact's details.
#pragma once

#include <initializer_list>
#include <optional>
#include <string_view>

#include "bitcoin/secret_screen.h"
#include "util/result.h"

namespace pelto::bitcoin {

// Refuses with the screen's message, which never quotes the text, the first of the texts that holds a spending
// secret; a text not given is skipped. Called before any statement, so a refused record leaves nothing
// behind. A name or a note is copied into the family letter and its packet, so a phrase pasted there would
// leave the machine in clear. What a restored backup holds is kept as it is; an imported packet's texts are
// screened by the import, each with the screen of the field it lands in.
inline Status screen_texts(std::optional<std::string> (*screen)(std::string_view),
                           std::initializer_list<std::optional<std::string_view>> texts) {
  for (const auto& text : texts) {
    if (!text) continue;
    if (auto refusal = screen(*text)) return fail(std::move(*refusal));
  }
  return {};
}

// Fields of keys, and of names and labels that stand beside keys and addresses (screen_secret_value).
inline Status screen_user_texts(std::initializer_list<std::optional<std::string_view>> texts) {
  return screen_texts(screen_secret_value, texts);
}

// Texts the user writes in their own words, names and notes (screen_note_text): twelve ordinary words pass
// there, where a key's field takes them for a phrase.
inline Status screen_note_texts(std::initializer_list<std::optional<std::string_view>> texts) {
  return screen_texts(screen_note_text, texts);
}

}  // namespace pelto::bitcoin
