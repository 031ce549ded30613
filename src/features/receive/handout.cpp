/*
 * Decides whether a wallet may hand out addresses, summarizes its stored descriptor, derives the
 * address at an index, and checks the label and amount of a request. The stored descriptor is
 * trimmed and parsed again on each call, so every function here reads the same text the same way.
 * The commands use `receive_refusal` before `describe_wallet_descriptor` or
 * `derive_receive_address`.
 */
#include "features/receive/handout.h"

#include "bitcoin/descriptors.h"
#include "bitcoin/hash.h"
#include "bitcoin/network.h"
#include "bitcoin/secret_screen.h"
#include "util/unicode.h"

namespace pelto::receive {
namespace {

constexpr const char* kEllipsis = "\u2026";

// The five source types whose stored text can be parsed as a descriptor.
bool derives_addresses(const std::string& source_type) {
  return source_type == "descriptor" || source_type == "xpub" || source_type == "ypub" || source_type == "zpub" ||
         source_type == "multisig_descriptor";
}

Result<bitcoin::Descriptor> parse_stored(std::string_view text) {
  return bitcoin::parse_descriptor(trim_white_space(text));
}

}  // namespace

std::optional<std::string> receive_refusal(const Wallet& wallet) {
  // Archiving is checked first, so an archived wallet gets this text whatever its source type.
  if (wallet.archived) return "This wallet is archived.";
  if (derives_addresses(wallet.source_type) && wallet.descriptor) return std::nullopt;
  if (wallet.source_type == "manual") return "This wallet is tracked by hand, with no public keys in Pelto.";
  if (wallet.source_type == "address") {
    return "This wallet is a single address, so there is nothing to derive new addresses from. Use Saved "
           "addresses instead.";
  }
  return "This wallet has no descriptor or xpub to derive addresses from.";
}

Result<DescriptorSummary> describe_wallet_descriptor(std::string_view text) {
  auto parsed = parse_stored(text);
  if (!parsed) return fail("cannot read this wallet's descriptor: " + parsed.error());
  DescriptorSummary summary;
  std::string canonical = bitcoin::descriptor_to_string(*parsed);
  // The checksum is the text after the last '#' of the parsed descriptor written back as text.
  summary.checksum = canonical.substr(canonical.rfind('#') + 1);
  std::vector<std::string> paths;
  for (const bitcoin::KeyExpr* key : bitcoin::descriptor_keys(*parsed)) {
    summary.fingerprints.push_back(bitcoin::to_hex(bitcoin::master_fingerprint(*key)));
    if (key->format == bitcoin::KeyFormat::Extended) paths.push_back(bitcoin::key_path_text(*key));
  }
  // A descriptor without a range leaves `base_path` empty.
  if (bitcoin::is_ranged(*parsed)) {
    if (paths.size() == 1) {
      summary.base_path = paths.front();
    } else if (paths.empty()) {
      summary.base_path = kEllipsis;
    } else {
      // With several extended keys, only the last step of the first key's path is kept; a first
      // path ending "/1" gives "…/1".
      size_t slash = paths.front().rfind('/');
      summary.base_path = slash == std::string::npos ? std::string(kEllipsis)
                                                     : std::string(kEllipsis) + "/" + paths.front().substr(slash + 1);
    }
  }
  return summary;
}

std::string receive_base_path(const Wallet& wallet) {
  if (wallet.descriptor) {
    // When there is no descriptor, or it cannot be parsed, this falls back to the same "…/0"
    // placeholder that the overview uses.
    if (auto summary = describe_wallet_descriptor(*wallet.descriptor)) return summary->base_path;
  }
  return std::string(kEllipsis) + "/0";
}

bool has_fixed_descriptor(const Wallet& wallet) {
  if (!wallet.descriptor) return false;
  auto parsed = parse_stored(*wallet.descriptor);
  // A descriptor that cannot be parsed counts as not fixed, so it goes to the gap rule, and its
  // parse error appears when derivation is tried.
  return parsed.ok() && !bitcoin::is_ranged(*parsed);
}

Result<std::string> derive_receive_address(const Wallet& wallet, uint32_t index) {
  if (!wallet.descriptor) return fail("this wallet has no descriptor to derive addresses from");
  const bitcoin::Network network = bitcoin::parse_network(wallet.network);
  auto parsed = parse_stored(*wallet.descriptor);
  if (!parsed) return fail("cannot use this wallet's descriptor: " + parsed.error());
  // The descriptor is checked against the wallet's network before deriving, and both failures
  // share the same prefix.
  auto usable = bitcoin::check_derivable(*parsed, network);
  if (!usable) return fail("cannot use this wallet's descriptor: " + usable.error());
  auto derived = bitcoin::derive_at(*parsed, index, network);
  if (!derived) return fail("cannot use this wallet's descriptor: " + derived.error());
  return derived->address;
}

Result<std::optional<std::string>> check_receive_label(const std::optional<std::string>& label) {
  if (!label) return std::optional<std::string>();
  std::string_view trimmed = trim_white_space(*label);
  if (trimmed.empty()) return std::optional<std::string>();
  // A 24-word phrase is longer than a label may be: it is called what it is.
  if (auto hit = bitcoin::screen_secret_value(trimmed)) return fail(*hit);
  // Length is counted in Unicode scalar values, not bytes, so 100 accented letters still pass.
  if (count_scalar_values(trimmed) > kMaxLabelChars) {
    return fail("keep the label under " + std::to_string(kMaxLabelChars) + " characters");
  }
  return std::optional<std::string>(std::string(trimmed));
}

Result<std::optional<int64_t>> check_receive_amount(std::optional<int64_t> amount) {
  // The bounds include both ends: 1 sat and exactly 2,100,000,000,000,000 sats (21 million BTC)
  // are accepted, while 0 and negative values are refused.
  if (amount && (*amount < 1 || *amount > kMaxAmountSats)) {
    return fail("the amount must be more than 0 and at most 21 million BTC");
  }
  return amount;
}

}  // namespace pelto::receive
