#include "bitcoin/wallet_descriptors.h"

#include "bitcoin/descriptors.h"
#include "bitcoin/secret_screen.h"
#include "util/unicode.h"

namespace pelto::bitcoin {

Result<std::optional<DescriptorPair>> parse_wallet_descriptor(std::string_view text) {
  auto parsed = parse_descriptor(trim_white_space(text));
  // A key that can spend is named as such, never as a malformed descriptor.
  if (!parsed && parsed.error() == kPrivateKeyMaterialMessage) return parsed.take_error();
  if (!parsed) return wallet_input_error(WalletInputErrorKind::InvalidDescriptor, parsed.error());
  // A valid descriptor with no multipath step is a success holding an empty optional, not an
  // error.
  if (!has_multipath(*parsed)) return std::optional<DescriptorPair>{};
  auto halves = split_multipath(*parsed);
  if (!halves) return wallet_input_error(WalletInputErrorKind::InvalidDescriptor, halves.error());
  // Only a pair is accepted; "<0;1;2>" splits into three branches and fails here.
  if (halves->size() != 2)
    return wallet_input_error(WalletInputErrorKind::InvalidDescriptor,
                              "this descriptor has " + std::to_string(halves->size()) +
                                  " branches; Pelto takes a receive/change pair such as <0;1>");
  return std::optional<DescriptorPair>{
      DescriptorPair{descriptor_to_string((*halves)[0]), descriptor_to_string((*halves)[1])}};
}

std::optional<std::string> derive_change_descriptor(const std::optional<std::string>& given_change,
                                                    std::string_view receive) {
  if (given_change) return given_change;
  std::string body(trim_white_space(receive.substr(0, receive.find('#'))));
  // A multipath body already holds its own change branch and is refused, as is a body with nothing
  // to rewrite.
  if (body.find("/0/*") == std::string::npos || body.find('<') != std::string::npos) return std::nullopt;
  // at + 1 is the '0' after the slash; the next search starts at at + 4, past the step just
  // changed.
  for (size_t at = body.find("/0/*"); at != std::string::npos; at = body.find("/0/*", at + 4)) body[at + 1] = '1';
  return body;
}

std::optional<DescriptorPair> single_key_descriptors(KeyPrefixKind kind, std::string_view origin, std::string_view key) {
  const char* open = nullptr;
  const char* close = nullptr;
  switch (kind) {
    case KeyPrefixKind::Legacy: open = "pkh(", close = ")"; break;
    case KeyPrefixKind::ShWpkh: open = "sh(wpkh(", close = "))"; break;
    case KeyPrefixKind::Wpkh: open = "wpkh(", close = ")"; break;
    default: return std::nullopt;
  }
  auto build = [&](const char* chain) {
    std::string out;
    out.append(open).append(origin).append(key).append(chain).append(close);
    return out;
  };
  return DescriptorPair{build("/0/*"), build("/1/*")};
}

}  // namespace pelto::bitcoin
