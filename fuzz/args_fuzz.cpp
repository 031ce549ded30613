// Fuzz target: the command argument reader and the bounded JSON reader under it. Whatever the text, reading
// never crashes, never quotes the text in its error, and a text it accepts gives the same tree as the
// library's own parser (which keeps a repeated key where it first appeared, with its last value).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dispatch/args.h"
#include "util/json_read.h"

using namespace pelto;

namespace {

// Every reader on every key of the object and of its records.
void read_everything(const FieldReader& r) {
  for (const auto& [key, value] : r.object().items()) {
    (void)value;
    (void)r.opt_text(key);
    (void)r.opt_boolean(key);
    (void)r.opt_integer(key);
    (void)r.u8(key);
    (void)r.opt_u16(key);
    (void)r.opt_u32(key);
    (void)r.opt_u64(key);
    (void)r.opt_number(key);
    (void)r.opt_text_list(key);
    if (auto rec = r.opt_record(key); rec.ok() && rec->has_value()) read_everything(**rec);
    if (auto list = r.record_list(key); list.ok())
      for (const auto& item : *list) read_everything(item);
  }
}

// A failure's text is one of the fixed faults, the byte offset, and at most the outer key being read.
bool says_only_where(std::string e) {
  if (auto in = e.find(" (in `"); in != std::string::npos) e.resize(in);
  for (std::string_view fault : {"not valid JSON", "a number is out of range", "nested deeper than 64 levels"}) {
    if (e.rfind(fault, 0) != 0) continue;
    std::string_view rest = std::string_view(e).substr(fault.size());
    if (rest.empty()) return true;
    if (rest.rfind(" at byte ", 0) != 0) return false;
    rest.remove_prefix(9);
    return !rest.empty() && rest.find_first_not_of("0123456789") == std::string_view::npos;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  std::vector<RepeatedJsonKey> repeated;
  auto ours = read_json(text, kMaxJsonDepth, &repeated);
  Json theirs = Json::parse(text.begin(), text.end(), nullptr, false);
  if (ours.ok() && (theirs.is_discarded() || theirs != *ours)) std::abort();
  if (!ours.ok() && !theirs.is_discarded() && json_depth(text, kMaxJsonDepth) <= kMaxJsonDepth) std::abort();
  if (!ours.ok() && !says_only_where(ours.error())) std::abort();

  auto args = Args::parse("fuzz_command", text);
  if (args.ok()) read_everything(*args);
  return 0;
}
