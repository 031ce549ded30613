/*
 * Tells an address's script type from its text prefix and turns fixed per-input sizes into
 * whole-satoshi fees for the quick coverage test. covers_amount_and_fee sums the coins' amounts
 * and sizes on top of the 72.5 vB allowance, then pays_amount_and_fee adds amount and fee with
 * saturation and compares; a saturated need counts as unpayable.
 */
#include "features/spending/script_types.h"

#include <cmath>
#include <limits>

#include "util/unicode.h"

namespace pelto::spending {

std::string_view classify_address_script(std::string_view address) {
  // The longest prefix asked about has six characters.
  const std::string head = ascii_lower(address.substr(0, 6));
  if (head.starts_with("bc1p") || head.starts_with("tb1p") || head.starts_with("bcrt1p")) return "p2tr";
  // Bech32 p2wpkh addresses are 42 characters on mainnet and 44 under bcrt1, while p2wsh ones are
  // longer, so 45 splits the two.
  if (head.starts_with("bc1q") || head.starts_with("tb1q") || head.starts_with("bcrt1q"))
    return address.size() < 45 ? "p2wpkh" : "p2wsh";
  // Checked only here because front() needs at least one character; the prefix tests above are
  // harmless on empty text.
  if (address.empty()) return "unknown";
  switch (address.front()) {
    case '1': case 'm': case 'n': case 'M': case 'N': return "p2pkh";
    case '2': case '3': return "p2sh";
    default: return "unknown";
  }
}

double quick_input_vbytes(std::string_view script_type) {
  if (script_type == "p2wpkh") return 68;
  if (script_type == "p2wsh") return 105;
  if (script_type == "p2pkh") return 148;
  if (script_type == "p2tr") return 57.5;
  return 91;
}

uint64_t fee_for_vbytes(double vbytes, double fee_rate_sat_per_vb) {
  const double fee = std::ceil(vbytes * fee_rate_sat_per_vb);
  if (!(fee > 0)) return 0;  // negative, zero and not-a-number
  // 2^64 is exactly representable; anything at or above it saturates.
  if (fee >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(fee);
}

uint64_t saturating_add(uint64_t a, uint64_t b) {
  const uint64_t sum = a + b;
  // Unsigned addition wraps, so the sum falls below a exactly when it overflowed, e.g. max + 1
  // gives 0.
  return sum < a ? std::numeric_limits<uint64_t>::max() : sum;
}

bool covers_amount_and_fee(std::span<const CoinCandidate> coins, uint64_t amount_sats, double fee_rate_sat_per_vb) {
  uint64_t total = 0;
  double size = kQuickTxAllowanceVbytes;
  for (const auto& coin : coins) {
    total = saturating_add(total, coin.amount_sats);
    size += quick_input_vbytes(coin.script_type);
  }
  return pays_amount_and_fee(total, size, amount_sats, fee_rate_sat_per_vb);
}

bool pays_amount_and_fee(uint64_t total_sats, double vbytes, uint64_t amount_sats, double fee_rate_sat_per_vb) {
  const uint64_t needed = saturating_add(amount_sats, fee_for_vbytes(vbytes, fee_rate_sat_per_vb));
  // A need equal to the largest value is taken as saturated even when exact, so it is never paid.
  return needed != std::numeric_limits<uint64_t>::max() && total_sats >= needed;
}

}  // namespace pelto::spending
