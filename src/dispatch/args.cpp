#include "dispatch/args.h"

#include <limits>

#include "bitcoin/secret_screen.h"
#include "util/json_read.h"

namespace pelto {
namespace {

// How a JSON value is named in a type-mismatch reason. Strings are not quoted back: an argument may be
// a secret typed into the wrong place.
std::string describe(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer: return "integer `" + std::to_string(v.get<int64_t>()) + "`";
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<uint64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "a sequence";
    case Json::value_t::object: return "a map";
    default: return "a value";
  }
}

std::string mismatch(const Json& v, std::string_view expected) {
  return "invalid type: " + describe(v) + ", expected " + std::string(expected);
}

}  // namespace

FieldReader::FieldReader(const Json* object, std::string command, std::string record_key,
                         std::shared_ptr<const std::map<std::string, std::string>> duplicates)
    : object_(object), command_(std::move(command)), record_key_(std::move(record_key)),
      duplicates_(std::move(duplicates)) {}

Error FieldReader::error(std::string_view key, std::string_view reason) const {
  std::string arg = record_key_.empty() ? std::string(key) : record_key_;
  return fail("invalid args `" + arg + "` for command `" + command_ + "`: " + std::string(reason));
}

Error FieldReader::missing(std::string_view key) const {
  if (record_key_.empty()) return error(key, "command " + command_ + " missing required key " + std::string(key));
  return error(key, "missing field `" + std::string(key) + "`");
}

const Json* FieldReader::lookup(std::string_view key) const {
  auto it = object_->find(std::string(key));
  if (it == object_->end() || it->is_null()) return nullptr;
  return &*it;
}

bool FieldReader::has(std::string_view key) const { return lookup(key) != nullptr; }

Status FieldReader::refuse_repeated_field(std::string_view key) const {
  if (!record_key_.empty() || !duplicates_) return {};
  auto dup = duplicates_->find(std::string(key));
  if (dup == duplicates_->end()) return {};
  return error(key, "duplicate field " + bitcoin::quote_input(dup->second, "`"));
}

// A required key must be present; a null there is a value of the wrong type, not a missing key.
#define PELTO_REQUIRED(key)                                \
  auto found = object_->find(std::string(key));            \
  if (found == object_->end()) return missing(key);        \
  const Json* v = &*found;

Result<std::string> FieldReader::text(std::string_view key) const {
  PELTO_REQUIRED(key);
  if (!v->is_string()) return error(key, mismatch(*v, "a string"));
  return v->get<std::string>();
}

Result<bool> FieldReader::boolean(std::string_view key) const {
  PELTO_REQUIRED(key);
  if (!v->is_boolean()) return error(key, mismatch(*v, "a boolean"));
  return v->get<bool>();
}

Result<int64_t> FieldReader::integer(std::string_view key) const {
  PELTO_REQUIRED(key);
  if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<int64_t>();
  if (v->is_number_unsigned()) {
    uint64_t u = v->get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      return error(key, "invalid value: integer `" + std::to_string(u) + "`, expected i64");
    return static_cast<int64_t>(u);
  }
  return error(key, mismatch(*v, "i64"));
}

template <class T>
Result<T> FieldReader::read_unsigned(std::string_view key, const Json& value, uint64_t max, const char* type) const {
  if (value.is_number_unsigned()) {
    uint64_t u = value.get<uint64_t>();
    if (u > max) return error(key, "invalid value: integer `" + std::to_string(u) + "`, expected " + type);
    return static_cast<T>(u);
  }
  if (value.is_number_integer()) {
    // Objects built in-process hold non-negative numbers as signed integers; only negatives are refused.
    int64_t i = value.get<int64_t>();
    if (i >= 0 && static_cast<uint64_t>(i) <= max) return static_cast<T>(i);
    return error(key, "invalid value: integer `" + std::to_string(i) + "`, expected " + type);
  }
  return error(key, mismatch(value, type));
}

Result<uint8_t> FieldReader::u8(std::string_view key) const {
  PELTO_REQUIRED(key);
  return read_unsigned<uint8_t>(key, *v, 0xFF, "u8");
}
Result<uint16_t> FieldReader::u16(std::string_view key) const {
  PELTO_REQUIRED(key);
  return read_unsigned<uint16_t>(key, *v, 0xFFFF, "u16");
}
Result<uint32_t> FieldReader::u32(std::string_view key) const {
  PELTO_REQUIRED(key);
  return read_unsigned<uint32_t>(key, *v, 0xFFFFFFFFull, "u32");
}
Result<uint64_t> FieldReader::u64(std::string_view key) const {
  PELTO_REQUIRED(key);
  return read_unsigned<uint64_t>(key, *v, std::numeric_limits<uint64_t>::max(), "u64");
}

