// A record that travels as a table row, as JSON and as a command argument lists its fields once, as
// {name, member} pairs in key order; the three readers and writers below walk that list with the texts of
// the row reader and the argument reader.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <variant>

#include "db/row_reader.h"
#include "dispatch/args.h"
#include "util/json.h"
#include "util/result.h"

namespace pelto {

// One field: its column, JSON key and argument key (the same name), and the member that holds it. A bool
// is stored as an integer column (non-zero is true).
template <class T>
struct Field {
  const char* name;
  std::variant<std::string T::*, std::optional<std::string> T::*, int64_t T::*, std::optional<int64_t> T::*,
               bool T::*, std::optional<double> T::*>
      member;
};

// One field's value as JSON: an empty optional is null.
template <class V>
Json field_json(const V& value) { return Json(value); }
template <class V>
Json field_json(const std::optional<V>& value) { return json_or_null(value); }

// The JSON object of the fields, in list order. A list names each key once, so each is appended without the
// object's own search for it (linear in an ordered object), which long lists of records (the coins) feel.
template <class T>
Json write_fields(const T& record, std::span<const Field<T>> fields) {
  Json j = Json::object();
  auto& out = j.get_ref<Json::object_t&>();
  out.reserve(fields.size());
  for (const Field<T>& f : fields)
    std::visit([&](auto member) { out.emplace_back(f.name, field_json(record.*member)); }, f.member);
  return j;
}

// Runs `read(name, member)` on each field in list order; the first failure is answered.
template <class T, class Read>
Status read_each_field(T& record, std::span<const Field<T>> fields, Read read) {
  for (const Field<T>& f : fields)
    PELTO_CHECK(std::visit([&](auto member) -> Status { return read(f.name, record.*member); }, f.member));
  return {};
}

// Reads the fields from a result row by column name, in list order; the first failure is answered.
template <class T>
Status read_row_fields(const db::RowReader& row, T& record, std::span<const Field<T>> fields) {
  return read_each_field(record, fields, [&](const char* name, auto& value) -> Status {
    using V = std::remove_cvref_t<decltype(value)>;
    if constexpr (std::is_same_v<V, std::string>) value = PELTO_TRY(row.text(name));
    else if constexpr (std::is_same_v<V, std::optional<std::string>>) value = PELTO_TRY(row.opt_text(name));
    else if constexpr (std::is_same_v<V, int64_t>) value = PELTO_TRY(row.integer(name));
    else if constexpr (std::is_same_v<V, std::optional<int64_t>>) value = PELTO_TRY(row.opt_integer(name));
    else if constexpr (std::is_same_v<V, bool>) value = PELTO_TRY(row.integer(name)) != 0;
    else value = PELTO_TRY(row.opt_real(name));
    return {};
  });
}

// Reads the fields from an argument record, in list order, with the argument reader's error texts.
template <class T>
Status read_arg_fields(const FieldReader& args, T& record, std::span<const Field<T>> fields) {
  return read_each_field(record, fields, [&](const char* name, auto& value) -> Status {
    using V = std::remove_cvref_t<decltype(value)>;
    if constexpr (std::is_same_v<V, std::string>) value = PELTO_TRY(args.text(name));
    else if constexpr (std::is_same_v<V, std::optional<std::string>>) value = PELTO_TRY(args.opt_text(name));
    else if constexpr (std::is_same_v<V, int64_t>) value = PELTO_TRY(args.integer(name));
    else if constexpr (std::is_same_v<V, std::optional<int64_t>>) value = PELTO_TRY(args.opt_integer(name));
    else if constexpr (std::is_same_v<V, bool>) value = PELTO_TRY(args.boolean(name));
    else value = PELTO_TRY(args.opt_number(name));
    return {};
  });
}

}  // namespace pelto
