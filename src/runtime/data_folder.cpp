#include "runtime/data_folder.h"

#include <array>
#include <string>

#include "util/files.h"

namespace pelto {
namespace {

// What a working copy adds to its copy stem: "-" and six letters or digits (mkostemp's own).
constexpr size_t kOwnPartLength = 7;

bool is_own_part(std::string_view part) {
  if (part.size() != kOwnPartLength || part.front() != '-') return false;
  for (char c : part.substr(1))
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// Nothing, or one of SQLite's companions.
bool is_companion_or_nothing(std::string_view rest) {
  if (rest.empty()) return true;
  for (const char* suffix : kSqliteCompanions)
    if (rest == suffix) return true;
  return false;
}

}  // namespace

bool is_working_copy(std::string_view name) {
  // The export's copy was once written under its name with kTempSuffix first: a start after an older
  // Pelto was killed meets that name too.
  static const std::array<std::string, 6> stems = {
      kVerifyName,
      kRestoreName,
      kCompactName,
      kExportCopyName,
      std::string(kExportCopyName) + kTempSuffix,
      std::string(kPreRestoreName) + kTempSuffix,
  };
  for (const std::string& stem : stems) {
    if (!name.starts_with(stem)) continue;
    std::string_view rest = name.substr(stem.size());
    if (is_companion_or_nothing(rest)) return true;
    if (rest.size() >= kOwnPartLength && is_own_part(rest.substr(0, kOwnPartLength)) &&
        is_companion_or_nothing(rest.substr(kOwnPartLength)))
      return true;
  }
  return false;
}

}  // namespace pelto
