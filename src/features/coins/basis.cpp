/*
 * Validates a coin's cost-basis input and then writes it. check_utxo_basis trims the date and the
 * note, turning blank ones into absent ones, and then checks the note's length and that cost and
 * date come together. apply_utxo_basis runs that check before it takes a pooled connection, so
 * rejected input never reaches the database. A write that matches no row becomes the user-facing
 * kCoinGone message.
 */
#include "features/coins/basis.h"

#include <cmath>

#include "features/coins/store.h"
#include "util/time.h"
#include "util/unicode.h"

namespace pelto {
namespace {

// These are the user-facing messages. The checks below return the first one that applies, so a
// cost without a date reports the missing date before the cost's own value is judged.
constexpr const char* kNoteTooLong = "note is too long (500 characters max)";
constexpr const char* kCostNeedsDate = "add the date you acquired this coin along with its cost";
constexpr const char* kBadCost = "cost basis must be a number that is zero or more";
constexpr const char* kBadDate = "acquired date must look like YYYY-MM-DD";
constexpr const char* kDateNeedsCost = "add the cost basis along with the acquired date";
constexpr const char* kCoinGone = "that coin is no longer in this wallet (sync may have removed it)";

// Trimmed text, or nothing when absent or blank.
std::optional<std::string> trimmed(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  std::string_view t = trim_white_space(*text);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

}  // namespace

Result<UtxoBasis> check_utxo_basis(std::optional<double> cost_fiat, std::optional<std::string_view> acquired_at,
                                   std::optional<std::string_view> note) {
  UtxoBasis basis{cost_fiat, trimmed(acquired_at), trimmed(note)};
  if (basis.note && count_scalar_values(*basis.note) > kMaxBasisNoteChars) return fail(kNoteTooLong);
  if (basis.cost_fiat) {
    if (!basis.acquired_on) return fail(kCostNeedsDate);
    // isfinite rejects NaN and the infinities. A plain `< 0` test would let NaN through, because
    // NaN < 0 is false.
    if (!std::isfinite(*basis.cost_fiat) || *basis.cost_fiat < 0) return fail(kBadCost);
    if (!is_calendar_date(*basis.acquired_on)) return fail(kBadDate);
  } else if (basis.acquired_on) {
    return fail(kDateNeedsCost);
  }
  return basis;
}

Status apply_utxo_basis(const std::shared_ptr<db::DbPool>& pool, std::string_view id,
                        std::optional<double> cost_fiat, std::optional<std::string_view> acquired_at,
                        std::optional<std::string_view> note) {
  UtxoBasis basis = PELTO_TRY(check_utxo_basis(cost_fiat, acquired_at, note));
  auto conn = PELTO_TRY(pool->get());
  // write_utxo_basis answers false when its UPDATE matched no row, for example after a sync
  // deleted the coin. That false becomes a user message here rather than a silent success.
  if (!PELTO_TRY(write_utxo_basis(*conn, id, basis.cost_fiat, basis.acquired_on, basis.note))) return fail(kCoinGone);
  return {};
}

}  // namespace pelto
