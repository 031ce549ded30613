/*
 * Checks the key, origin and address text a user enters for a wallet and turns failures into
 * user-facing messages. A table of extended-key versions, each marked main or test network, drives
 * the key checks. normalize_extended_key rewrites a recognized version to the network's plain one
 * and reports its script kind, and the two check_key functions refuse versions that belong to the
 * other kind of network. build_key_origin and the purpose helpers relate a derivation path to that
 * script kind.
 */
#include "bitcoin/wallet_input.h"

#include <array>

#include "bitcoin/address.h"
#include "bitcoin/base58.h"
#include "bitcoin/bip32.h"
#include "bitcoin/secret_screen.h"
#include "util/unicode.h"

namespace pelto::bitcoin {
namespace {

// One row per recognized version, holding the script kind it implies and whether it is for mainnet
// or the test networks.
struct PrefixEntry {
  uint32_t version;
  KeyPrefixKind kind;
  bool mainnet;
};

// Every version appears only once, so a lookup by version and network kind finds at most one row.
constexpr std::array<PrefixEntry, 10> kPrefixTable = {{
    {0x0488B21E, KeyPrefixKind::Legacy, true},
    {0x049D7CB2, KeyPrefixKind::ShWpkh, true},
    {0x04B24746, KeyPrefixKind::Wpkh, true},
    {0x0295B43F, KeyPrefixKind::ShWshMulti, true},
    {0x02AA7ED3, KeyPrefixKind::WshMulti, true},
    {0x043587CF, KeyPrefixKind::Legacy, false},
    {0x044A5262, KeyPrefixKind::ShWpkh, false},
    {0x045F1CF6, KeyPrefixKind::Wpkh, false},
    {0x024289EF, KeyPrefixKind::ShWshMulti, false},
    {0x02575483, KeyPrefixKind::WshMulti, false},
}};

// Longer texts are named by their length only.
constexpr size_t kMaxEchoed = 40;

// The text between single quotes, screened; a longer one by its length only.
std::string echo(std::string_view text) {
  if (text.size() <= kMaxEchoed) return quote_input(text, "'");
  return "'(" + std::to_string(text.size()) + " characters)'";
}

// "{what} belongs to …, but the wallet's network is …": which network a key or address was made for, so
// that a test-network key or address pasted for a main-network wallet is named as such.
std::string network_mismatch(std::string_view what, std::string_view owner, Network network) {
  return std::string(what) + " belongs to " + std::string(owner) + ", but the wallet's network is " +
         std::string(network_name(network));
}

constexpr std::string_view kMainnet = "mainnet (bitcoin)";
constexpr std::string_view kTestNetworks = "the test networks (testnet, signet, regtest)";

}  // namespace

std::string_view key_prefix_kind_name(KeyPrefixKind kind) {
  switch (kind) {
    case KeyPrefixKind::Legacy: return "Legacy";
    case KeyPrefixKind::ShWpkh: return "ShWpkh";
    case KeyPrefixKind::Wpkh: return "Wpkh";
    case KeyPrefixKind::ShWshMulti: return "ShWshMulti";
    case KeyPrefixKind::WshMulti: return "WshMulti";
  }
  // Reached only for a value outside the enum's named cases.
  return "";
}

std::string format_wallet_input_error(const WalletInputError& e) {
  switch (e.kind) {
    case WalletInputErrorKind::UnknownKeyPrefix: return "unrecognized extended public key prefix";
    case WalletInputErrorKind::Base58: return "base58check decode failed: " + e.detail;
    case WalletInputErrorKind::InvalidXpub: return "invalid extended public key: " + e.detail;
    case WalletInputErrorKind::InvalidDescriptor: return "invalid descriptor: " + e.detail;
    case WalletInputErrorKind::InvalidAddress: return "invalid address: " + e.detail;
    case WalletInputErrorKind::TooFewCosigners: return "multisig requires at least 2 cosigners";
    case WalletInputErrorKind::InvalidOrigin: return "invalid signing origin: " + e.detail;
    case WalletInputErrorKind::MissingCosignerOrigin:
      return "cosigner '" + e.detail +
             "' is missing a master fingerprint and/or derivation path — both are required so Pelto can "
             "build a signable PSBT";
  }
  return e.detail;
}

Error wallet_input_error(WalletInputErrorKind kind, std::string detail) {
  // Only the formatted text is passed to fail; the kind itself is not.
  return fail(format_wallet_input_error({kind, std::move(detail)}));
}

Result<std::string> check_address_for_network(std::string_view text, Network network) {
  auto a = decode_address(text);
  if (!a) return wallet_input_error(WalletInputErrorKind::InvalidAddress, a.error());
  if (address_on_network(*a, network)) return a->text;
  // testnet and signet share their addresses; regtest's segwit ones differ from theirs.
  std::string_view owner = address_on_network(*a, Network::Mainnet)   ? kMainnet
                           : network == Network::Mainnet              ? kTestNetworks
                           : address_on_network(*a, Network::Regtest) ? "regtest"
                                                                      : "testnet and signet";
  return wallet_input_error(WalletInputErrorKind::InvalidAddress, network_mismatch("this address", owner, network));
}

Result<std::string> build_key_origin(std::string_view fingerprint, std::string_view path) {
  std::string fp(trim_white_space(fingerprint));
  // Lower-casing first makes "0A1B2C3D" and "0a1b2c3d" the same origin.
  for (char& c : fp)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  bool ok = fp.size() == 8;
  for (char c : fp) ok = ok && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
  if (!ok)
    return wallet_input_error(WalletInputErrorKind::InvalidOrigin,
                              "fingerprint " + echo(fingerprint) + " must be exactly 8 hex characters");
  std::string_view p = trim_white_space(path);
  std::string origin = "[";
  origin += fp;
  // Both "m" and "m/" mean no steps, which gives just "[fingerprint]".
  if (p != "m" && p != "m/") {
    if (p.substr(0, 2) == "m/") p.remove_prefix(2);
    for (size_t start = 0;;) {
      size_t slash = p.find('/', start);
      // The last step runs to the end of the text; e.g. fingerprint "0A1B2C3D" with path
      // "m/84h/0h/0h" becomes "[0a1b2c3d/84'/0'/0']".
      std::string_view step = p.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
      auto n = parse_child_number(step);
      if (!n)
        return wallet_input_error(WalletInputErrorKind::InvalidOrigin,
                                  "derivation path " + echo(path) + " is invalid: " + n.error());
      origin += '/';
      // The index is written without the hardened bit, and that bit is shown as a trailing quote
      // instead.
      origin += std::to_string(*n & ~kHardened);
      if (*n & kHardened) origin += '\'';
      if (slash == std::string_view::npos) break;
      start = slash + 1;
    }
  }
  return origin + "]";
}

Result<NormalizedKey> normalize_extended_key(std::string_view text, Network network) {
  auto payload = base58check_decode(text);
  if (!payload) return wallet_input_error(WalletInputErrorKind::Base58, payload.error());
  Bytes& p = *payload;
  const bool mainnet = !is_test_network(network);
  // The version takes the first four bytes, so a shorter payload is reported as an unknown prefix.
  if (p.size() < 4) return wallet_input_error(WalletInputErrorKind::UnknownKeyPrefix);
  uint32_t version = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  const PrefixEntry* found = nullptr;
  for (const auto& e : kPrefixTable)
    if (e.mainnet == mainnet && e.version == version) found = &e;
  if (!found) return wallet_input_error(WalletInputErrorKind::UnknownKeyPrefix);
  uint32_t plain = network_params(network).xpub_version;
  // The first four bytes are overwritten with the network's plain version before parsing, so the
  // re-encoded key carries that version whatever prefix was typed; the script kind survives only
  // in found->kind.
  p[0] = uint8_t(plain >> 24), p[1] = uint8_t(plain >> 16), p[2] = uint8_t(plain >> 8), p[3] = uint8_t(plain);
  auto key = parse_ext_pubkey_bytes(p);
  if (!key) return wallet_input_error(WalletInputErrorKind::InvalidXpub, key.error());
  return NormalizedKey{encode_ext_pubkey(*key), found->kind};
}

Status check_key_version_network(uint32_t version, Network network, std::string_view what) {
  const bool mainnet = !is_test_network(network);
  for (const auto& e : kPrefixTable) {
    // Skips rows with another version and rows for the wallet's own kind of network; a version
    // found in neither passes.
    if (e.version != version || e.mainnet == mainnet) continue;
    return fail(network_mismatch(what, e.mainnet ? kMainnet : kTestNetworks, network));
  }
  return {};
}

Status check_key_network(std::string_view text, Network network) {
  auto payload = base58check_decode(text);
  if (!payload || payload->size() < 4) return {};
  const Bytes& p = *payload;
  uint32_t version = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  return check_key_version_network(version, network, "this extended public key");
}

std::optional<KeyPrefixKind> purpose_kind(std::string_view path) {
  std::string_view p = trim_white_space(path);
  while (p.substr(0, 2) == "m/") p.remove_prefix(2);
  p = p.substr(0, p.find('/'));
  while (!p.empty() && (p.back() == '\'' || p.back() == 'h' || p.back() == 'H')) p.remove_suffix(1);
  if (p == "44") return KeyPrefixKind::Legacy;
  if (p == "49") return KeyPrefixKind::ShWpkh;
  if (p == "84") return KeyPrefixKind::Wpkh;
  return std::nullopt;
}

Result<KeyPrefixKind> single_key_kind(KeyPrefixKind key_kind, std::optional<std::string_view> path) {
  if (!path) return key_kind;
  // A path whose purpose is not 44, 49 or 84 leaves the key's kind unchanged.
  auto p = purpose_kind(*path);
  if (!p) return key_kind;
  // A Legacy key takes the path's kind, and any other key must agree with it. E.g. a Wpkh key with
  // path "m/49'/…" fails, while a Legacy key with "m/84'/…" becomes Wpkh.
  if (key_kind == KeyPrefixKind::Legacy || *p == key_kind) return *p;
  return wallet_input_error(WalletInputErrorKind::InvalidOrigin,
                            "key prefix implies " + std::string(key_prefix_kind_name(key_kind)) +
                                " but derivation path purpose implies " + std::string(key_prefix_kind_name(*p)));
}

}  // namespace pelto::bitcoin
