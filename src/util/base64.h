// Standard base64 (RFC 4648 alphabet "A-Z a-z 0-9 + /"), with or without '=' padding. Decoding is strict:
// no white space, no foreign characters, and only the canonical form (unused bits of the last character
// must be zero), so one byte string has exactly one accepted text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace pelto {

enum class Base64Padding { Required, None };

std::string base64_encode(std::span<const uint8_t> bytes, Base64Padding padding = Base64Padding::Required);

// Fails with a short description of the first fault ("invalid character '…' at offset N", ...).
Result<std::vector<uint8_t>> base64_decode(std::string_view text, Base64Padding padding = Base64Padding::Required);

}  // namespace pelto
