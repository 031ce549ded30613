// The table of secret texts that the page's own check reads too (tests/cases/secret_screen.json), and the
// answers that refuse each kind of secret it names.
#pragma once

#include <fstream>
#include <set>
#include <string>

#include "bitcoin/secret_screen.h"
#include "util/json.h"

namespace pelto::testing {

inline Json read_secret_cases() {
  std::ifstream in(std::string(PELTO_SOURCE_DIR) + "/tests/cases/secret_screen.json");
  return Json::parse(in)["cases"];
}

// The answers that refuse a text of the kind; a WIF key among other text is private key material.
inline std::set<std::string> refusals_of(const Json& kind) {
  if (kind.is_null()) return {};
  if (kind == "seed") return {bitcoin::kSeedPhraseMessage};
  if (kind == "xprv") return {bitcoin::kPrivateKeyMaterialMessage};
  return {bitcoin::kWifMessage, bitcoin::kPrivateKeyMaterialMessage};
}

}  // namespace pelto::testing
