#include "features/coins/basis.h"

#include <cmath>

#include "features/coins/store.h"
#include "util/unicode.h"

namespace pelto {
namespace {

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

bool is_calendar_date(std::string_view t) {
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (t[i] < '0' || t[i] > '9') return false;
  auto number = [&](size_t from, size_t len) {
    int n = 0;
    for (size_t i = from; i < from + len; ++i) n = n * 10 + (t[i] - '0');
    return n;
  };
  const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
  if (month < 1 || month > 12 || day < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

Result<UtxoBasis> check_utxo_basis(std::optional<double> cost_fiat, std::optional<std::string_view> acquired_at,
                                   std::optional<std::string_view> note) {
  UtxoBasis basis{cost_fiat, trimmed(acquired_at), trimmed(note)};
  if (basis.note && count_scalar_values(*basis.note) > kMaxBasisNoteChars) return fail(kNoteTooLong);
  if (basis.cost_fiat) {
    if (!basis.acquired_on) return fail(kCostNeedsDate);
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
  if (!PELTO_TRY(write_utxo_basis(*conn, id, basis.cost_fiat, basis.acquired_on, basis.note))) return fail(kCoinGone);
  return {};
}

}  // namespace pelto
