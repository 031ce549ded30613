#include "bitcoin/network.h"

#include "bitcoin/bip32.h"

namespace pelto::bitcoin {

Network parse_network(std::string_view text) {
  if (text == "signet") return Network::Signet;
  if (text == "testnet") return Network::Testnet;
  if (text == "regtest") return Network::Regtest;
  return Network::Mainnet;
}

std::string_view network_name(Network network) {
  switch (network) {
    case Network::Mainnet: return "bitcoin";
    case Network::Testnet: return "testnet";
    case Network::Signet: return "signet";
    case Network::Regtest: return "regtest";
  }
  return "bitcoin";
}

bool is_test_network(Network network) { return network != Network::Mainnet; }

const NetworkParams& network_params(Network network) {
  static constexpr NetworkParams kMain{0x00, 0x05, "bc", kXpubVersion};
  static constexpr NetworkParams kTest{0x6f, 0xc4, "tb", kTpubVersion};
  static constexpr NetworkParams kRegtest{0x6f, 0xc4, "bcrt", kTpubVersion};
  switch (network) {
    case Network::Mainnet: return kMain;
    case Network::Regtest: return kRegtest;
    default: return kTest;
  }
}

}  // namespace pelto::bitcoin
