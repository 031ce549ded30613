// The English BIP 39 word list, for screening pasted text that may be a seed phrase.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>
#include <unordered_map>
#include <unordered_set>

#include "bitcoin/hash.h"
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

namespace {

// A word of the list misspelt by one letter is still that word to whoever holds the rest of the phrase. Only
// words of five letters or more are read as misspelt: "the", "for", "with" and "from" are a letter away from
// some list word, and each would bridge a row of ordinary words.
constexpr size_t kShortestMisspelt = 5;
constexpr size_t kLongestWord = 8;
// Words between seed words that join them as commas do ("… thank and yellow").
constexpr std::string_view kJoiningWords[] = {"and"};
// What follows the digits of a numbered word ("1st", "2nd", "12th").
constexpr std::string_view kOrdinals[] = {"st", "nd", "rd", "th"};

// What the list rule knows of the list, looked up with small letters: its words; the first four letters of
// each word of four or more, which fix the word; and, for words misspelt by one letter, each word with one
// letter taken out, and the same tagged with the place it was taken from.
struct ListLookup {
  std::unordered_set<std::string> prefixes, one_out, one_out_at;
};

const ListLookup& list_lookup() {
  static const ListLookup lookup = [] {
    ListLookup built;
    for (std::string_view w : english_words()) {
      if (w.size() >= 4) built.prefixes.emplace(w.substr(0, 4));
      for (size_t i = 0; i < w.size(); ++i) {
        std::string out = std::string(w.substr(0, i)).append(w.substr(i + 1));
        built.one_out.insert(out);
        built.one_out_at.insert(out + static_cast<char>('0' + i));
      }
    }
    return built;
  }();
  return lookup;
}

bool is_list_word(std::string_view lower_word) {
  return lower_word.size() >= 3 && lower_word.size() <= kLongestWord && english_words().count(lower_word);
}

// One letter off a list word: one taken out, one too many inside it, or one changed.
bool is_misspelt_list_word(const std::string& w) {
  const ListLookup& lookup = list_lookup();
  if (w.size() < kShortestMisspelt || w.size() > kLongestWord + 1) return false;
  if (lookup.one_out.count(w)) return true;
  std::string out;
  for (size_t i = 0; i < w.size(); ++i) {
    out.assign(w, 0, i).append(w, i + 1);
    // A letter after a whole word is how English inflects it ("kids", "loved"), not how it is misspelt.
    if (i + 1 < w.size() && is_list_word(out)) return true;
    out.push_back(static_cast<char>('0' + i));
    if (lookup.one_out_at.count(out)) return true;
  }
  return false;
}

// Twelve first-four-letter starts in a row inside letters run together ("legawinnthan…"), at any place.
bool holds_prefix_row(const std::string& w) {
  for (size_t from = 0; from < 4; ++from) {
    size_t row = 0;
    for (size_t at = from; at + 4 <= w.size(); at += 4) {
      row = list_lookup().prefixes.count(w.substr(at, 4)) ? row + 1 : 0;
      if (row >= kSeedWordRow) return true;
    }
  }
  return false;
}

// Signs of code and markup, which part two words as no one writes a phrase: a path's slashes, a tag's
// brackets, an assignment, a variable.
bool is_code_sign(char c) { return std::string_view("/\\<>={}|`~^$@").find(c) != std::string_view::npos; }

// In any twelve words of a row, a phrase holds at least this many different words, and at most this many of
// the list's words that ordinary English is made of ("you", "can", "also", "use", "this"…): a row with fewer
// different words is a table's column or a word said over and over, one with more such words a sentence. A
// random phrase misses either bound about once in ten thousand.
constexpr size_t kFewestDifferent = 8;
constexpr size_t kMostEveryday = 4;
constexpr size_t kLongestPhrase = 24;

bool is_everyday_word(std::string_view word) {
  static const std::unordered_set<std::string_view> words = {
    "about", "above", "across", "again", "all", "almost", "already", "also", "always", "another", "any", "around",
    "away", "because", "become", "before", "behind", "below", "between", "can", "come", "day", "else", "few",
    "first", "give", "good", "great", "have", "into", "just", "kind", "know", "later", "like", "little", "long",
    "make", "more", "much", "must", "never", "next", "now", "off", "once", "one", "only", "other", "over", "own",
    "people", "put", "real", "right", "same", "say", "since", "still", "such", "that", "then", "there", "they",
    "thing", "this", "time", "two", "under", "until", "upon", "use", "used", "very", "want", "way", "what", "when",
    "where", "will", "work", "you"};
  return words.count(word) > 0;
}

// Whether the words, 12 to 24 of the list, are a phrase whose BIP 39 checksum holds.
bool is_checksummed_phrase(std::span<const std::string> words) {
  static const std::unordered_map<std::string_view, uint16_t> index = [] {
    std::unordered_map<std::string_view, uint16_t> built;
    for (std::string_view w : split_white_space(kEnglishWords)) built.emplace(w, static_cast<uint16_t>(built.size()));
    return built;
  }();
  const size_t checksum_bits = words.size() / 3;
  std::vector<uint8_t> bits;  // one a byte, in order
  for (const std::string& w : words) {
    const uint16_t i = index.at(w);
    for (int b = 10; b >= 0; --b) bits.push_back(static_cast<uint8_t>((i >> b) & 1));
  }
  std::vector<uint8_t> entropy((bits.size() - checksum_bits) / 8, 0);
  for (size_t i = 0; i < entropy.size() * 8; ++i) entropy[i / 8] = static_cast<uint8_t>(entropy[i / 8] << 1 | bits[i]);
  const Hash256 hash = sha256(ByteView(entropy.data(), entropy.size()));
  for (size_t i = 0; i < checksum_bits; ++i)
    if (((hash[0] >> (7 - i)) & 1) != bits[entropy.size() * 8 + i]) return false;
  return true;
}

// The list's own test phrases: one word over and over, then another, and the checksum holds ("abandon …
// abandon about", "zoo … zoo wrong").
bool is_test_phrase(std::span<const std::string> words) {
  for (size_t i = 1; i + 1 < words.size(); ++i)
    if (words[i] != words[0]) return false;
  return words.back() != words.front() && is_checksummed_phrase(words);
}

// A row of words as it grows, with the different words and the everyday words of its last twelve.
struct Row {
  bool list_words;  // whole words of the list, whose checksum can be asked for
  std::vector<std::string> words;
  std::unordered_map<std::string, size_t> last;  // the last twelve words, by how many times each stands there
  size_t everyday = 0;

