#include "bitcoin/seed_lists.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

#include "bitcoin/hash.h"
#include "util/json.h"
#include "util/unicode.h"

namespace pelto::bitcoin::seed_lists {
namespace {

// The files of src/bitcoin/seed_screen, by name, as the build embedded them.
struct EmbeddedFile {
  std::string_view name, text;
};
constexpr EmbeddedFile kFiles[] = {
#include "seed_screen_files.inc"
};

std::string_view file(std::string_view name) {
  for (const EmbeddedFile& f : kFiles)
    if (f.name == name) return f.text;
  throw std::logic_error("the seed-screen file " + std::string(name) + " was not embedded");
}

const Json& rules_json() {
  static const Json json = Json::parse(file("rules.json"));
  return json;
}

// A table from keys (never 0) to values, open addressing: the finders look a word up at every word of a text.
template <class Value>
class KeyTable {
 public:
  explicit KeyTable(size_t most) {
    size_t slots = 16;
    while (2 * slots < 3 * most) slots *= 2;
    keys_.assign(slots, 0);
    values_.resize(slots);
    shift_ = 64;
    for (size_t s = slots; s > 1; s /= 2) --shift_;
  }
  Value& at(WordKey key) {
    size_t i = slot(key);
    while (keys_[i] != 0 && keys_[i] != key) i = (i + 1) & (keys_.size() - 1);
    keys_[i] = key;
    return values_[i];
  }
  const Value* find(WordKey key) const {
    for (size_t i = slot(key);; i = (i + 1) & (keys_.size() - 1)) {
      if (keys_[i] == key) return &values_[i];
      if (keys_[i] == 0) return nullptr;
    }
  }

 private:
  size_t slot(WordKey key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_); }
  std::vector<WordKey> keys_;
  std::vector<Value> values_;
  int shift_;
};

// The folded form of a list's word: small letters, accents taken off (the Spanish and French lists carry them).
std::string folded(std::string_view word) {
  std::string out;
  for (size_t at = 0; at < word.size();) {
    const auto [cp, len] = decode_utf8_at(word, at);
    at += len;
    if (cp < 0x80) out.push_back(static_cast<char>(cp));
    else if (char c = plain_letter(cp)) out.push_back(c);
    else if (!is_combining_accent(cp)) throw std::logic_error("a seed list's word has a letter no key holds");
  }
  return out;
}

// A word with one letter taken out, tagged with the place it was taken from (1 and up), or with 0 when the
// place does not count: above every letter a key can hold.
WordKey tagged(WordKey key, size_t place) { return key | (WordKey{place} << (5 * kLongestKey)); }

struct Lookup {
  std::array<std::vector<std::string>, kLists> lists;
  std::vector<Word> words;
  KeyTable<uint32_t> by_key;  // into `words`, from 1
  // Each list word with one letter taken out, anywhere (tag 0) and at its place: the lists that hold one.
  KeyTable<uint8_t> one_out;
};

Word no_word() {
  Word w;
  w.index.fill(kNone);
  w.start.fill(kNone);
  w.everyday = false;
  w.roles = 0;
  return w;
}

const Lookup& lookup() {
  static const Lookup built = [] {
    const Json& names = rules_json()["word_lists"];
    if (names.size() != kLists) throw std::logic_error("rules.json names other word lists than the finders know");
    std::unordered_map<std::string, bool> everyday;
    for (const Json& w : rules_json()["everyday_words"]) everyday[w.get<std::string>()] = true;
    const size_t start_letters = rules_json()["start_letters"].get<size_t>();
    std::array<std::vector<std::string>, kLists> lists;
    std::unordered_map<WordKey, Word> words;
    std::unordered_map<WordKey, uint8_t> one_out;
    auto word_at = [&](WordKey key) -> Word& { return words.try_emplace(key, no_word()).first->second; };
    for (size_t list = 0; list < kLists; ++list) {
      const auto list_words = split_white_space(file(names[list].get<std::string>() + ".txt"));
      if (list_words.size() != kListSize) throw std::logic_error("a seed list does not hold 2048 words");
      for (size_t i = 0; i < kListSize; ++i) {
        const std::string w = folded(list_words[i]);
        lists[list].push_back(w);
        const WordKey key = word_key(w);
        Word& word = word_at(key);
        if (word.index[list] != kNone) throw std::logic_error("a seed list holds a word twice");
        word.index[list] = static_cast<int16_t>(i);
        if (list == kEnglish && everyday.count(w)) word.everyday = true;
        // Every shorter start, so that letters run together are read a word at a time, stopping where no word
        // goes on.
        for (size_t letters = 1; letters < w.size(); ++letters) word_at(word_key(w.substr(0, letters)));
        int16_t& start = word_at(word_key(w.substr(0, std::min(w.size(), start_letters)))).start[list];
        if (start != kNone) throw std::logic_error("two words of a seed list start alike");
        start = static_cast<int16_t>(i);
        for (size_t at = 0; at < w.size(); ++at) {
          const WordKey out = without_letter(key, w.size(), at);
          one_out[tagged(out, 0)] |= static_cast<uint8_t>(1u << list);
          one_out[tagged(out, at + 1)] |= static_cast<uint8_t>(1u << list);
        }
      }
    }
    const std::pair<const char*, WordRole> roles[] = {
        {"joining_words", kJoiningWord}, {"ordinals", kOrdinal}, {"label_words", kLabelWord}};
    for (const auto& [field, role] : roles)
      for (const Json& w : rules_json()[field]) word_at(word_key(w.get<std::string>())).roles |= role;
    word_at(word_key(rules_json()["link_scheme"].get<std::string>())).roles |= kLinkScheme;
    Lookup l{std::move(lists), {}, KeyTable<uint32_t>(words.size()), KeyTable<uint8_t>(one_out.size())};
    l.words.reserve(words.size());
    for (const auto& [key, word] : words) {
      l.words.push_back(word);
      l.by_key.at(key) = static_cast<uint32_t>(l.words.size());
    }
    for (const auto& [key, lists] : one_out) l.one_out.at(key) = lists;
    return l;
  }();
  return built;
}

}  // namespace

