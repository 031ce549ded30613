// UTF-8 text with Unicode white space: trimming and splitting as people paste text, not as isspace sees it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pelto {

// One UTF-8 sequence decoded: its code point and its length in bytes. An invalid, overlong or truncated
// sequence decodes as U+FFFD with length 1, so a caller always moves forward.
struct Utf8Decoded {
  char32_t cp;
  size_t len;
};
Utf8Decoded decode_utf8_at(std::string_view text, size_t pos);

// True for the code points with the Unicode White_Space property (ASCII space, tab, line feed, vertical
// tab, form feed, carriage return, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F,
// U+3000).
bool is_unicode_white_space(char32_t c);
// True for the code points that show nothing and take no room (zero-width space, joiner and non-joiner,
// word joiner, byte order mark, soft hyphen, direction marks and isolates, variation selectors, tags): a
// text copied from a web page or a chat can carry them inside a word.
bool is_invisible(char32_t c);
// True for the code points that read as punctuation, symbols or numbering between words rather than as
// letters: the Latin-1 signs, general punctuation, arrows, mathematical and technical signs, box drawing,
// shapes, dingbats and circled numbers, CJK and full-width punctuation and digits, emoji. Letters and marks
// of every script, and whatever else, answer false.
bool is_word_separator_sign(char32_t c);

// The text without white space at either end. Bytes that are not valid UTF-8 count as text.
std::string_view trim_white_space(std::string_view text);

// Whether the byte is an ASCII letter, capital or small.
inline bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The text with ASCII capital letters made small; every other byte unchanged.
std::string ascii_lower(std::string_view text);

// The words of the text, split at runs of white space; white space at the ends makes no empty word.
std::vector<std::string_view> split_white_space(std::string_view text);

// Number of Unicode scalar values in the text; each byte that is not part of valid UTF-8 counts as one.
size_t count_scalar_values(std::string_view text);
// The first `n` scalar values of the text (the whole text when it is shorter), counted as above.
std::string_view first_scalar_values(std::string_view text, size_t n);
// The last `n` scalar values of the text (the whole text when it is shorter), counted as above.
std::string_view last_scalar_values(std::string_view text, size_t n);

// Outside text for a message: at most `max_chars` scalar values, then "…" when there was more; bytes that
// are not valid UTF-8 and control characters become U+FFFD, so the message is always valid UTF-8 and one
// line. Used where a message names what the user gave (an id, a type), never for secrets.
std::string cut_echo(std::string_view text, size_t max_chars = 64);

}  // namespace pelto
