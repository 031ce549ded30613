// The English BIP 39 word list, for screening pasted text that may be a seed phrase.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>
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

namespace {

// A payment link's scheme, matched in any case: "bitcoin:zoo" is a word still.
constexpr std::string_view kLinkScheme = "bitcoin:";
// Numbering of a listed phrase ("1.", "12)", "100:") has at most this many digits.
constexpr size_t kNumberingDigits = 3;

std::string_view without_end_marks(std::string_view s) {
  while (!s.empty() && !is_ascii_letter(s.front())) s.remove_prefix(1);
  while (!s.empty() && !is_ascii_letter(s.back())) s.remove_suffix(1);
  return s;
}

// The seed words the piece is made of (see is_seed_word_piece), or 0.
size_t seed_words_in_piece(std::string_view piece) {
  std::string_view rest = without_end_marks(piece);
  if (ascii_lower(rest.substr(0, kLinkScheme.size())) == kLinkScheme)
    rest = without_end_marks(rest.substr(kLinkScheme.size()));
  size_t words = 0;
  while (!rest.empty()) {
    size_t len = 0;
    while (len < rest.size() && is_ascii_letter(rest[len])) ++len;
    if (len < 3 || len > 8) return 0;
    if (english_words().count(ascii_lower(rest.substr(0, len))) == 0) return 0;
    ++words;
    rest = without_end_marks(rest.substr(len));
  }
  return words;
}

// Numbering or punctuation between the words of a listed phrase: ASCII without letters, few digits.
bool is_numbering_piece(std::string_view piece) {
  size_t digits = 0;
  for (char c : piece) {
    if (is_ascii_letter(c) || static_cast<unsigned char>(c) >= 0x80) return false;
    if (c >= '0' && c <= '9') ++digits;
  }
  return digits <= kNumberingDigits;
}

}  // namespace

bool is_seed_word_piece(std::string_view piece) { return seed_words_in_piece(piece) > 0; }

bool pieces_look_like_seed_phrase(std::span<const std::string_view> pieces) {
  size_t row = 0;
  for (std::string_view piece : pieces) {
    if (is_numbering_piece(piece)) continue;
    const size_t words = seed_words_in_piece(piece);
    row = words == 0 ? 0 : row + words;
    if (row >= kSeedWordPieces || (words == 0 && holds_seed_word_row(piece))) return true;
  }
  return false;
}

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The list in order, and for each three-letter start the range of words that begin with it: at most a
// handful of words can start at any one place in a text.
struct WordIndex {
  std::vector<std::string_view> words;
  std::vector<std::pair<uint16_t, uint16_t>> by_start = std::vector<std::pair<uint16_t, uint16_t>>(26 * 26 * 26);
};

size_t start_key(std::string_view letters) {
  return static_cast<size_t>(lower(letters[0]) - 'a') * 676 + static_cast<size_t>(lower(letters[1]) - 'a') * 26 +
         static_cast<size_t>(lower(letters[2]) - 'a');
}

const WordIndex& word_index() {
  static const WordIndex index = [] {
    WordIndex built;
    built.words = split_white_space(kEnglishWords);
    std::sort(built.words.begin(), built.words.end());
    for (size_t i = 0; i < built.words.size(); ++i) {
      auto& range = built.by_start[start_key(built.words[i])];
      if (range.first == range.second) range.first = static_cast<uint16_t>(i);
      range.second = static_cast<uint16_t>(i + 1);
    }
    return built;
  }();
  return index;
}

bool spells(std::string_view text, size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (lower(text[at + i]) != word[i]) return false;
  return true;
}

}  // namespace

bool holds_seed_word_row(std::string_view text) {
  const WordIndex& index = word_index();
  // The longest row ending at each of the next few places (a word is at most 8 letters), kept in a ring.
  constexpr size_t kRing = 16;
  std::array<std::pair<size_t, size_t>, kRing> ends;  // (place, words in the row ending there)
  ends.fill({SIZE_MAX, 0});
  auto row_ending_at = [&](size_t at) { return ends[at % kRing].first == at ? ends[at % kRing].second : 0; };
  size_t carried = 0;  // the row that ended where the last run of letters did
  bool in_letters = false;
  for (size_t at = 0; at < text.size(); ++at) {
    if (!is_ascii_letter(text[at])) {
      if (in_letters) carried = row_ending_at(at);
      in_letters = false;
      continue;
    }
    // Between runs of letters any other characters join words; inside a run a word must end where the
    // next begins, and a row may start anywhere.
    const size_t before = in_letters ? row_ending_at(at) : carried;
    in_letters = true;
    if (text.size() - at < 3 || !is_ascii_letter(text[at + 1]) || !is_ascii_letter(text[at + 2])) continue;
    auto [first, last] = index.by_start[start_key(text.substr(at, 3))];
    for (size_t i = first; i < last; ++i) {
      std::string_view word = index.words[i];
      if (!spells(text, at, word)) continue;
      const size_t end = at + word.size();
      const size_t row = before + 1;
      if (row >= kSeedWordRow) return true;
      auto& slot = ends[end % kRing];
      if (slot.first != end) slot = {end, row};
      else slot.second = std::max(slot.second, row);
    }
  }
  return false;
}

}  // namespace pelto::bitcoin
