// Reading the fields of a JSON object this application wrote (the vault parameters, a backup header), with
// the one set of texts both readers answer.
#pragma once

#include <cstdint>
#include <string>

#include "util/json.h"
#include "util/result.h"

namespace pelto {

// The member `name`: "missing field `name`" when it is absent.
inline Result<const Json*> stored_field(const Json& obj, const char* name) {
  auto it = obj.find(name);
  if (it == obj.end()) return fail(std::string("missing field `") + name + "`");
  return &*it;
}

inline Result<std::string> stored_text_field(const Json& obj, const char* name) {
  const Json* v = PELTO_TRY(stored_field(obj, name));
  if (!v->is_string()) return fail(std::string("invalid type for `") + name + "`: expected a string");
  return v->get<std::string>();
}

inline Result<uint32_t> stored_u32_field(const Json& obj, const char* name) {
  const Json* v = PELTO_TRY(stored_field(obj, name));
  if (!v->is_number_unsigned() || v->get<uint64_t>() > UINT32_MAX)
    return fail(std::string("invalid value for `") + name + "`: expected an unsigned 32-bit integer");
  return static_cast<uint32_t>(v->get<uint64_t>());
}

}  // namespace pelto
