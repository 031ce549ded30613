// Row identifiers: random version-4 UUIDs in lower-case hyphenated text.
#pragma once

#include <string>

namespace pelto {

// A new random version-4 UUID, e.g. "3f0c2a9e-5b1d-4c7e-9a2f-0d8e6b4c1a7f".
std::string new_uuid_v4();

}  // namespace pelto
