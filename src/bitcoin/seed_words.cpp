// The English BIP 39 word list, for screening pasted text that may be a seed phrase.
#include <algorithm>
#include <string>
#include <unordered_set>

#include "bitcoin/secret_screen.h"
#include "util/unicode.h"

namespace pelto::bitcoin {
namespace {

constexpr std::string_view kEnglishWords =
#include "bitcoin/bip39_english.inc"
    ;

const std::unordered_set<std::string_view>& english_words() {
  static const std::unordered_set<std::string_view> words = [] {
    std::unordered_set<std::string_view> set;
    for (std::string_view w : split_white_space(kEnglishWords)) set.insert(w);
    return set;
  }();
  return words;
}

}  // namespace

bool is_seed_word_piece(std::string_view piece) {
  size_t at = 0;
  while (at < piece.size() && piece[at] >= '0' && piece[at] <= '9') ++at;
  if (at > 0 && at < piece.size() && (piece[at] == '.' || piece[at] == ')' || piece[at] == ':')) ++at;
  std::string_view rest = piece.substr(at);
  if (rest.size() < 3 || rest.size() > 8) return false;
  std::string word(rest);
  for (char& c : word) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c < 'a' || c > 'z') return false;
  }
  return english_words().count(word) > 0;
}

}  // namespace pelto::bitcoin
