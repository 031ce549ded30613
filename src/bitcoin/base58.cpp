/*
 * Converts between bytes and Bitcoin base58 text by schoolbook base conversion over a big-endian
 * digit buffer, writing each leading zero byte as one '1' and reading it back the same way.
 * base58check_encode appends the first four bytes of the payload's double SHA-256 before encoding.
 * base58check_decode reverses the conversion, then splits off those four bytes and checks them.
 */
#include "bitcoin/base58.h"

#include <algorithm>
#include <cstring>

namespace pelto::bitcoin {
namespace {

constexpr char kAlphabet[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
// Bounds the quadratic decoding loop, because longer input is refused before any work.
constexpr size_t kMaxText = 1000;

int digit_value(char c) {
  const char* p = std::strchr(kAlphabet, c);
  // strchr would match the array's terminating NUL for '\0', so that character is excluded by
  // hand; any other character outside the alphabet gives -1.
  return (c != '\0' && p) ? static_cast<int>(p - kAlphabet) : -1;
}

}  // namespace

std::string base58_encode(ByteView data) {
  size_t zeros = 0;
  while (zeros < data.size() && data[zeros] == 0) ++zeros;
  // log(256) / log(58) < 1.38: enough base58 digits for the rest.
  std::vector<uint8_t> digits((data.size() - zeros) * 138 / 100 + 1, 0);
  size_t used = 0;
  for (size_t i = zeros; i < data.size(); ++i) {
    int carry = data[i];
    size_t j = 0;
    // Only the digits written so far (`used`) plus any carry still left are visited, so each input
    // byte costs time in proportion to the current length. Example: bytes {0x00, 0x01} give one
    // zero, then a single digit 1, written as "12".
    for (auto it = digits.rbegin(); (carry != 0 || j < used) && it != digits.rend(); ++it, ++j) {
      carry += 256 * (*it);
      *it = static_cast<uint8_t>(carry % 58);
      carry /= 58;
    }
    used = j;
  }
  auto it = digits.begin() + static_cast<std::ptrdiff_t>(digits.size() - used);
  std::string out(zeros, '1');
  for (; it != digits.end(); ++it) out.push_back(kAlphabet[*it]);
  return out;
}

std::string base58check_encode(ByteView payload) {
  Bytes data(payload.begin(), payload.end());
  Hash256 check = sha256d(payload);
  data.insert(data.end(), check.begin(), check.begin() + 4);
  return base58_encode(data);
}

Result<Bytes> base58check_decode(std::string_view text) {
  if (text.size() > kMaxText) return fail("base58 text is too long");
  size_t zeros = 0;
  while (zeros < text.size() && text[zeros] == '1') ++zeros;
  // log(58) / log(256) < 0.733: enough bytes for the value.
  std::vector<uint8_t> bytes((text.size() - zeros) * 733 / 1000 + 1, 0);
  size_t used = 0;
  for (size_t i = zeros; i < text.size(); ++i) {
    int carry = digit_value(text[i]);
    if (carry < 0) return fail("invalid base58 character");
    size_t j = 0;
    for (auto it = bytes.rbegin(); (carry != 0 || j < used) && it != bytes.rend(); ++it, ++j) {
      carry += 58 * (*it);
      *it = static_cast<uint8_t>(carry % 256);
      carry /= 256;
    }
    used = j;
  }
  Bytes out(zeros, 0);
  out.insert(out.end(), bytes.end() - static_cast<std::ptrdiff_t>(used), bytes.end());
  // Leading '1's come back as zero bytes first. Example: "12" decodes to the bytes 00 01, which
  // leave no room for a checksum and fail here.
  if (out.size() < 4) return fail("base58check data is too short");
  Bytes payload(out.begin(), out.end() - 4);
  Hash256 check = sha256d(payload);
  if (!std::equal(check.begin(), check.begin() + 4, out.end() - 4)) return fail("base58check checksum mismatch");
  return payload;
}

}  // namespace pelto::bitcoin
