#include "bitcoin/secret_screen.h"

#include <algorithm>
#include <array>
#include <vector>

#include "bitcoin/address.h"
#include "bitcoin/base58.h"
#include "bitcoin/private_key_prefixes.h"
#include "bitcoin/wallet_input.h"
#include "crypto/key_material.h"
#include "util/unicode.h"
#include "util/url.h"

namespace pelto::bitcoin {
namespace {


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

// One form a checksum-bearing private key takes: its payload starts with `version` and is `size` bytes long
// (a compressed WIF key's ends in 0x01).
struct PrivateKeyForm {
  Bytes version;
  size_t size;
  bool compressed = false;
  const char* refusal = kWifMessage;
};

// Where the base58 texts of one form lie, for one text length: a window of that length holds such a key
// only when it sorts between `low` and `high` (an empty bound: every text of the length lies past it), as
// base58's alphabet is in ASCII order.
struct KeyWindow {
  const PrivateKeyForm* form;
  size_t length;
  std::string low, high;
};

const std::vector<PrivateKeyForm>& private_key_forms() {
  static const std::vector<PrivateKeyForm> forms = [] {
    std::vector<PrivateKeyForm> all;
    for (uint8_t wif : kWifVersions) {
      all.push_back({{wif}, kWifPayloadBytes});
      all.push_back({{wif}, kCompressedWifPayloadBytes, true});
    }
    for (uint32_t v : kExtendedPrivateVersions)
      all.push_back({{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}, 78, false,
                     kPrivateKeyMaterialMessage});
    return all;
  }();
  return forms;
}

// The windows to test, by their first character.
const std::array<std::vector<KeyWindow>, 128>& key_windows() {
  static const auto windows = [] {
    std::array<std::vector<KeyWindow>, 128> by_first;
    for (const PrivateKeyForm& form : private_key_forms()) {
      // The smallest and largest payload with its checksum bytes, as base58.
      Bytes low = form.version, high = form.version;
      low.resize(form.size + 4, 0x00);
      high.resize(form.size + 4, 0xff);
      const std::string low_text = base58_encode(low), high_text = base58_encode(high);
      for (size_t length = low_text.size(); length <= high_text.size(); ++length) {
        KeyWindow w{&form, length, length == low_text.size() ? low_text : "",
                    length == high_text.size() ? high_text : ""};
        for (int c = w.low.empty() ? '2' : w.low[0]; c <= (w.high.empty() ? 'z' : w.high[0]); ++c)
          if (is_base58_char(static_cast<char>(c))) by_first[static_cast<size_t>(c)].push_back(w);
      }
    }
    return by_first;
  }();
  return windows;
}

// Checksums tested per text at most: beyond that many candidate windows the text counts as holding a key,
// which only a text built to look like thousands of keys comes near. A field's text is held to fewer: no
// text a user types has that many windows shaped like a key (outside real public keys), and the page's
// check, which keeps the same bound, runs on each key press.
constexpr size_t kMaxChecksumTests = size_t{1} << 16;
constexpr size_t kMaxFieldChecksumTests = 256;

bool is_private_key(std::string_view window, const PrivateKeyForm& form) {
  auto payload = base58check_decode(window);
  return payload.ok() && payload->size() == form.size &&
         std::equal(form.version.begin(), form.version.end(), payload->begin()) &&
         (!form.compressed || payload->back() == 0x01);
}

// The first checksum-bearing private key in the text's base58 runs, glued to other characters or not, or
// null. A window that lies wholly inside a verified address or extended public key is chance and is passed
// over; beyond `max_tests` candidate windows the text counts as holding a WIF key.
const PrivateKeyForm* find_checksummed_key(std::string_view text, size_t& tests,
                                           size_t max_tests = kMaxChecksumTests) {
  const auto& windows = key_windows();
  size_t token_begin = 0, token_end = 0;  // the last token looked at, and whether it is public
  bool token_public = false;
  for (size_t run = 0; run < text.size();) {
    size_t end = run;
    while (end < text.size() && is_base58_char(text[end])) ++end;
    for (size_t at = run; at < end; ++at) {
      for (const KeyWindow& w : windows[static_cast<uint8_t>(text[at])]) {
        if (end - at < w.length) continue;
        std::string_view window = text.substr(at, w.length);
        if ((!w.low.empty() && window < w.low) || (!w.high.empty() && window > w.high)) continue;
        if (at >= token_end) {
          // A base58 run lies inside one token, so the window does too.
          token_begin = at;
          token_end = at;
          while (token_begin > 0 && is_token_char(static_cast<uint8_t>(text[token_begin - 1]))) --token_begin;
          while (token_end < text.size() && is_token_char(static_cast<uint8_t>(text[token_end]))) ++token_end;
          token_public = is_public_token(text.substr(token_begin, token_end - token_begin));
        }
        if (token_public) continue;
        if (++tests > max_tests) return &private_key_forms().front();
        if (is_private_key(window, *w.form)) return w.form;
      }
    }
    run = end + 1;
  }
  return nullptr;
}

bool holds_checksummed_key(std::string_view text, size_t& tests) { return find_checksummed_key(text, tests); }

std::string without_separators(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '/' && c != '\\') out.push_back(c);
  return out;
}

}  // namespace

bool holds_spending_secret(std::string_view text) {
  size_t tests = 0;
  if (holds_checksummed_key(without_separators(text), tests) || holds_seed_phrase(text, SeedReading::Path))
    return true;
  const std::string decoded = percent_decode_fully(text);
  if (decoded == text) return false;
  return holds_checksummed_key(without_separators(decoded), tests) || holds_seed_phrase(decoded, SeedReading::Path);
}

