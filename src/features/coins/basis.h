// A coin's cost basis as the user enters it: the fiat cost, the date the coin was acquired, and a note.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "db/pool.h"
#include "util/result.h"

namespace pelto {

inline constexpr size_t kMaxBasisNoteChars = 500;

// The cost basis to store: cost and date both set or both absent; the note stands alone.
struct UtxoBasis {
  std::optional<double> cost_fiat;
  std::optional<std::string> acquired_on;  // YYYY-MM-DD
  std::optional<std::string> note;
};

// Trims the date and the note (blank counts as absent) and checks the combination, before any database
// work: the note's length first, then cost against date. Answers the values to store or the user's message.
Result<UtxoBasis> check_utxo_basis(std::optional<double> cost_fiat, std::optional<std::string_view> acquired_at,
                                   std::optional<std::string_view> note);

// Checks the input, then writes cost, date and note of the coin together (clearing what is absent). Fails
// when no coin has that id.
Status apply_utxo_basis(const std::shared_ptr<db::DbPool>& pool, std::string_view id,
                        std::optional<double> cost_fiat, std::optional<std::string_view> acquired_at,
                        std::optional<std::string_view> note);

}  // namespace pelto
