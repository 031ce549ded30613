// The four networks and what tells their addresses and extended keys apart.
#pragma once

#include <cstdint>
#include <string_view>

namespace pelto::bitcoin {

enum class Network { Mainnet, Testnet, Signet, Regtest };

// "testnet", "signet" and "regtest" name those networks; every other text (any other spelling or letter
// case, the empty text) means mainnet.
Network parse_network(std::string_view text);
// "bitcoin", "testnet", "signet" or "regtest".
std::string_view network_name(Network network);
bool is_test_network(Network network);

struct NetworkParams {
  uint8_t p2pkh_version;
  uint8_t p2sh_version;
  std::string_view hrp;      // segwit human-readable part
  uint32_t xpub_version;     // the plain extended public key version of the network kind
};

const NetworkParams& network_params(Network network);

}  // namespace pelto::bitcoin
