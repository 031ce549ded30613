#pragma once

#include <nlohmann/json.hpp>
#include <optional>

namespace pelto {
// Every answer keeps its keys in the order they were written.
using Json = nlohmann::ordered_json;

// The value, or null when absent.
template <class T>
Json json_or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}
}  // namespace pelto
