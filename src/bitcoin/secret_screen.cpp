#include "bitcoin/secret_screen.h"

#include <algorithm>
#include <array>
#include <vector>

#include "bitcoin/address.h"
#include "bitcoin/base58.h"
#include "bitcoin/wallet_input.h"
#include "crypto/key_material.h"
#include "util/unicode.h"

namespace pelto::bitcoin {
namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_token_char(uint8_t c) { return (c >= '0' && c <= '9') || is_ascii_letter(static_cast<char>(c)); }

// Longer than any address (90 characters at most) or extended key (112): such a token is not decoded.
constexpr size_t kMaxPublicToken = 120;

// A text that is a whole, checksum-verified address or extended public key of any network.
bool is_public_token(std::string_view token) {
  if (token.size() > kMaxPublicToken) return false;
  if (decode_address(token).ok()) return true;
  return normalize_extended_key(token, Network::Mainnet).ok() || normalize_extended_key(token, Network::Testnet).ok();
}

}  // namespace

bool holds_private_key_material(std::span<const uint8_t> bytes) {
  size_t token_begin = 0, token_end = 0;  // the last token found to be public
  for (size_t at = find_extended_private_key(bytes); at != std::string_view::npos;
       at = find_extended_private_key(bytes, at + 1)) {
    if (at >= token_begin && at + kKeyMaterialWindow <= token_end) continue;
    size_t begin = at, end = at + kKeyMaterialWindow;
    while (begin > 0 && is_token_char(bytes[begin - 1])) --begin;
    while (end < bytes.size() && is_token_char(bytes[end])) ++end;
    if (!is_public_token(std::string_view(reinterpret_cast<const char*>(bytes.data() + begin), end - begin)))
      return true;
    token_begin = begin;
    token_end = end;
  }
  return false;
}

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
  if (holds_private_key_material(text)) return kPrivateKeyMaterialMessage;
  if (looks_like_wif(text)) return kWifMessage;
  if (looks_like_seed_phrase(text)) return kSeedPhraseMessage;
  return std::nullopt;
}

namespace {

// quote_input's refusal: the screen refuses the text, or a WIF key stands in it among other text.
bool must_not_echo(std::string_view text) {
  if (screen_secret_text(text)) return true;
  // A key among other words ("key: 5Hue…") is still a key.
  for (size_t at = 0; at < text.size();) {
    size_t end = at;
    while (end < text.size() && is_token_char(static_cast<uint8_t>(text[end]))) ++end;
    if (end > at && looks_like_wif(text.substr(at, end - at))) return true;
    at = end + 1;
  }
  return false;
}

bool holds_seed_words(std::string_view text) {
  std::vector<std::string_view> pieces;
  for (size_t at = 0; at < text.size();) {
    size_t end = at;
    while (end < text.size() && is_ascii_letter(text[end])) ++end;
    if (end > at) pieces.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return pieces_look_like_seed_phrase(pieces);
}

}  // namespace

std::string quote_input(std::string_view text, std::string_view mark) {
  if (must_not_echo(text)) return kNotShownInput;
  return std::string(mark) + cut_echo(text) + std::string(mark);
}

std::string quote_path(std::string_view path) {
  // The words are counted over the whole path: a phrase kept as one folder per word is still the phrase.
  if (must_not_echo(path) || holds_seed_words(path)) return kNotShownInput;
  for (size_t at = 0; at <= path.size();) {
    size_t end = std::min(path.find('/', at), path.size());
    std::string_view part = path.substr(at, end - at);
    if (must_not_echo(part)) return kNotShownInput;
    at = end + 1;
  }
  return std::string(path);
}

}  // namespace pelto::bitcoin
