// What marks a Base58Check payload as a private key: the WIF version bytes and the extended private key
// versions of every network and script kind. Pelto never takes one; the secret screen and the descriptor
// reader both refuse them from this one table.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "bitcoin/bip32.h"

namespace pelto::bitcoin {

// WIF: the version byte of mainnet, then of the test networks. The payload is the version and a 32-byte
// key, with a final 0x01 when the key's public key is compressed.
inline constexpr std::array<uint8_t, 2> kWifVersions = {0x80, 0xef};
inline constexpr size_t kWifPayloadBytes = 33;
inline constexpr size_t kCompressedWifPayloadBytes = 34;

// xprv, yprv, zprv, Yprv, Zprv (mainnet), then tprv, uprv, vprv, Uprv, Vprv (the test networks).
inline constexpr std::array<uint32_t, 10> kExtendedPrivateVersions = {
    kXprvVersion, 0x049D7878, 0x04B2430C, 0x0295B005, 0x02AA7A99,
    kTprvVersion, 0x044A4E28, 0x045F18BC, 0x024285B5, 0x02575048,
};

constexpr bool is_wif_version(uint8_t version) {
  return std::find(kWifVersions.begin(), kWifVersions.end(), version) != kWifVersions.end();
}

constexpr bool is_extended_private_version(uint32_t version) {
  return std::find(kExtendedPrivateVersions.begin(), kExtendedPrivateVersions.end(), version) !=
         kExtendedPrivateVersions.end();
}

}  // namespace pelto::bitcoin
