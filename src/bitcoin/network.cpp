#include "bitcoin/network.h"

#include "bitcoin/bip32.h"

namespace pelto::bitcoin {

std::string btc_text(int64_t sats) {
  uint64_t magnitude = sats < 0 ? 0 - static_cast<uint64_t>(sats) : static_cast<uint64_t>(sats);
  std::string frac = std::to_string(magnitude % 100'000'000);
  frac.insert(0, 8 - frac.size(), '0');
  return (sats < 0 ? "-" : "") + std::to_string(magnitude / 100'000'000) + "." + frac;
}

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

namespace {

constexpr std::string_view kGenesisMainnet = "000000000019d6689c085ae165831e934ff763ae46a2a6c172b3f1b60a8ce26f";
constexpr std::string_view kGenesisTestnet = "000000000933ea01ad0ee984209779baaec3ced90fa3f408719526f8d77f4943";
constexpr std::string_view kGenesisSignet = "00000008819873e925422c1ff0f99f7cc9bbb232af63a077a480a3633bee1ef6";
constexpr std::string_view kGenesisRegtest = "0f9188f13cb7b2c71f2a335e3a4fc328bf5beb436012afca590b1a11466e2206";
constexpr std::string_view kGenesisTestnet4 = "00000000da84f2bafbbc53dee25a72ae507ff4914b867c565be350b0da8bf043";

// Mainnet's difficulty floor steps up with height; each step is at least five times easier than the
// real difficulty from that height on.
struct FloorStep {
  uint32_t from_height;
  uint32_t bits;
};
constexpr FloorStep kMainnetFloor[] = {
    {0, 0x1d00ffff}, {300'000, 0x1a00ffff}, {400'000, 0x1900ffff}, {600'000, 0x1800ffff}, {840'000, 0x170ffff0},
};
// Testnet allows difficulty-1 blocks after 20 minutes without a block.
constexpr uint32_t kTestnetFloor = 0x1d00ffff;
constexpr uint32_t kSignetFloor = 0x1e0377ae;
constexpr uint32_t kRegtestFloor = 0x207fffff;

}  // namespace

std::string_view genesis_hash(Network network) {
  switch (network) {
    case Network::Mainnet: return kGenesisMainnet;
    case Network::Testnet: return kGenesisTestnet;
    case Network::Signet: return kGenesisSignet;
    case Network::Regtest: return kGenesisRegtest;
  }
  return kGenesisMainnet;
}

std::optional<std::string_view> chain_of_genesis(std::string_view hash) {
  for (Network n : {Network::Mainnet, Network::Testnet, Network::Signet, Network::Regtest}) {
    if (hash == genesis_hash(n)) return network_name(n);
  }
  if (hash == kGenesisTestnet4) return "testnet4";
  return std::nullopt;
}

uint32_t difficulty_floor(Network network, uint32_t height) {
  switch (network) {
    case Network::Mainnet: {
      uint32_t bits = kMainnetFloor[0].bits;
      for (const auto& step : kMainnetFloor) {
        if (height >= step.from_height) bits = step.bits;
      }
      return bits;
    }
    case Network::Testnet: return kTestnetFloor;
    case Network::Signet: return kSignetFloor;
    case Network::Regtest: return kRegtestFloor;
  }
  return kMainnetFloor[0].bits;
}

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
