// The key-material screen: does a byte sequence hold text that looks like an extended private key?
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace pelto {

// True when some 24 consecutive bytes are one of "xprv", "yprv", "zprv", "Yprv", "Zprv", "tprv", "uprv",
// "vprv", "Uprv", "Vprv" followed by 20 base58 characters. No word boundary is needed. One forward pass,
// no allocation; suitable for whole database files.
bool contains_extended_private_key(std::span<const uint8_t> data);
// Where the first such window at or after `from` starts, or npos when there is none.
size_t find_extended_private_key(std::span<const uint8_t> data, size_t from = 0);
inline constexpr size_t kKeyMaterialWindow = 24;

inline bool contains_extended_private_key(std::string_view text) {
  return contains_extended_private_key(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace pelto
