#include "bitcoin/secret_screen.h"

#include <array>

#include "bitcoin/base58.h"
#include "crypto/key_material.h"
#include "util/unicode.h"

namespace pelto::bitcoin {
namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

bool looks_like_wif(std::string_view text) {
  std::string_view t = trim_white_space(text);
  if (t.empty()) return false;
  for (char c : t)
    if (!is_base58_char(c)) return false;
  if (t.size() == 51) return t[0] == '5' || t[0] == '9';
  if (t.size() == 52) return t[0] == 'K' || t[0] == 'L' || t[0] == 'c';
  return false;
}

bool looks_like_seed_phrase(std::string_view text) {
  auto words = split_white_space(text);
  switch (words.size()) {
    case 12: case 15: case 18: case 21: case 24: break;
    default: return false;
  }
  for (std::string_view w : words) {
    if (w.size() < 3 || w.size() > 8) return false;
    for (char c : w)
      if (!is_ascii_letter(c)) return false;
  }
  return true;
}

std::optional<std::string> screen_secret_text(std::string_view text) {
  if (contains_extended_private_key(text)) return kPrivateKeyMaterialMessage;
  if (looks_like_wif(text)) return kWifMessage;
  if (looks_like_seed_phrase(text)) return kSeedPhraseMessage;
  return std::nullopt;
}

}  // namespace pelto::bitcoin
