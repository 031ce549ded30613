// A wallet's receive/change descriptor pair: checking a pasted descriptor and splitting a multipath one,
// deriving a change descriptor from a lone receive descriptor, and building single-key pairs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "bitcoin/wallet_input.h"
#include "util/result.h"

namespace pelto::bitcoin {

struct DescriptorPair {
  std::string receive;  // written with its checksum
  std::string change;
};

// Trims white space and parses the descriptor (public keys only, checksum verified when present). No pair
// when it has no multipath step; the two halves of a two-branch multipath step otherwise (the first branch
// is the receive one). Fails with "invalid descriptor: …", or with "private key material is not stored"
// when the text holds a private key.
Result<std::optional<DescriptorPair>> parse_wallet_descriptor(std::string_view text);

// The given change text unchanged; else the receive text without its checksum and trimmed, with every
// "/0/*" turned into "/1/*"; none when that body has no "/0/*" or still holds a "<".
std::optional<std::string> derive_change_descriptor(const std::optional<std::string>& given_change,
                                                    std::string_view receive);

// pkh, sh(wpkh) or wpkh of "{origin}{key}/0/*" and "/1/*" for the kinds Legacy, ShWpkh and Wpkh; the texts
// carry no checksum. The multisig kinds give none.
std::optional<DescriptorPair> single_key_descriptors(KeyPrefixKind kind, std::string_view origin, std::string_view key);

}  // namespace pelto::bitcoin
