#include "electrum/chain_checks.h"

#include <gtest/gtest.h>

namespace pelto::bitcoin {
namespace {

BlockHeader header_from_hex(std::string_view text) {
  Bytes raw;
  EXPECT_TRUE(from_hex(text, raw));
  auto header = parse_block_header(raw);
  EXPECT_TRUE(header);
  return *header;
}

// A server's block 0 against each network a wallet can be on: the genesis blocks of the known chains
// (each header as published, hashed here), and one that is none of them. testnet4's coinbase differs
// from the others', so its header carries its own merkle root.
TEST(GenesisCheck, AnotherChainIsNamedWithTheWalletsNetwork) {
  struct Chain {
    const char* name;  // as the refusal names the server's chain
    const char* header;
  } chains[] = {
      {"bitcoin",
       "0100000000000000000000000000000000000000000000000000000000000000000000003ba3edfd7a7b12b27ac72c3e67768f617fc81b"
       "c3888a51323a9fb8aa4b1e5e4a29ab5f49ffff001d1dac2b7c"},
      {"testnet",
       "0100000000000000000000000000000000000000000000000000000000000000000000003ba3edfd7a7b12b27ac72c3e67768f617fc81b"
       "c3888a51323a9fb8aa4b1e5e4adae5494dffff001d1aa4ae18"},
      {"testnet4",
       "0100000000000000000000000000000000000000000000000000000000000000000000004e7b2b9128fe0291db0693af2ae418b767e657"
       "cd407e80cb1434221eaea7a07a046f3566ffff001dbb0c7817"},
      {"signet",
       "0100000000000000000000000000000000000000000000000000000000000000000000003ba3edfd7a7b12b27ac72c3e67768f617fc81b"
       "c3888a51323a9fb8aa4b1e5e4a008f4d5fae77031e8ad22203"},
      {"regtest",
       "0100000000000000000000000000000000000000000000000000000000000000000000003ba3edfd7a7b12b27ac72c3e67768f617fc81b"
       "c3888a51323a9fb8aa4b1e5e4adae5494dffff7f2002000000"},
      // The regtest genesis with the next nonce.
      {"another chain (genesis 5b7a4494ac602f4ddfbd5fbd180a5d670978b765d487c3680a50f5c03572f600)",
       "0100000000000000000000000000000000000000000000000000000000000000000000003ba3edfd7a7b12b27ac72c3e67768f617fc81b"
       "c3888a51323a9fb8aa4b1e5e4adae5494dffff7f2003000000"},
  };
  for (const auto& chain : chains) {
    const BlockHeader genesis = header_from_hex(chain.header);
    EXPECT_EQ(chain_text(genesis), chain.name);
    for (Network wallet : {Network::Mainnet, Network::Testnet, Network::Signet, Network::Regtest}) {
      const std::string on(network_name(wallet));
      SCOPED_TRACE(std::string(chain.name) + " for a wallet on " + on);
      auto checked = check_genesis(genesis, wallet);
      if (on == chain.name) {
        EXPECT_TRUE(checked.ok()) << checked.error();
      } else {
        ASSERT_FALSE(checked.ok());
        EXPECT_EQ(checked.error(), "the server follows " + std::string(chain.name) + ", and this wallet is on " + on);
      }
    }
  }
}

}  // namespace
}  // namespace pelto::bitcoin
