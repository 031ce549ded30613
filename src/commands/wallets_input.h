// The checks of pasted wallet input as adding a wallet uses them, over the Bitcoin engine: every failure
// is the user-facing message.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "bitcoin/wallet_input.h"
#include "util/result.h"

namespace pelto::wallet_input {

using bitcoin::KeyPrefixKind;

struct DescriptorPair {
  std::string receive;
  std::string change;
};

// The text without Unicode white space at either end.
std::string trim(std::string_view text);
// The refusal message when the text holds an extended private key, a WIF key or a seed phrase.
std::optional<std::string> screen_secret(std::string_view text);
// "invalid descriptor: {detail}".
std::string invalid_descriptor(std::string_view detail);
// Parses a descriptor (trimmed; public keys only; checksum checked when present). A multipath descriptor
// is answered as its receive/change pair, each half with its checksum; any other as no pair.
Result<std::optional<DescriptorPair>> parse_wallet_descriptor(std::string_view text);
// The change descriptor of a lone receive descriptor: its body before any "#", trimmed, with every "/0/*"
// turned into "/1/*"; none when the body has no "/0/*" or still holds a multipath step.
std::optional<std::string> derive_change_descriptor(std::string_view receive);
// The receive and change descriptors of a single key of kind Legacy, ShWpkh or Wpkh, with its origin
// text (or "") in front of the key.
DescriptorPair single_key_descriptors(KeyPrefixKind kind, std::string_view origin, std::string_view key);

}  // namespace pelto::wallet_input
