#pragma once

#include <nlohmann/json.hpp>

namespace pelto {
// Every answer keeps its keys in the order they were written.
using Json = nlohmann::ordered_json;
}  // namespace pelto
