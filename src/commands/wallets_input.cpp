#include "commands/wallets_input.h"

#include "bitcoin/descriptors.h"
#include "bitcoin/secret_screen.h"
#include "util/unicode.h"

namespace pelto::wallet_input {

std::string trim(std::string_view text) { return std::string(trim_white_space(text)); }

std::optional<std::string> screen_secret(std::string_view text) { return bitcoin::screen_secret_text(text); }

std::string invalid_descriptor(std::string_view detail) {
  return bitcoin::format_wallet_input_error(
      {bitcoin::WalletInputErrorKind::InvalidDescriptor, std::string(detail)});
}

Result<std::optional<DescriptorPair>> parse_wallet_descriptor(std::string_view text) {
  auto parsed = bitcoin::parse_descriptor(trim_white_space(text));
  if (!parsed) {
    // A key that can spend is named as such, never as a malformed descriptor.
    if (parsed.error() == bitcoin::kPrivateKeyMaterialMessage) return parsed.take_error();
    return fail(invalid_descriptor(parsed.error()));
  }
  if (!bitcoin::has_multipath(*parsed)) return std::optional<DescriptorPair>();
  auto branches = bitcoin::split_multipath(*parsed);
  if (!branches) return fail(invalid_descriptor(branches.error()));
  if (branches->size() != 2) {
    return fail(invalid_descriptor("this descriptor has " + std::to_string(branches->size()) +
                                   " branches; Pelto takes a receive/change pair such as <0;1>"));
  }
  return std::optional<DescriptorPair>(DescriptorPair{bitcoin::descriptor_to_string((*branches)[0]),
                                                      bitcoin::descriptor_to_string((*branches)[1])});
}

std::optional<std::string> derive_change_descriptor(std::string_view receive) {
  std::string body(trim_white_space(receive.substr(0, receive.find('#'))));
  if (body.find("/0/*") == std::string::npos || body.find('<') != std::string::npos) return std::nullopt;
  for (size_t at = body.find("/0/*"); at != std::string::npos; at = body.find("/0/*", at + 4)) body[at + 1] = '1';
  return body;
}

DescriptorPair single_key_descriptors(KeyPrefixKind kind, std::string_view origin, std::string_view key) {
  std::string k = std::string(origin) + std::string(key);
  switch (kind) {
    case KeyPrefixKind::ShWpkh: return {"sh(wpkh(" + k + "/0/*))", "sh(wpkh(" + k + "/1/*))"};
    case KeyPrefixKind::Wpkh: return {"wpkh(" + k + "/0/*)", "wpkh(" + k + "/1/*)"};
    default: return {"pkh(" + k + "/0/*)", "pkh(" + k + "/1/*)"};
  }
}

}  // namespace pelto::wallet_input
