// The four networks and what tells their addresses and extended keys apart.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelto::bitcoin {

// No amount of bitcoin, alone or summed, can exceed 21,000,000 BTC.
inline constexpr int64_t kMaxMoneySats = int64_t{21'000'000} * 100'000'000;

// Whole satoshis as BTC with exactly eight decimals ("0.00125000"), without floating point.
std::string btc_text(int64_t sats);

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

// The network's genesis block hash in the usual (byte-reversed) hexadecimal form.
std::string_view genesis_hash(Network network);

// The name of the chain whose genesis block hash (usual hexadecimal form) is `hash`: a network's name,
// or "testnet4", a chain no wallet can be on but a server may follow; none for any other hash.
std::optional<std::string_view> chain_of_genesis(std::string_view hash);

// The easiest compact bits a block header at `height` may state on `network`: several times easier than
// the real difficulty there (room for large drops), yet costly to forge on mainnet.
uint32_t difficulty_floor(Network network, uint32_t height);

}  // namespace pelto::bitcoin
