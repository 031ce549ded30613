// Reading JSON text that comes from outside (command arguments, server answers, files): bounded nesting,
// linear time, and failures that say where, never what was read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "util/json.h"
#include "util/result.h"

namespace pelto {

// Deep enough for every document the application reads or writes.
inline constexpr int kMaxJsonDepth = 64;

// Parses `text` as one JSON value. Fails, with a message naming only the byte offset and the kind of fault,
// when the text is not JSON, nests arrays and objects deeper than `max_depth`, or holds a number outside the
// range of a double. Never throws.
Result<Json> read_json(std::string_view text, int max_depth = kMaxJsonDepth);

// The deepest nesting of arrays and objects in `text` (strings skipped), stopping as soon as it passes
// `limit`; `offset` receives where it passed. A linear scan that builds nothing.
int json_depth(std::string_view text, int limit, std::size_t* offset = nullptr);

}  // namespace pelto
