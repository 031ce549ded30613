// Addresses: decoding any Bitcoin address, telling its network, its output script, and the address of a
// script on a network.
#pragma once

#include <string>
#include <string_view>

#include "bitcoin/hash.h"
#include "bitcoin/network.h"
#include "util/result.h"

namespace pelto::bitcoin {

enum class AddressKind { P2pkh, P2sh, Witness };

struct Address {
  AddressKind kind = AddressKind::P2pkh;
  uint8_t base58_version = 0;  // P2pkh, P2sh
  std::string hrp;             // Witness: "bc", "tb" or "bcrt"
  int witness_version = 0;     // Witness
  Bytes program;               // the key or script hash (20 bytes), or the witness program
  std::string text;            // standard form: Base58 as given, segwit in lower case
};

// Decodes a Base58Check (P2PKH, P2SH) or Bech32/Bech32m (segwit) address, as it stands (no trimming).
// Fails with a description that never repeats the text.
Result<Address> decode_address(std::string_view text);

// True when the address is valid on the network: mainnet takes versions 0 and 5 and "bc"; testnet and
// signet versions 111 and 196 and "tb"; regtest versions 111 and 196 and "bcrt".
bool address_on_network(const Address& address, Network network);

// decode_address, then address_on_network; a mismatch fails with "address belongs to another network".
Result<Address> parse_address_for_network(std::string_view text, Network network);

// The output script the address pays to.
Bytes script_for_address(const Address& address);

// The address text of an output script on the network: P2PKH, P2SH or any segwit program; other scripts
// have no address form.
Result<std::string> encode_address(ByteView script_pubkey, Network network);

// The Electrum server's name for an output script: SHA-256 of the script, byte-reversed, in hexadecimal.
std::string electrum_script_hash(ByteView script_pubkey);

}  // namespace pelto::bitcoin
