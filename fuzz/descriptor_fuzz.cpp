// Fuzz target: the descriptor parser and everything that runs on what it accepts (canonical text, multipath
// split, derivation, the wallet pair split, the change rule and the secret screen). A parsed descriptor
// must print to a text that parses back to the same text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bitcoin/descriptors.h"
#include "bitcoin/secret_screen.h"
#include "bitcoin/wallet_descriptors.h"

using namespace pelto::bitcoin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)screen_secret_text(text);
  (void)derive_change_descriptor(std::nullopt, text);
  (void)parse_wallet_descriptor(text);
  auto parsed = parse_descriptor(text);
  if (!parsed) return 0;
  const std::string printed = descriptor_to_string(*parsed);
  auto again = parse_descriptor(printed);
  if (!again || descriptor_to_string(*again) != printed) std::abort();
  auto branches = split_multipath(*parsed);
  if (!branches) return 0;
  const uint32_t indexes[] = {0, static_cast<uint32_t>(size), 0x7fffffffu, 0x80000000u};
  for (const Descriptor& d : *branches) {
    (void)descriptor_to_string(d);
    for (uint32_t index : indexes) {
      for (Network n : {Network::Mainnet, Network::Testnet, Network::Regtest}) {
        auto derived = derive_at(d, index, n);
        if (derived && derived->address.empty()) std::abort();
      }
    }
  }
  return 0;
}
