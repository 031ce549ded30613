/*
 * Scans bytes for the text form of an extended private key: a 24-byte window whose first four
 * bytes are one of the listed prefixes and whose other 20 are base58 characters.
 * contains_extended_private_key asks whether find_extended_private_key finds any such window.
 */
#include "crypto/key_material.h"

#include <cstring>
#include <string_view>

namespace pelto {
namespace {

constexpr size_t kWindow = kKeyMaterialWindow;
constexpr size_t kPrefix = 4;
constexpr char kPrefixes[][kPrefix + 1] = {"xprv", "yprv", "zprv", "Yprv", "Zprv",
                                           "tprv", "uprv", "vprv", "Uprv", "Vprv"};

bool is_base58(uint8_t c) {
  bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  return alnum && c != '0' && c != 'O' && c != 'I' && c != 'l';
}

bool has_private_prefix(const uint8_t* p) {
  // Every prefix ends in "prv"; checking that first keeps the common case to one comparison.
  if (std::memcmp(p + 1, "prv", 3) != 0) return false;
  for (const auto& prefix : kPrefixes) {
    // Once "prv" matches, only the first character is left to compare, since every prefix shares
    // that tail.
    if (p[0] == static_cast<uint8_t>(prefix[0])) return true;
  }
  return false;
}

}  // namespace

size_t find_extended_private_key(std::span<const uint8_t> data, size_t from) {
  if (data.size() < kWindow) return std::string_view::npos;
  const uint8_t* bytes = data.data();
  for (size_t s = from; s + kWindow <= data.size(); ++s) {
    if (!has_private_prefix(bytes + s)) continue;
    size_t i = s + kPrefix;
    while (i < s + kWindow && is_base58(bytes[i])) ++i;
    if (i == s + kWindow) return s;
  }
  return std::string_view::npos;
}

bool contains_extended_private_key(std::span<const uint8_t> data) {
  return find_extended_private_key(data) != std::string_view::npos;
}

}  // namespace pelto