  void add(const std::string& word) {
    words.push_back(word);
    count(word, true);
    if (words.size() > kSeedWordRow) count(words[words.size() - 1 - kSeedWordRow], false);
  }
  void count(const std::string& word, bool in) {
    if (in) ++last[word];
    else if (auto it = last.find(word); --it->second == 0) last.erase(it);
    if (is_everyday_word(word)) in ? ++everyday : --everyday;
  }
  void clear() {
    words.clear();
    last.clear();
    everyday = 0;
  }
  // Its last twelve words are a phrase; or its last twelve, or all its 15, 18, 21 or 24, a test phrase.
  bool holds_phrase() const {
    const size_t n = words.size();
    if (n < kSeedWordRow) return false;
    if (last.size() >= kFewestDifferent && everyday <= kMostEveryday) return true;
    if (!list_words || n > kLongestPhrase) return false;
    return is_test_phrase(std::span(words).subspan(n - kSeedWordRow)) || (n % 3 == 0 && is_test_phrase(words));
  }
};

// The rows that words make one after another: of list words, of list words with one misspelt word among
// them (while there is one), and of first four letters.
struct Rows {
  Row words{true}, misspelt{false}, starts{false};

  void clear() {
    words.clear();
    misspelt.clear();
    starts.clear();
  }
  // Adds the next word (in small letters); answers whether the rows now hold a phrase.
  bool add(const std::string& word) {
    const bool listed = is_list_word(word);
    if (listed) {
      words.add(word);
      if (!misspelt.words.empty()) misspelt.add(word);
    } else if (is_misspelt_list_word(word)) {
      misspelt.clear();
      for (const std::string& w : words.words) misspelt.add(w);
      misspelt.add(word);
      words.clear();
    } else {
      words.clear();
      misspelt.clear();
    }
    if ((listed && word.size() <= 4) || (word.size() == 4 && list_lookup().prefixes.count(word))) starts.add(word);
    else starts.clear();
    return words.holds_phrase() || misspelt.holds_phrase() || starts.holds_phrase();
  }
};

// What joins the words of one compound ("track_left", "legal-winner", "legal1winner2", "man.page"), besides
// a small letter followed by a capital ("ReflectClose").
bool is_compound_joint(char32_t c) { return (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' || c == 0x2013; }

template <size_t N>
bool is_one_of(std::string_view w, const std::string_view (&list)[N]) {
  return std::find(std::begin(list), std::end(list), w) != std::end(list);
}

}  // namespace

bool holds_seed_word_list(std::string_view text) {
  const std::string visible = without_invisible(text);
  const std::string_view t = visible;
  Rows outer, inner;       // the words standing apart; the words of the compound being read
  std::string first;       // the compound's first word, while it is the only one
  size_t compound = 0;     // words in the compound being read
  bool apart = true;       // a space or other sign stands since the last word
  bool after_digit = false;
  bool number_before = false;  // a digit stands since the last word
  // The compound ends: a word alone is one of the row's.
  auto end_compound = [&] {
    const bool phrase = compound == 1 && outer.add(first);
    compound = 0;
    return phrase;
  };
  std::string word;
  for (size_t at = 0; at < t.size();) {
    const char c = t[at];
    if (!is_ascii_letter(c)) {
      const auto [cp, len] = decode_utf8_at(t, at);
      // A word of another script, or a sign of code, between two list words parts them.
      if (cp < 0x80 ? is_code_sign(c) : !is_unicode_white_space(cp) && !is_word_separator_sign(cp)) {
        if (end_compound()) return true;
        outer.clear();
      }
      if (!is_compound_joint(cp)) apart = true;
      after_digit = c >= '0' && c <= '9';
      if (after_digit) number_before = true;
      at += len;
      continue;
    }
    // A word is a run of letters, split where a small letter is followed by a capital ("LegalWinner").
    size_t end = at + 1;
    while (end < t.size() && is_ascii_letter(t[end]) &&
           !(t[end] >= 'A' && t[end] <= 'Z' && t[end - 1] >= 'a' && t[end - 1] <= 'z'))
      ++end;
    word = ascii_lower(t.substr(at, end - at));
    const bool numbered = after_digit;
    after_digit = false;
    at = end;
    // Letters run together without capitals can be read more than one way, so any row of them counts.
    if (word.size() >= 3 * kSeedWordRow && (holds_seed_word_row(word) || holds_prefix_row(word))) return true;
    // "and", "1st", a payment link's scheme before a word ("bitcoin:legal"), a label before a word's number
    // ("Word 1: legal", where a numbered list's "2. word" is the phrase's word).
    size_t next = at;
    while (next < t.size() && next < at + 7 && (t[next] == ' ' || t[next] == '\t')) ++next;
    const bool label = word == "word" && !number_before && next < t.size() && t[next] >= '0' && t[next] <= '9';
    number_before = false;
    if (is_one_of(word, kJoiningWords) || (numbered && is_one_of(word, kOrdinals)) ||
        (word == "bitcoin" && at < t.size() && t[at] == ':') || label) {
      apart = true;
      continue;
    }
    if (!apart && compound > 0) {
      // A compound of words is a phrase alone, or breaks the row.
      if (compound == 1) {
        outer.clear();
        inner.clear();
        inner.add(first);
      }
      ++compound;
      if (inner.add(word)) return true;
    } else {
      if (end_compound()) return true;
      first = word;
      compound = 1;
    }
    apart = false;
  }
  return end_compound();
}

}  // namespace pelto::bitcoin
