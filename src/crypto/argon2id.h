// Argon2id (RFC 9106, version 0x13) over libargon2, with the working memory wiped on every path.
#pragma once

#include <cstdint>
#include <span>

#include "util/result.h"

namespace pelto {

struct Argon2idCost {
  uint32_t mem_cost_kib = 0;
  uint32_t time_cost = 0;
  uint32_t parallelism = 0;
};

// Derives out.size() bytes. `secret` (K) and `ad` (X) are usually empty. Refusals of the function
// (short salt, too little memory, zero passes or lanes, ...) answer its own description, e.g.
// "Salt is too short".
Status argon2id_raw(std::span<const uint8_t> password, std::span<const uint8_t> salt, std::span<const uint8_t> secret,
                    std::span<const uint8_t> ad, const Argon2idCost& cost, std::span<uint8_t> out);

}  // namespace pelto
