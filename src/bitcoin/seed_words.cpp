// The seed-phrase finder. A text's words are read once, in order, and go to two tiers:
//
// - the checksum tier: 12, 15, 18, 21 or 24 words of one list in order (or their unique four-letter starts)
//   whose BIP 39 checksum holds are a phrase, whatever stands between them that is not a letter and whatever
//   label of up to four words is repeated beside each of them ("Seed 1: fancy", "Position 1 is fancy");
// - the row tier, for the rows whose checksum cannot be checked (a word misspelt or wrong, one missing or
//   added): twelve list words in a row, standing apart or run together, at most one of them misspelt, make a
//   phrase when they are not ordinary text (SeedReading::Prose) or wherever they stand (List, Path).
//
// A phrase written as its list numbers, four digits a word run together, is tested for its checksum too.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "bitcoin/secret_screen.h"
#include "bitcoin/seed_lists.h"
#include "util/unicode.h"

namespace pelto::bitcoin {
namespace {

using namespace seed_lists;

// One word of a text as the finders read it, with what stands between it and the word before.
struct Token {
  std::string small;  // its letters, small and without accents; a letter of another script as '?'
  WordKey key = 0;
  const Word* word = nullptr;
  uint64_t identity = 0;       // equal for equal words: how a repeated label is told
  uint64_t gap = 0;            // what stands before it, digits not read and white space as one space
  bool apart = true;           // white space or a sign other than a compound's joint stands before it
  bool code_sign = false;      // a sign of code stands before it
  bool numbered = false;       // a digit stands right before it ("1st")
  bool number_before = false;  // a digit stands somewhere since the word before
  bool number_after = false;   // spaces or tabs and a digit follow it ("Word 1:")
  bool colon_after = false;    // a colon follows it ("bitcoin:zoo")
  bool start_sized = false;    // it has as many letters as a word's unique start

