// Reading outside bytes as text: UTF-8 checks, lossy decoding and Unicode white-space trimming.
#pragma once

#include <string>
#include <string_view>

namespace pelto {

// Whether the bytes are well-formed UTF-8 (no overlongs, surrogates or code points above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);
// The bytes as UTF-8 with every ill-formed sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);
// Removes Unicode white space (the White_Space property) from both ends.
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace pelto
