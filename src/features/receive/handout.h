// Handing out receive addresses: which wallets may, what their descriptor says (fingerprints, base
// path, checksum), the address at an index, and the rules for a label and a requested amount.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/wallets/wallet.h"
#include "util/result.h"

namespace pelto::receive {

// Requested amounts are bounded by 21 million BTC.
inline constexpr int64_t kMaxAmountSats = 2'100'000'000'000'000;
inline constexpr size_t kMaxLabelChars = 100;

inline constexpr const char* kSyncFirst = "Sync this wallet first, so Pelto knows which addresses are already used.";

// Why the wallet cannot hand out addresses, or none.
std::optional<std::string> receive_refusal(const Wallet& wallet);

struct DescriptorSummary {
  std::vector<std::string> fingerprints;  // 8 lower-case hex digits per key, in key order
  std::string base_path;                  // empty when the descriptor has no range
  std::string checksum;
};
// Fails with "cannot read this wallet's descriptor: {}".
Result<DescriptorSummary> describe_wallet_descriptor(std::string_view text);
// The summary's base path, or "…/0" when the wallet has no readable descriptor.
std::string receive_base_path(const Wallet& wallet);
// True when the stored descriptor parses and names one fixed address (no range).
bool has_fixed_descriptor(const Wallet& wallet);

// The address at an external index of the wallet's receive descriptor, in standard form.
Result<std::string> derive_receive_address(const Wallet& wallet, uint32_t index);

// The trimmed label (none when absent or empty); refuses more than 100 characters and pasted secrets.
Result<std::optional<std::string>> check_receive_label(const std::optional<std::string>& label);
// Absent, or 1 to 21 million BTC in sats.
Result<std::optional<int64_t>> check_receive_amount(std::optional<int64_t> amount);

}  // namespace pelto::receive
