// Adding pasted addresses to a list: the whole text and every piece are screened for key material
// first, then each piece that is an address of the list's network, saved nowhere yet and within the
// list's room is saved, all in one transaction; the others come back with the reason.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.h"
#include "util/json.h"
#include "util/result.h"

namespace pelto::address_lists {

// The pieces of a pasted text: cut at Unicode white space, "," and ";"; empty pieces dropped.
std::vector<std::string_view> split_address_text(std::string_view text);

// A skipped piece as it is shown: whole up to 80 characters; a longer one cut to its start, then "…". The
// start is its first 80 characters, or more where two different pieces of the same answer would read alike
// or the piece was taken for an address (a payment link's address stays whole), up to the whole piece. A
// piece that is a seed word is never shown. So a shown text, pasted again, is the same address or none.
struct SkippedAddress {
  std::string text;
  std::string reason;
  bool cut = false;  // the text is the piece's start and "…", not the whole piece
};
inline constexpr size_t kSkippedWholeChars = 80;
struct SkippedPiece {
  std::string_view piece;
  std::string reason;
  size_t address_chars = 0;  // the piece's first characters that hold the address it was taken for
};
// The shown texts of the pieces, in their order, with their reasons.
std::vector<SkippedAddress> show_skipped(const std::vector<SkippedPiece>& pieces);

struct SavedAddressImport {
  int64_t added = 0;
  std::vector<SkippedAddress> skipped;
};
Json write_saved_address_import(const SavedAddressImport& result);

Result<SavedAddressImport> add_saved_addresses(db::Connection& conn, std::string_view list_id, std::string_view text);

// The list name rule: trimmed, 1 to 60 characters, and no key material.
Result<std::string> check_list_name(std::string_view name);

}  // namespace pelto::address_lists
