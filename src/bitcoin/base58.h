// Base58 and Base58Check with the Bitcoin alphabet.
#pragma once

#include <string>
#include <string_view>

#include "bitcoin/hash.h"
#include "util/result.h"

namespace pelto::bitcoin {

// True for the 58 characters of the Bitcoin base58 alphabet (ASCII digits and letters but 0, O, I, l).
inline bool is_base58_char(char c) {
  return (c >= '1' && c <= '9') || (c >= 'A' && c <= 'Z' && c != 'I' && c != 'O') || (c >= 'a' && c <= 'z' && c != 'l');
}

std::string base58_encode(ByteView data);
// The payload followed by its 4-byte checksum (first 4 bytes of double SHA-256), in base58.
std::string base58check_encode(ByteView payload);
// The payload of a Base58Check text. Fails on a character outside the alphabet, a text shorter than the
// checksum, or a wrong checksum; the message never repeats the text. Texts longer than 1000 characters are
// refused: nothing this application reads is that long.
Result<Bytes> base58check_decode(std::string_view text);

}  // namespace pelto::bitcoin