const Rules& rules() {
  static const Rules r = [] {
    const Json& j = rules_json();
    Rules out;
    out.phrase_lengths = j["phrase_lengths"].get<std::vector<size_t>>();
    for (size_t length : out.phrase_lengths)
      if (length < 12 || length > 24 || length % 3 != 0)
        throw std::logic_error("rules.json names a phrase length that BIP 39 does not have");
    out.phrase_fewest_different = j["phrase_fewest_different"].get<size_t>();
    out.phrase_words_per_repeat = j["phrase_words_per_repeat"].get<size_t>();
    out.row = j["row"].get<size_t>();
    out.fewest_different = j["fewest_different"].get<size_t>();
    out.most_everyday = j["most_everyday"].get<size_t>();
    out.shortest_misspelt = j["shortest_misspelt"].get<size_t>();
    out.start_letters = j["start_letters"].get<size_t>();
    out.most_label_words = j["most_label_words"].get<size_t>();
    out.number_digits = j["number_digits"].get<size_t>();
    out.joining_words = j["joining_words"].get<std::vector<std::string>>();
    out.ordinals = j["ordinals"].get<std::vector<std::string>>();
    out.label_words = j["label_words"].get<std::vector<std::string>>();
    out.link_scheme = j["link_scheme"].get<std::string>();
    out.code_signs = j["code_signs"].get<std::string>();
    return out;
  }();
  return r;
}

WordKey word_key(std::string_view small_letters) {
  if (small_letters.empty() || small_letters.size() > kLongestKey) return 0;
  WordKey key = 0;
  for (char c : small_letters) {
    if (c < 'a' || c > 'z') return 0;
    key = key << 5 | static_cast<WordKey>(c - 'a' + 1);
  }
  return key;
}

