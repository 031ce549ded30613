/*
 * Builds a random version-4 UUID as lower-case hyphenated text. It fills 16 bytes from
 * fill_os_random, or from OpenSSL's RAND_bytes when that returns false, then stamps the version
 * and variant bits.
 */
#include "util/uuid.h"

#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <cstdio>

#include "crypto/random.h"

namespace pelto {

std::string new_uuid_v4() {
  std::array<uint8_t, 16> b{};
  if (!fill_os_random(b)) RAND_bytes(b.data(), static_cast<int>(b.size()));
  // The high nibble of byte 6 becomes 4, the version; the top two bits of byte 8 become binary 10,
  // the variant.
  b[6] = static_cast<uint8_t>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<uint8_t>((b[8] & 0x3f) | 0x80);
  // 32 hex digits, 4 hyphens and the terminating NUL make 37 characters.
  char out[37];
  std::snprintf(out, sizeof out, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return out;
}

}  // namespace pelto