Result<double> FieldReader::number(std::string_view key) const {
  PELTO_REQUIRED(key);
  if (!v->is_number()) return error(key, mismatch(*v, "f64"));
  return v->get<double>();
}

Result<std::vector<std::string>> FieldReader::text_list(std::string_view key) const {
  PELTO_REQUIRED(key);
  if (!v->is_array()) return error(key, mismatch(*v, "a sequence"));
  std::vector<std::string> out;
  out.reserve(v->size());
  for (const auto& item : *v) {
    if (!item.is_string()) return error(key, mismatch(item, "a string"));
    out.push_back(item.get<std::string>());
  }
  return out;
}

Result<FieldReader> FieldReader::record(std::string_view key) const {
  PELTO_REQUIRED(key);
  std::string record_key = record_key_.empty() ? std::string(key) : record_key_;
  if (!v->is_object()) return error(key, mismatch(*v, "a map"));
  PELTO_CHECK(refuse_repeated_field(key));
  return FieldReader(v, command_, record_key, duplicates_);
}

Result<std::vector<FieldReader>> FieldReader::record_list(std::string_view key) const {
  PELTO_REQUIRED(key);
  std::string record_key = record_key_.empty() ? std::string(key) : record_key_;
  if (!v->is_array()) return error(key, mismatch(*v, "a sequence"));
  PELTO_CHECK(refuse_repeated_field(key));
  std::vector<FieldReader> out;
  for (const auto& item : *v) {
    if (!item.is_object()) return error(key, mismatch(item, "a map"));
    out.push_back(FieldReader(&item, command_, record_key, duplicates_));
  }
  return out;
}

#undef PELTO_REQUIRED

// Optional readers: missing or null means not given.
#define PELTO_OPTIONAL(name, type)                                                  \
  Result<std::optional<type>> FieldReader::opt_##name(std::string_view key) const { \
    if (!has(key)) return std::optional<type>();                                    \
    return std::optional<type>(PELTO_TRY(name(key)));                               \
  }
PELTO_OPTIONAL(text, std::string)
PELTO_OPTIONAL(boolean, bool)
PELTO_OPTIONAL(integer, int64_t)
PELTO_OPTIONAL(u16, uint16_t)
PELTO_OPTIONAL(u32, uint32_t)
PELTO_OPTIONAL(u64, uint64_t)
PELTO_OPTIONAL(number, double)
PELTO_OPTIONAL(text_list, std::vector<std::string>)
PELTO_OPTIONAL(record, FieldReader)
#undef PELTO_OPTIONAL

Args::Args(std::string command, Json object)
    : Args(std::move(command), std::make_unique<Json>(std::move(object)), nullptr) {}

Args::Args(std::string command, std::unique_ptr<Json> object,
           std::shared_ptr<const std::map<std::string, std::string>> duplicates)
    : FieldReader(object.get(), command, "", std::move(duplicates)),
      command_name_(std::move(command)),
      owned_(std::move(object)) {}

Args::Args(Args&& other) noexcept
    : FieldReader(other), command_name_(std::move(other.command_name_)), owned_(std::move(other.owned_)) {}

Result<Args> Args::parse(std::string_view command, std::string_view json_text) {
  std::string name(command);
  auto refuse = [&](const std::string& reason) { return fail("invalid args for command `" + name + "`: " + reason); };
  if (json_text.size() > kMaxArgsBytes)
    return refuse("the arguments are " + std::to_string(json_text.size()) + " bytes, more than the " +
                  std::to_string(kMaxArgsBytes) + " allowed");
  if (json_text.find_first_not_of(" \t\r\n") == std::string_view::npos)
    return Args(name, Json::object());

  // A record with a repeated field is refused when it is read; the top-level object keeps the last value
  // of a repeated key.
  std::vector<RepeatedJsonKey> repeated;
  auto parsed = read_json(json_text, kMaxJsonDepth, &repeated);
  if (!parsed.ok()) return refuse(parsed.error());
  if (!parsed->is_object()) return refuse("expected an object");
  auto duplicates = std::make_shared<std::map<std::string, std::string>>();
  for (const auto& r : repeated) {
    if (r.depth > 1) duplicates->emplace(r.top_key, r.key);
  }
  return Args(name, std::make_unique<Json>(std::move(parsed).value()),
              duplicates->empty() ? nullptr : std::shared_ptr<const std::map<std::string, std::string>>(duplicates));
}

void Args::wipe_text(std::string_view key) {
  auto it = owned_->find(std::string(key));
  if (it == owned_->end() || !it->is_string()) return;
  auto& s = it->get_ref<std::string&>();
  volatile char* p = s.data();
  for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
  s.clear();
}

}  // namespace pelto
