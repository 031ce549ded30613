// Reading JSON text that comes from outside (command arguments, server answers, files): bounded nesting,
// linear time, and failures that say where, never what was read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"
#include "util/result.h"

namespace pelto {

// Deep enough for every document the application reads or writes.
inline constexpr int kMaxJsonDepth = 64;

// A key that appeared more than once in one object. The object keeps the key where it first appeared,
// holding the last value given for it.
struct RepeatedJsonKey {
  int depth;            // of the object holding it: 1 for the outermost object
  std::string top_key;  // the outermost object's key that the object sits under (empty at depth 1)
  std::string key;
};

// A bound on the values (scalars, arrays and objects) one text may hold. They are counted as the tree is
// built, and the reading stops as soon as they pass `limit`: a text of millions of small values never
// becomes a tree of millions of nodes. `used` receives how many were built.
struct JsonValueBudget {
  std::size_t limit = SIZE_MAX;
  std::size_t used = 0;
  bool exceeded() const { return used > limit; }
};

// Parses `text` as one JSON value, in time linear in its length (up to a logarithmic factor for objects
// with many keys). Fails, with a message naming only the byte offset, the kind of fault and (when it is a
// plain name) the outermost key being read, when the text is not JSON, nests arrays and objects deeper
// than `max_depth`, holds a number outside the range of a double, or holds more values than `budget`
// allows. Never throws. Keys that repeat inside an object are listed in `repeated` when given.
Result<Json> read_json(std::string_view text, int max_depth = kMaxJsonDepth,
                       std::vector<RepeatedJsonKey>* repeated = nullptr, JsonValueBudget* budget = nullptr);

// The deepest nesting of arrays and objects in `text` (strings skipped), stopping as soon as it passes
// `limit`; `offset` receives where it passed. A linear scan that builds nothing.
int json_depth(std::string_view text, int limit, std::size_t* offset = nullptr);

}  // namespace pelto
