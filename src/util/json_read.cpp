#include "util/json_read.h"

#include <exception>

namespace pelto {

int json_depth(std::string_view text, int limit, std::size_t* offset) {
  int depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
      if (deepest > limit) {
        if (offset) *offset = i;
        return deepest;
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

Result<Json> read_json(std::string_view text, int max_depth) {
  std::size_t at = 0;
  if (json_depth(text, max_depth, &at) > max_depth)
    return fail("nested deeper than " + std::to_string(max_depth) + " levels at byte " + std::to_string(at));
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::parse_error& e) {
    return fail("not valid JSON at byte " + std::to_string(e.byte));
  } catch (const Json::out_of_range&) {
    return fail("a number is out of range");
  } catch (const std::exception&) {
    return fail("not valid JSON");
  }
}

}  // namespace pelto