  size_t letters() const { return small.size(); }
  int16_t index(size_t list) const { return word ? word->index[list] : kNone; }
  // The word of the list that the token stands for, whole or by its unique start ("lega" for "legal").
  int16_t number(size_t list) const {
    if (!word) return kNone;
    if (word->index[list] != kNone) return word->index[list];
    return start_sized ? word->start[list] : kNone;
  }
};

// Words that are no word of a phrase: "st" of "1st", a payment link's scheme ("bitcoin:zoo"), a label before a
// word's number ("Word 1: legal", where a numbered list's "2. word" is the phrase's word); and in prose, "and"
// between its last two words.
bool is_no_word_of_a_phrase(const Token& t, bool prose) {
  const uint8_t roles = t.word ? t.word->roles : 0;
  return (prose && (roles & kJoiningWord)) || (t.numbered && (roles & kOrdinal)) ||
         (t.colon_after && (roles & kLinkScheme)) || (!t.number_before && t.number_after && (roles & kLabelWord));
}

bool is_code_sign(char32_t c) {
  static const std::array<bool, 128> signs = [] {
    std::array<bool, 128> built{};
    for (char sign : rules().code_signs) built[static_cast<unsigned char>(sign) & 0x7F] = true;
    return built;
  }();
  return c < 0x80 && signs[c];
}
// What joins the words of one compound ("track_left", "legal-winner", "legal1winner2", "man.page"), besides
// a small letter followed by a capital ("ReflectClose").
bool is_compound_joint(char32_t c) { return (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' || c == 0x2013; }
// FNV-1a's offset basis and prime.
constexpr uint64_t kHashStart = 0xcbf29ce484222325ull;
constexpr uint64_t kHashPrime = 0x100000001b3ull;

// Reads the text's words and runs of digits in order, handing each to `on_word` (a Token) or `on_digits` (a
// string_view of ASCII digits); either answers true to stop. A word is a run of letters of any script, split
// where a small letter is followed by a capital; invisible characters and combining accents are not read.
template <class OnWord, class OnDigits>
bool scan(std::string_view text, OnWord on_word, OnDigits on_digits) {
  Token token;
  bool in_word = false, small_before = false, digit_before = false;
  size_t digits_from = std::string_view::npos;
  auto end_digits = [&](size_t at) {
    if (digits_from == std::string_view::npos) return false;
    const std::string_view digits = text.substr(digits_from, at - digits_from);
    digits_from = std::string_view::npos;
    return on_digits(digits);
  };
  uint64_t letters_hash = kHashStart;  // of the word's letters as read, those of other scripts included
  uint64_t gap_hash = kHashStart;
  bool space_before = false;
  auto end_word = [&](size_t at) {
    in_word = false;
    token.key = word_key(token.small);
    token.word = look_up(token.key);
    token.start_sized = token.small.size() == rules().start_letters;
    token.identity = token.key != 0 ? token.key : letters_hash | (uint64_t{1} << 63);
    letters_hash = kHashStart;
    token.gap = gap_hash;
    gap_hash = kHashStart;
    space_before = false;
    token.colon_after = at < text.size() && text[at] == ':';
    size_t next = at;
    while (next < text.size() && next < at + 7 && (text[next] == ' ' || text[next] == '\t')) ++next;
    token.number_after = next < text.size() && text[next] >= '0' && text[next] <= '9';
    const bool stop = on_word(token);
    token.small.clear();
    token.apart = token.code_sign = token.numbered = token.number_before = false;
    return stop;
  };
  for (size_t at = 0; at < text.size();) {
    const auto b = static_cast<unsigned char>(text[at]);
    const Utf8Decoded d = b < 0x80 ? Utf8Decoded{b, 1} : decode_utf8_at(text, at);
    const char32_t cp = d.cp;
    char letter = 0;
    if (cp < 0x80) {
      if (is_ascii_letter(static_cast<char>(cp))) letter = static_cast<char>(cp | 0x20);
    } else if (is_invisible(cp) || is_combining_accent(cp)) {
      at += d.len;
      continue;
    } else if (!is_unicode_white_space(cp) && !is_word_separator_sign(cp)) {
      letter = plain_letter(cp);
      if (letter == 0) letter = '?';
    }
    if (letter) {
      if (end_digits(at)) return true;
      const bool capital = cp >= 'A' && cp <= 'Z';
      if (in_word && capital && small_before && end_word(at)) return true;
      if (!in_word) {
        token.numbered = digit_before;
        in_word = true;
      }
      token.small.push_back(letter);
      letters_hash = (letters_hash ^ (letter == '?' ? cp : static_cast<char32_t>(letter))) * kHashPrime;
      small_before = cp >= 'a' && cp <= 'z';
      digit_before = false;
      at += d.len;
      continue;
    }
    if (in_word && end_word(at)) return true;
    const bool digit = cp >= '0' && cp <= '9';
    if (digit && digits_from == std::string_view::npos) digits_from = at;
    if (!digit && end_digits(at)) return true;
    if (digit) token.number_before = true;
    const bool space = is_unicode_white_space(cp);
    if (!digit && !(space && space_before)) gap_hash = (gap_hash ^ (space ? ' ' : cp)) * kHashPrime;
    space_before = space;
    if (is_code_sign(cp)) token.code_sign = true;
    if (!is_compound_joint(cp)) token.apart = true;
    digit_before = digit;
    at += d.len;
  }
  if (in_word && end_word(text.size())) return true;
  return end_digits(text.size());
}

// Four 16-bit lanes read at once, the first in the lowest.
inline uint64_t four_lanes(const uint16_t* at) {
  static_assert(std::endian::native == std::endian::little);
  uint64_t lanes;
  std::memcpy(&lanes, at, sizeof lanes);
  return lanes;
}
// The top bit of each lane set where the lane is zero, for lanes below 0x8000: no carry crosses a lane.
inline uint64_t zero_lanes(uint64_t lanes) {
  constexpr uint64_t kLow15 = 0x7FFF7FFF7FFF7FFFull, kTops = 0x8000800080008000ull;
  return ~((lanes + kLow15) | lanes) & kTops;
}
inline constexpr uint64_t kEveryLane = 0x0001000100010001ull;

// ---- The checksum tier ----

inline constexpr size_t kLongestPhrase = 24;
inline constexpr size_t kMostStrides = 8;
inline constexpr size_t kRing = 32;  // at least kLongestPhrase and 2 * kMostStrides + 1, a power of two

// The bits set in the lowest 32, without a library call where the build does not assume POPCNT.
inline size_t bits_set(uint32_t x) {
  x = x - ((x >> 1) & 0x55555555u);
  x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
  return (((x + (x >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24;
}

// Words of one list, one every `stride` words of the text, each with the same label between it and the next.
struct Chain {
  size_t last = 0;     // the text's word it ended at
  size_t length = 0;   // 0: none
  uint64_t step = 0;   // what stood between its last two words
  size_t uniform = 0;  // its last steps that are the same
  size_t written = 0;
  // The last words' list numbers, in a ring written twice over, so that the last ones lie in a row.
  std::array<uint16_t, 2 * kRing> numbers{};
  // Bit k set when the word k places back is not said again after it: the different words among the last n
  // are the bits set among the lowest n.
  uint32_t newest = 0;
  uint32_t starts = 0;  // bit k set when the word k places back was written as the start of a longer word

  uint16_t back(size_t k) const { return numbers[(written - 1 - k) % kRing]; }
  // The last n words' numbers, oldest first.
  const uint16_t* latest(size_t n) const { return &numbers[(written - n) % kRing]; }
  // Adds the next word, `length` already counting it.
  void push(uint16_t number, bool start) {
    starts = starts << 1 | (start ? 1 : 0);
    newest <<= 1;
    const size_t among = std::min(length, kLongestPhrase) - 1;
    if (const size_t k = places_back(number, among); k < among) newest &= ~(uint32_t{2} << k);
    newest |= 1;
    numbers[written % kRing] = numbers[written % kRing + kRing] = number;
    ++written;
  }
  // How many places back the latest of the last `among` words (at most kLongestPhrase - 1) is `number`, or
  // `among` when none is; four words are compared at once.
  size_t places_back(uint16_t number, size_t among) const {
    const uint64_t spread = number * kEveryLane;
    for (size_t k = 0; k < among; k += 4) {
      // The words k + 3 to k places back, the latest in the highest lane.
      uint64_t equal = zero_lanes(four_lanes(latest(k + 4)) ^ spread);
      if (among - k < 4) equal &= ~uint64_t{0} << (16 * (4 - (among - k)));  // not those further back
      if (equal != 0) return k + 3 - (63 - static_cast<size_t>(__builtin_clzll(equal))) / 16;
    }
    return among;
  }
  static uint32_t lowest(size_t n) { return (uint32_t{1} << n) - 1; }
  size_t different_among_last(size_t n) const { return bits_set(newest & lowest(n)); }
  bool start_among_last(size_t n) const { return (starts & lowest(n)) != 0; }
};

// Mixes what stands before a word with what stood before a word read as none ("and", "st" of "1st").
uint64_t combined(uint64_t before, uint64_t gap) { return before == 0 ? gap : (before * kHashPrime) ^ gap; }

class ChecksumTier {
 public:
  ChecksumTier() {
    const Rules& r = rules();
    strides_ = std::min(r.most_label_words + 1, kMostStrides);
    row_ = r.row;
    start_letters_ = r.start_letters;
    fewest_different_ = r.phrase_fewest_different;
    words_per_repeat_ = r.phrase_words_per_repeat;
    for (size_t length : r.phrase_lengths)
      if (length <= kLongestPhrase) lengths_.push_back(length);
    std::sort(lengths_.begin(), lengths_.end());
  }

  // Adds the text's next word, with what stands between it and the word before; answers whether a phrase
  // whose checksum holds ends at it or at a word before. The checksums of a few words' phrases are asked for
  // together, which costs little more than one (finish() asks for the last).
  bool add(const Token& t, uint64_t gap) {
    const size_t n = ++words_;
    identities_[n % kRing] = t.identity;
    gaps_[n % kRing] = gap;
    for (size_t s = 1; s <= strides_; ++s) phase_[s] = phase_[s] + 1 == s ? 0 : phase_[s] + 1;
    if (!t.word) return false;
    for (size_t s = 1; s <= strides_; ++s) label_[s] = Label::Unknown;
    steps_known_ = false;
    for (size_t list = 0; list < kLists; ++list) {
      // A phrase is written in whole words, or in words of up to four letters and the starts of longer ones (with
      // at least one such start, or it is the first form's too).
      const int16_t index = t.word->index[list];
      const int16_t number = t.letters() <= start_letters_ ? t.number(list) : kNone;
      if (index != kNone) add_to(chains_[list][0], n, static_cast<uint16_t>(index), false, false);
      if (number != kNone) add_to(chains_[list][1], n, static_cast<uint16_t>(number), index == kNone, true);
    }
    return candidates_.size() >= kBatch && finish();
  }
  // Whether a phrase whose checksum holds ends at any word added so far.
  bool finish() { return candidates_.any_checksum_holds(); }

 private:
  static constexpr size_t kBatch = 48;
  static constexpr size_t kChains = kMostStrides * (kMostStrides + 1) / 2;
  enum class Label : uint8_t { Unknown, Same, Other };

  void add_to(std::array<Chain, kChains>& chains, size_t n, uint16_t number, bool start, bool of_starts) {
    if (!steps_known_) {
      // What stands between this word and the one each stride back, labels aside.
      for (size_t s = 1; s <= strides_; ++s)
        step_[s] = s == 1 ? gaps_[n % kRing] : s <= n ? combined(step_[s - 1], gaps_[(n - s + 1) % kRing]) : step_[s - 1];
      steps_known_ = true;
    }
    for (size_t s = 1; s <= strides_; ++s) {
      Chain& c = chains[s * (s - 1) / 2 + phase_[s]];
      if (c.length == 0 || c.last + s != n) {
        c.length = 1;
        c.uniform = 0;
      } else if (c.length == 1 || same_label(n, s)) {
        c.uniform = c.length > 1 && step_[s] == c.step ? c.uniform + 1 : 1;
        c.step = step_[s];
        ++c.length;
      } else {
        c.length = 2;  // its last word and this one, with a new label
        c.uniform = 1;
        c.step = step_[s];
      }
      c.last = n;
      c.push(number, start);
      if (c.length >= row_) add_candidates(c, of_starts);
    }
  }

  // Whether the words between the text's word n and the one a stride back repeat those before.
  bool same_label(size_t n, size_t s) {
    if (label_[s] == Label::Unknown) {
      bool same = s == 1 || n > 2 * s;
      for (size_t j = 1; j < s && same; ++j) same = identities_[(n - j) % kRing] == identities_[(n - j - s) % kRing];
      label_[s] = same ? Label::Same : Label::Other;
    }
    return label_[s] == Label::Same;
  }

  // The chain's last words that may make a phrase, whose checksum is then asked for: they hold a few different
  // words, or are one word over and over and then another, as the list's test phrases are ("abandon …
  // abandon about"); and they repeat few of their words, or are written as a list (the same between each two
  // words, digits aside): a table's column or code says a few list words over and over, a phrase hardly ever.
  void add_candidates(const Chain& c, bool of_starts) {
    const size_t longest = std::min(c.length, kLongestPhrase);
    if (of_starts && !c.start_among_last(longest)) return;
    if (c.different_among_last(longest) < 2) return;  // one word said over and over
    for (size_t length : lengths_) {
      if (length > c.length) break;
      if (of_starts && !c.start_among_last(length)) continue;
      const size_t different = c.different_among_last(length);
      if (different < fewest_different_) {
        bool test_phrase = different == 2;
        for (size_t k = 2; k < length && test_phrase; ++k) test_phrase = c.back(k) == c.back(1);
        if (!test_phrase) continue;
      }
      if ((length - different) * words_per_repeat_ > length && c.uniform + 1 < length) continue;
      candidates_.add(c.latest(length), length);
    }
  }

  size_t strides_, row_, start_letters_, fewest_different_, words_per_repeat_;
  std::vector<size_t> lengths_;  // in order
  size_t words_ = 0;
  std::array<uint64_t, kRing> identities_{}, gaps_{};
  std::array<Label, kMostStrides + 1> label_{};
  std::array<size_t, kMostStrides + 1> phase_{};  // the text's word count modulo each stride
  std::array<uint64_t, kMostStrides + 1> step_{};  // what stands between the last word and each stride back
  bool steps_known_ = false;                        // ... worked out for the last word
  std::array<std::array<std::array<Chain, kChains>, 2>, kLists> chains_{};
  PhraseBatch candidates_;
};

// A phrase written as its list numbers, each of rules().number_digits digits, run together.
bool is_numbered_phrase(std::string_view digits) {
  const size_t per_word = rules().number_digits;
  const size_t words = digits.size() / per_word;
  const auto& lengths = rules().phrase_lengths;
  if (digits.size() % per_word != 0 || words > kLongestPhrase ||
      std::find(lengths.begin(), lengths.end(), words) == lengths.end())
    return false;
  std::array<uint16_t, kLongestPhrase> numbers;
  for (size_t i = 0; i < words; ++i) {
    unsigned n = 0;
    for (size_t k = 0; k < per_word; ++k) n = n * 10 + static_cast<unsigned>(digits[i * per_word + k] - '0');
    if (n >= kListSize) return false;
    numbers[i] = static_cast<uint16_t>(n);
  }
  return checksum_holds(numbers.data(), words);
}

// ---- The row tier ----

inline constexpr size_t kLongestRow = 32;
inline constexpr uint16_t kEverydayBit = 0x8000;

// A row of words as it grows, with the different and the everyday words among its last rules().row.
class Row {
 public:
  void add(uint16_t word, bool everyday) {
    const size_t row = row_;
    const uint16_t entry = static_cast<uint16_t>(word | (everyday ? kEverydayBit : 0));
    if (length_ >= row) {
      const uint16_t gone = last_[length_ % row];
      if (gone & kEverydayBit) --everyday_;
      last_[length_ % row] = kNoEntry;
      if (!holds(gone)) --different_;
    }
    if (!holds(entry)) ++different_;
    last_[length_ % row] = entry;
    if (everyday) ++everyday_;
    ++length_;
  }
  void clear() {
    last_.fill(kNoEntry);
    length_ = different_ = everyday_ = 0;
  }
  size_t length() const { return length_; }
  // Its last rules().row words are a phrase: bounded, when enough of them differ and few are everyday English
  // (a row with fewer different words is a table's column or a word said over and over, one with more
  // everyday words a sentence; a random phrase misses either bound about once in ten thousand).
  bool holds_phrase(bool bounded) const {
    if (length_ < row_) return false;
    return !bounded || (different_ >= fewest_different_ && everyday_ <= most_everyday_);
  }

 private:
  static constexpr uint16_t kNoEntry = 0xFFFF;
  // Whether one of its last words is the word, everyday or not; four are compared at once.
  bool holds(uint16_t entry) const {
    constexpr uint64_t kWords = 0x7FFF7FFF7FFF7FFFull;
    const uint64_t spread = (entry & ~kEverydayBit) * kEveryLane;
    for (size_t i = 0; i < row_; i += 4) {
      uint64_t equal = zero_lanes((four_lanes(&last_[i]) & kWords) ^ spread);
      if (row_ - i < 4) equal &= ~uint64_t{0} >> (16 * (4 - (row_ - i)));  // not the lanes past the row
      if (equal != 0) return true;
    }
    return false;
  }
  size_t row_ = std::min(rules().row, kLongestRow);
  size_t fewest_different_ = rules().fewest_different, most_everyday_ = rules().most_everyday;
  std::array<uint16_t, kLongestRow> last_ = filled();
  size_t length_ = 0, different_ = 0, everyday_ = 0;
  static std::array<uint16_t, kLongestRow> filled() {
    std::array<uint16_t, kLongestRow> a;
    a.fill(kNoEntry);
    return a;
  }
};

// The rows that words make one after another, for each list: of its words, of its words with one misspelt
// word among them (while there is one), and of words of up to four letters or their four-letter starts.
class Rows {
 public:
  explicit Rows(bool bounded) : bounded_(bounded) {}

  // Adds the next word, misspelt in the lists `misspelt` (a bit each); answers whether a row now holds a
  // phrase. `misspelt_id` tells this misspelt word from every other in a row.
  bool add(const Token& t, uint8_t misspelt, uint16_t misspelt_id) {
    bool phrase = false;
    for (size_t list = 0; list < kLists; ++list) {
      ListRows& r = lists_[list];
      const int16_t index = t.index(list);
      const int16_t start = t.letters() <= start_letters_ ? t.number(list) : kNone;
      const bool wrong = (misspelt >> list) & 1;
      if (index == kNone && start == kNone && !wrong && r.empty()) continue;
      const bool everyday = list == kEnglish && t.word && t.word->everyday;
      if (index != kNone) {
        r.words.add(static_cast<uint16_t>(index), everyday);
        if (r.misspelt.length() > 0) r.misspelt.add(static_cast<uint16_t>(index), everyday);
      } else if (wrong) {
        r.misspelt = r.words;
        r.misspelt.add(misspelt_id, false);
        r.words.clear();
      } else {
        r.words.clear();
        r.misspelt.clear();
      }
      if (start != kNone) r.starts.add(static_cast<uint16_t>(start), everyday);
      else r.starts.clear();
      phrase = phrase || r.words.holds_phrase(bounded_) || r.misspelt.holds_phrase(bounded_) ||
               r.starts.holds_phrase(bounded_);
    }
    return phrase;
  }
  void clear() {
    for (ListRows& r : lists_) r.clear();
  }

 private:
  struct ListRows {
    Row words, misspelt, starts;
    bool empty() const { return words.length() == 0 && misspelt.length() == 0 && starts.length() == 0; }
    void clear() {
      words.clear();
      misspelt.clear();
      starts.clear();
    }
  };
  bool bounded_;
  size_t start_letters_ = rules().start_letters;
  std::array<ListRows, kLists> lists_;
};

// Twelve or more list words run together in one word ("legalwinner…"), starting and ending anywhere; such
// letters can be read more than one way, so any row of them counts. Or twelve first-four-letter starts in a
// row ("legawinnthan…"), at any place.
bool holds_run_together_row(const std::string& letters) {
  const size_t row = rules().row;
  // The longest row ending at each of the next few places, for each list, in a ring.
  constexpr size_t kRing = 16;
  std::array<std::array<std::pair<size_t, size_t>, kRing>, kLists> ends;
  for (auto& list : ends) list.fill({SIZE_MAX, 0});
  for (size_t at = 0; at < letters.size(); ++at) {
    WordKey key = 0;
    for (size_t end = at; end < letters.size() && end - at < kLongestKey; ++end) {
      if (letters[end] < 'a' || letters[end] > 'z') break;
      key = key << 5 | static_cast<WordKey>(letters[end] - 'a' + 1);
      const Word* w = look_up(key);
      if (!w) break;
      for (size_t list = 0; list < kLists; ++list) {
        if (w->index[list] == kNone) continue;
        const auto& before = ends[list][at % kRing];
        const size_t length = (before.first == at ? before.second : 0) + 1;
        if (length >= row) return true;
        auto& slot = ends[list][(end + 1) % kRing];
        if (slot.first != end + 1) slot = {end + 1, length};
        else slot.second = std::max(slot.second, length);
      }
    }
  }
  const size_t start = rules().start_letters;
  for (size_t from = 0; from < start; ++from) {
    std::array<size_t, kLists> rows{};
    for (size_t at = from; at + start <= letters.size(); at += start) {
      const Word* w = look_up(word_key(std::string_view(letters).substr(at, start)));
      for (size_t list = 0; list < kLists; ++list) {
        rows[list] = w && w->start[list] != kNone ? rows[list] + 1 : 0;
        if (rows[list] >= row) return true;
      }
    }
  }
  return false;
}

}  // namespace

bool holds_seed_phrase(std::string_view text, SeedReading reading) {
  const Rules& r = rules();
  const bool bounded = reading == SeedReading::Prose;
  const bool signs_part = reading != SeedReading::Path;
  const size_t run_together = 3 * r.row;
  ChecksumTier checksums;
  Rows outer(bounded), inner(bounded);  // the words standing apart; the words of the compound being read
  Token first;                          // the compound's first word, while it is the only one
  uint8_t first_misspelt = 0;
  size_t compound = 0;  // words in the compound being read
  bool skipped = false;  // a word that is no word of a phrase stands since the last one
  uint64_t skipped_gap = 0;  // and what stood before it
  uint16_t misspelt_ids = 0;
  // Tells each misspelt word from every other, and from every list word, in a row.
  auto misspelt_id = [&] { return static_cast<uint16_t>(0x4000 | (misspelt_ids++ & 0x3FFF)); };
  // The compound ends: a word alone is one of the row's.
  auto end_compound = [&] {
    const bool phrase = compound == 1 && outer.add(first, first_misspelt, misspelt_id());
    compound = 0;
    return phrase;
  };
  // A word of one list is not read as another list's word misspelt.
  auto misspelt_in = [&](const Token& t) -> uint8_t {
    for (size_t list = 0; list < kLists; ++list)
      if (t.index(list) != kNone) return 0;
    return lists_misspelt_in(t.key, t.letters());
  };
  auto on_word = [&](const Token& t) {
    if (t.letters() >= run_together && holds_run_together_row(t.small)) return true;
    if (signs_part && t.code_sign) {
      if (end_compound()) return true;
      outer.clear();
    }
    if (is_no_word_of_a_phrase(t, bounded)) {
      skipped = true;
      skipped_gap = combined(skipped_gap, t.gap);
      return false;
    }
    if (checksums.add(t, combined(skipped_gap, t.gap))) return true;
    skipped_gap = 0;
    const bool apart = t.apart || skipped;
    skipped = false;
    const uint8_t misspelt = misspelt_in(t);
    if (!apart && compound > 0) {
      // Words joined into a compound ("track_left", "ReflectClose") are a phrase alone, or break the row.
      if (compound == 1) {
        outer.clear();
        inner.clear();
        if (inner.add(first, first_misspelt, misspelt_id())) return true;
      }
      ++compound;
      return inner.add(t, misspelt, misspelt_id());
    }
    if (end_compound()) return true;
    first = t;
    first_misspelt = misspelt;
    compound = 1;
    return false;
  };
  return scan(text, on_word, is_numbered_phrase) || end_compound() || checksums.finish();
}

bool is_seed_word_piece(std::string_view piece) {
  // List numbering, quotes, brackets and other marks at the piece's ends, and a payment link's scheme, are
  // no part of the word.
  size_t words = 0;
  bool plain = true;
  const bool found = scan(
      piece,
      [&](const Token& t) {
        if (words == 0 && t.colon_after && t.word && (t.word->roles & kLinkScheme)) return false;
        bool listed = false;
        for (size_t list = 0; list < kLists; ++list) listed = listed || t.index(list) != kNone;
        plain = plain && listed;
        ++words;
        return false;
      },
      [](std::string_view) { return false; });
  return !found && words > 0 && plain;
}

}  // namespace pelto::bitcoin
