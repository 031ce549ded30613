// Bech32 (BIP 173) and Bech32m (BIP 350) strings and segwit addresses.
#pragma once

#include <string>
#include <string_view>

#include "bitcoin/hash.h"
#include "util/result.h"

namespace pelto::bitcoin {

enum class Bech32Variant { Bech32, Bech32m };

struct Bech32Data {
  Bech32Variant variant;
  std::string hrp;            // lower case
  std::vector<uint8_t> data;  // 5-bit values, checksum removed
};

// Encodes the human-readable part (lower case) and 5-bit values with the variant's checksum.
std::string bech32_encode(Bech32Variant variant, std::string_view hrp, const std::vector<uint8_t>& values);
// Decodes a Bech32 or Bech32m string of at most 90 characters; mixed case, bad characters or a checksum
// that matches neither variant fail.
Result<Bech32Data> bech32_decode(std::string_view text);

struct WitnessProgram {
  std::string hrp;
  int version = 0;
  Bytes program;
};

// A segwit address: version 0 with Bech32 and a 20- or 32-byte program, versions 1 to 16 with Bech32m and
// a 2- to 40-byte program.
Result<WitnessProgram> decode_segwit_address(std::string_view text);
Result<std::string> encode_segwit_address(std::string_view hrp, int version, ByteView program);

}  // namespace pelto::bitcoin
