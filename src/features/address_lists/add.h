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

struct SkippedAddress {
  std::string text;  // the piece's first 80 characters; never a seed word
  std::string reason;
};
struct SavedAddressImport {
  int64_t added = 0;
  std::vector<SkippedAddress> skipped;
};
Json write_saved_address_import(const SavedAddressImport& result);

Result<SavedAddressImport> add_saved_addresses(db::Connection& conn, std::string_view list_id, std::string_view text);

// The list name rule: trimmed, 1 to 60 characters, and no key material.
Result<std::string> check_list_name(std::string_view name);

}  // namespace pelto::address_lists
