// Checks of the public key material a user types when adding a wallet: key origins, extended-key prefixes
// (SLIP-132) and the script kind they imply. Failures carry the texts of WalletInputError.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "bitcoin/network.h"
#include "util/result.h"

namespace pelto::bitcoin {

// The script kind an extended-key prefix implies, in table order.
enum class KeyPrefixKind { Legacy, ShWpkh, Wpkh, ShWshMulti, WshMulti };
// "Legacy", "ShWpkh", "Wpkh", "ShWshMulti" or "WshMulti".
std::string_view key_prefix_kind_name(KeyPrefixKind kind);

enum class WalletInputErrorKind {
  UnknownKeyPrefix,
  Base58,
  InvalidXpub,
  InvalidDescriptor,
  InvalidAddress,
  TooFewCosigners,
  InvalidOrigin,
  MissingCosignerOrigin,
};

struct WalletInputError {
  WalletInputErrorKind kind;
  std::string detail;  // the description, or the cosigner's label for MissingCosignerOrigin
};

// The whole user-facing message, e.g. "invalid descriptor: {detail}".
std::string format_wallet_input_error(const WalletInputError& error);
// The formatted message as a failure value, for functions that answer Result.
Error wallet_input_error(WalletInputErrorKind kind, std::string detail = {});

// The address when the text (as given, untrimmed) is a valid address of the network; else
// "invalid address: {description}".
Result<std::string> check_address_for_network(std::string_view text, Network network);

// "[fingerprint/steps]" from a fingerprint (trimmed, lower-cased, exactly 8 hex digits) and a path ("m",
// "m/", or steps with or without a leading "m/", hardened as ' or h, written back with '). Fails with
// "invalid signing origin: …". The failing text is repeated in the message only when it is 40 characters
// or shorter (no secret is that short).
Result<std::string> build_key_origin(std::string_view fingerprint, std::string_view path);

struct NormalizedKey {
  std::string key;  // the same key under the xpub (mainnet) or tpub (test networks) version
  KeyPrefixKind kind;
};

// Rewrites an extended public key with any of the five prefixes of the network's kind to the plain
// version. Fails with "unrecognized extended public key prefix", "base58check decode failed: …" or
// "invalid extended public key: …".
Result<NormalizedKey> normalize_extended_key(std::string_view text, Network network);

// Refuses an extended public key whose prefix belongs to the other kind of network than `network`'s (a
// tpub, upub or vpub for mainnet; an xpub, ypub or zpub for a test network), with a message that says
// which kind the key is for. Any other text passes: normalize_extended_key reports what is wrong with it.
Status check_key_network(std::string_view text, Network network);
// The same refusal for a key version read from a descriptor (the plain xpub or tpub version).
Status check_key_version_network(uint32_t version, Network network, std::string_view what);

// Legacy for purpose 44, ShWpkh for 49, Wpkh for 84, none for anything else.
std::optional<KeyPrefixKind> purpose_kind(std::string_view path);

// The kind a single-key wallet is built for: the key's own, or the path's when the key is a plain
// xpub/tpub; a conflict fails with "invalid signing origin: key prefix implies … but derivation path
// purpose implies …".
Result<KeyPrefixKind> single_key_kind(KeyPrefixKind key_kind, std::optional<std::string_view> path);

}  // namespace pelto::bitcoin