namespace {

// A key among other words ("key: 5Hue…") is still a key.
bool holds_wif_token(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    size_t end = at;
    while (end < text.size() && is_token_char(static_cast<uint8_t>(text[end]))) ++end;
    if (end > at && looks_like_wif(text.substr(at, end - at))) return true;
    at = end + 1;
  }
  return false;
}

// The text as the parts of a key split up would read joined again: percent escapes decoded, each line's
// label taken off (what stands before its last colon and space: "part 1: KykN…"), and every character that is
// not an ASCII letter or digit left out (white space, invisible characters, and the hyphens, dots, underscores,
// commas, slashes, dashes and middle dots that a key's groups are written between).
std::string joined_up(std::string_view text) {
  const std::string decoded = percent_decode_fully(text);
  std::string out;
  out.reserve(decoded.size());
  for (size_t line = 0; line < decoded.size();) {
    size_t end = decoded.find('\n', line);
    if (end == std::string::npos) end = decoded.size();
    size_t from = line;
    for (size_t colon = line; colon + 1 < end; ++colon)
      if (decoded[colon] == ':' && (decoded[colon + 1] == ' ' || decoded[colon + 1] == '\t')) from = colon + 1;
    for (size_t at = from; at < end; ++at)
      if (is_token_char(static_cast<uint8_t>(decoded[at]))) out.push_back(decoded[at]);
    line = end + 1;
  }
  return out;
}

// The first checksum-bearing key in a field's text, as written or joined up again (joined_up: split over lines,
// in groups, with a zero-width space, hyphens or dots inside, behind "part 1:" labels, percent-encoded).
// Joined up, the words of a list of keys or a long note can hold more windows shaped like a key than a field's
// text is tested for: that alone says nothing of the text as written, so it counts for none.
const PrivateKeyForm* find_key_in_field(std::string_view text) {
  size_t tests = 0;
  if (const PrivateKeyForm* key = find_checksummed_key(text, tests, kMaxFieldChecksumTests)) return key;
  const std::string joined = joined_up(text);
  if (joined == text) return nullptr;
  size_t joined_tests = 0;
  const PrivateKeyForm* key = find_checksummed_key(joined, joined_tests, kMaxFieldChecksumTests);
  return joined_tests > kMaxFieldChecksumTests ? nullptr : key;
}

}  // namespace

std::optional<std::string> screen_secret_value(std::string_view text) {
  if (auto refusal = screen_secret_text(text)) return refusal;
  if (const PrivateKeyForm* key = find_key_in_field(text)) return key->refusal;
  if (holds_wif_token(text)) return kWifMessage;
  if (holds_seed_phrase(text)) return kSeedPhraseMessage;
  return std::nullopt;
}

std::optional<std::string> screen_note_text(std::string_view text) {
  if (holds_private_key_material(text)) return kPrivateKeyMaterialMessage;
  if (const PrivateKeyForm* key = find_key_in_field(text)) return key->refusal;
  if (holds_seed_phrase(text)) return kSeedPhraseMessage;
  return std::nullopt;
}

namespace {

// Little words that ordinary English names are made with and that are no seed words.
bool is_plain_english_word(std::string_view word) {
  static constexpr std::string_view kWords[] = {"the", "and", "from", "with", "our", "for", "his", "her", "was",
                                                "are", "not", "but", "has", "had", "its", "were", "their", "your",
                                                "them", "these", "those"};
  return std::find(std::begin(kWords), std::end(kWords), ascii_lower(word)) != std::end(kWords);
}

// The screen of a folder or file name: what the screen of the user's own words refuses, and a name shaped
// like a seed phrase, misspelt words, words of another language's list and all, unless one of its words is a
// little word of ordinary English: "Photos from our family trip with grandma and grandpa near the lake" is
// shown.
bool refused_as_path_part(std::string_view part) {
  if (holds_wif_token(part) || screen_note_text(part)) return true;
  if (!looks_like_seed_phrase(part)) return false;
  const auto words = split_white_space(part);
  return std::none_of(words.begin(), words.end(), is_plain_english_word);
}

}  // namespace

std::optional<std::string> screen_exposed_text(std::string_view text) {
  if (auto refusal = screen_secret_value(text)) return refusal;
  // A key or phrase written into an address: percent-encoded, or a key over its folders, which its checksum
  // tells from a public key beside a path's steps.
  const std::string decoded = percent_decode_fully(text);
  if (decoded != text)
    if (auto refusal = screen_secret_value(decoded)) return refusal;
  size_t tests = 0;
  if (const PrivateKeyForm* key = find_checksummed_key(without_separators(decoded), tests)) return key->refusal;
  return std::nullopt;
}

std::string quote_input(std::string_view text, std::string_view mark) {
  if (screen_exposed_text(text) || holds_spending_secret(text)) return kNotShownInput;
  return std::string(mark) + cut_echo(text) + std::string(mark);
}

std::string quote_path(std::string_view path) {
  // The whole path is searched once with its separators set aside: a key or a row of seed words may run
  // over folders. Each part between slashes is then screened as a name of its own.
  if (holds_spending_secret(path)) return kNotShownInput;
  for (size_t at = 0; at <= path.size();) {
    size_t end = std::min(path.find('/', at), path.size());
    if (refused_as_path_part(path.substr(at, end - at))) return kNotShownInput;
    at = end + 1;
  }
  return std::string(path);
}

}  // namespace pelto::bitcoin
