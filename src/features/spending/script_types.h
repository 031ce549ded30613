// Script types told from address text, and the size heuristics that coin selection and the planners use.
// Everything here is pure and never fails: no fee source is consulted, sizes are fixed tables.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pelto::spending {

// "p2tr", "p2wpkh", "p2wsh", "p2pkh", "p2sh" or "unknown", from the text's prefix alone (ASCII case ignored;
// no checksum or network check). A bc1q/tb1q/bcrt1q text shorter than 45 characters is "p2wpkh".
std::string_view classify_address_script(std::string_view address);

// One spendable coin as coin selection sees it.
struct CoinCandidate {
  std::string id;
  std::string script_type;  // a classify_address_script name
  uint64_t amount_sats = 0;
};

// Virtual bytes one input of that script type adds in the quick test: p2wpkh 68, p2wsh 105, p2pkh 148,
// p2tr 57.5, anything else 91.
double quick_input_vbytes(std::string_view script_type);

// The quick test's allowance for everything but the inputs (overhead and two outputs).
inline constexpr double kQuickTxAllowanceVbytes = 72.5;

// vbytes x rate rounded up to whole satoshis: a negative or not-a-number result gives 0, one beyond the
// 64-bit range the largest value.
uint64_t fee_for_vbytes(double vbytes, double fee_rate_sat_per_vb);

// a + b, or the largest 64-bit value when the true sum exceeds it.
uint64_t saturating_add(uint64_t a, uint64_t b);

// True when total pays amount plus the fee of vbytes at the rate; an amount plus fee beyond the 64-bit
// range is never paid.
bool pays_amount_and_fee(uint64_t total_sats, double vbytes, uint64_t amount_sats, double fee_rate_sat_per_vb);

// True when the coins' total pays amount plus the quick fee estimate (72.5 vB plus each coin's
// quick_input_vbytes, at the rate). An amount plus fee beyond the 64-bit range is never covered.
bool covers_amount_and_fee(std::span<const CoinCandidate> coins, uint64_t amount_sats, double fee_rate_sat_per_vb);

}  // namespace pelto::spending