const std::vector<std::string>& words_of(size_t list) { return lookup().lists.at(list); }

const Word* look_up(WordKey key) {
  if (key == 0) return nullptr;
  const Lookup& l = lookup();
  const uint32_t* index = l.by_key.find(key);
  return index ? &l.words[*index - 1] : nullptr;
}

uint8_t lists_misspelt_in(WordKey key, size_t letters) {
  if (key == 0 || letters < rules().shortest_misspelt) return 0;
  const Lookup& l = lookup();
  uint8_t lists = 0;
  // One letter taken out of a list word.
  if (const uint8_t* in = l.one_out.find(tagged(key, 0))) lists |= *in;
  for (size_t at = 0; at < letters; ++at) {
    const WordKey out = without_letter(key, letters, at);
    // One letter too many inside a list word (not after it).
    if (at + 1 < letters) {
      if (const Word* w = look_up(out))
        for (size_t list = 0; list < kLists; ++list)
          if (w->index[list] != kNone) lists |= static_cast<uint8_t>(1u << list);
    }
    // One letter changed: the same word with the same place taken out.
    if (const uint8_t* in = l.one_out.find(tagged(out, at + 1))) lists |= *in;
  }
  return lists;
}

char plain_letter(char32_t c) {
  static const std::unordered_map<char32_t, char> letters = [] {
    std::unordered_map<char32_t, char> built;
    for (const auto& [plain, accented] : rules_json()["folds"].items()) {
      const std::string text = accented.get<std::string>();
      for (size_t at = 0; at < text.size();) {
        const auto [cp, len] = decode_utf8_at(text, at);
        built[cp] = plain[0];
        at += len;
      }
    }
    return built;
  }();
  const auto it = letters.find(c);
  return it == letters.end() ? 0 : it->second;
}

namespace {

// Three numbers make 33 bits: a word of the entropy, and one bit more held over each time, so that the
// count / 3 bits left at the end are the checksum. Written out for each length, as it runs at every word.
template <size_t kWords>
PhraseChecksum pack_words(const uint16_t* numbers, Sha256Block& block) {
  uint64_t bits = 0;
  for (size_t w = 0; w < kWords; ++w) {
    const uint16_t* three = numbers + 3 * w;
    bits = bits << 33 | uint64_t{three[0] & 0x7FFu} << 22 | uint64_t{three[1] & 0x7FFu} << 11 | (three[2] & 0x7FFu);
    block[w] = static_cast<uint32_t>(bits >> (w + 1));
  }
  pad_one_block(block, 4 * kWords);
  return {static_cast<uint8_t>(bits & ((1u << kWords) - 1)), static_cast<uint8_t>(kWords)};
}

}  // namespace

PhraseChecksum pack_phrase(const uint16_t* numbers, size_t count, Sha256Block& block) {
  switch (count) {
    case 12: return pack_words<4>(numbers, block);
    case 15: return pack_words<5>(numbers, block);
    case 18: return pack_words<6>(numbers, block);
    case 21: return pack_words<7>(numbers, block);
    case 24: return pack_words<8>(numbers, block);
    default: throw std::logic_error("a phrase of BIP 39 has 12, 15, 18, 21 or 24 words");
  }
}

bool PhraseBatch::any_checksum_holds() {
  Sha256Words hashes[kCapacity];
  sha256_of_blocks(std::span<const Sha256Block>(blocks_.data(), size_), hashes);
  bool holds = found_;
  for (size_t i = 0; i < size_; ++i) holds = holds || hashes[i][0] >> (32 - checksums_[i].bits) == checksums_[i].value;
  size_ = 0;
  found_ = false;
  return holds;
}

bool checksum_holds(const uint16_t* numbers, size_t count) {
  PhraseBatch batch;
  batch.add(numbers, count);
  return batch.any_checksum_holds();
}

}  // namespace pelto::bitcoin::seed_lists
