// The table of secret texts that the page's own check reads too (tests/cases/secret_screen.json), and the
// answers that refuse each kind of secret it names.
#pragma once

#include <fstream>
#include <optional>
#include <string>

#include "bitcoin/secret_screen.h"
#include "util/json.h"

namespace pelto::testing {

inline Json read_secret_cases() {
  std::ifstream in(std::string(PELTO_SOURCE_DIR) + "/tests/cases/secret_screen.json");
  return Json::parse(in)["cases"];
}

// The answer that refuses a text of the kind, or none.
inline std::optional<std::string> refusal_of(const Json& kind) {
  if (kind.is_null()) return std::nullopt;
  if (kind == "seed") return bitcoin::kSeedPhraseMessage;
  if (kind == "xprv") return bitcoin::kPrivateKeyMaterialMessage;
  return bitcoin::kWifMessage;
}

}  // namespace pelto::testing
