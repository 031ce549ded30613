// Fuzz target: the address decoder and the other readers of pasted key material (Base58Check, Bech32,
// extended-key prefixes, key origins, white space). A decoded address must give back its own text from its
// script on its own network.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bitcoin/address.h"
#include "bitcoin/base58.h"
#include "bitcoin/bech32.h"
#include "bitcoin/wallet_input.h"
#include "util/unicode.h"

using namespace pelto::bitcoin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)base58check_decode(text);
  (void)bech32_decode(text);
  (void)pelto::trim_white_space(text);
  (void)pelto::split_white_space(text);
  (void)pelto::count_scalar_values(text);
  for (Network n : {Network::Mainnet, Network::Testnet, Network::Signet, Network::Regtest}) {
    (void)normalize_extended_key(text, n);
    auto a = parse_address_for_network(text, n);
    if (!a) continue;
    auto back = encode_address(script_for_address(*a), n);
    if (!back || *back != a->text) std::abort();
  }
  size_t cut = text.find('|');
  if (cut != std::string_view::npos) {
    (void)build_key_origin(text.substr(0, cut), text.substr(cut + 1));
    (void)single_key_kind(KeyPrefixKind::Legacy, text.substr(cut + 1));
  }
  return 0;
}
