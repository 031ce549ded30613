// Strict readers of a command's JSON arguments, with the shell's argument-error texts:
//   invalid args `{key}` for command `{command}`: {reason}
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"
#include "util/result.h"

namespace pelto {

// The longest argument text a command accepts: far above what any form of the application sends (a long
// letter, a pasted list of addresses), and small enough to parse in a few milliseconds.
inline constexpr std::size_t kMaxArgsBytes = 1024 * 1024;

// Reads fields of one JSON object. For the argument object the missing-key reason is
// "command {command} missing required key {key}"; for a record it is "missing field `{field}`", and every
// error names the record's argument key.
class FieldReader {
 public:
  Result<std::string> text(std::string_view key) const;
  Result<std::optional<std::string>> opt_text(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;
  Result<std::optional<bool>> opt_boolean(std::string_view key) const;
  Result<int64_t> integer(std::string_view key) const;
  Result<std::optional<int64_t>> opt_integer(std::string_view key) const;
  Result<uint8_t> u8(std::string_view key) const;
  Result<uint16_t> u16(std::string_view key) const;
  Result<std::optional<uint16_t>> opt_u16(std::string_view key) const;
  Result<uint32_t> u32(std::string_view key) const;
  Result<std::optional<uint32_t>> opt_u32(std::string_view key) const;
  Result<uint64_t> u64(std::string_view key) const;
  Result<std::optional<uint64_t>> opt_u64(std::string_view key) const;
  Result<double> number(std::string_view key) const;
  Result<std::optional<double>> opt_number(std::string_view key) const;
  Result<std::vector<std::string>> text_list(std::string_view key) const;
  Result<std::optional<std::vector<std::string>>> opt_text_list(std::string_view key) const;
  // A record (JSON object) argument, read by its own FieldReader.
  Result<FieldReader> record(std::string_view key) const;
  Result<std::optional<FieldReader>> opt_record(std::string_view key) const;
  // A list of records.
  Result<std::vector<FieldReader>> record_list(std::string_view key) const;

  // Whether the key is present and not null.
  bool has(std::string_view key) const;
  // The raw JSON object behind this reader.
  const Json& object() const { return *object_; }

  // An argument error for `key` (or, inside a record, for the record's key) with the given reason.
  Error error(std::string_view key, std::string_view reason) const;

 private:
  friend class Args;
  FieldReader(const Json* object, std::string command, std::string record_key,
              std::shared_ptr<const std::map<std::string, std::string>> duplicates);
  const Json* lookup(std::string_view key) const;
  Error missing(std::string_view key) const;
  // A record argument (of the argument object) whose text gave one of its fields twice is refused.
  Status refuse_repeated_field(std::string_view key) const;
  template <class T>
  Result<T> read_unsigned(std::string_view key, const Json& value, uint64_t max, const char* type) const;

  const Json* object_;
  std::string command_;
  std::string record_key_;  // empty for the argument object itself
  std::shared_ptr<const std::map<std::string, std::string>> duplicates_;  // top-level key -> duplicated field
};

// The argument object of one invocation. Owns the JSON so that secrets in it can be wiped after use.
class Args : public FieldReader {
 public:
  // Parses the invocation's JSON text (empty text = {}) with the bounded reader; a text that is not one
  // object, or is longer than kMaxArgsBytes, is refused without quoting it.
  static Result<Args> parse(std::string_view command, std::string_view json_text);
  // From an already-parsed object (tests and in-process callers).
  Args(std::string command, Json object);
  Args(Args&& other) noexcept;
  Args& operator=(Args&&) = delete;
  Args(const Args&) = delete;

  const std::string& command() const { return command_name_; }
  // Overwrites a text argument's bytes with zeros (passphrases).
  void wipe_text(std::string_view key);

 private:
  Args(std::string command, std::unique_ptr<Json> object,
       std::shared_ptr<const std::map<std::string, std::string>> duplicates);
  std::string command_name_;
  std::unique_ptr<Json> owned_;
};

}  // namespace pelto
