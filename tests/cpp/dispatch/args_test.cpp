#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "dispatch/args.h"

namespace pelto {
namespace {

// Reads one argument and renders what was read (or the failure) as text.
using Read = std::function<std::string(const Args&)>;

template <class T>
std::string shown(const Result<T>& r) {
  if (!r.ok()) return "error: " + r.error();
  if constexpr (std::is_same_v<T, std::string>) return *r;
  else if constexpr (std::is_same_v<T, bool>) return *r ? "true" : "false";
  else if constexpr (std::is_arithmetic_v<T>) return std::to_string(+*r);
  else return "ok";
}
template <class T>
std::string shown(const Result<std::optional<T>>& r) {
  if (!r.ok()) return "error: " + r.error();
  if (!r->has_value()) return "none";
  return shown(Result<T>(**r));
}

struct Case {
  const char* what;
  const char* command;
  const char* json;
  Read read;
  std::string expected;
};

TEST(Args, ReadersAndTheirErrorTexts) {
  const Case cases[] = {
      {"missing required key", "get_preference", "{}", [](const Args& a) { return shown(a.text("key")); },
       "error: invalid args `key` for command `get_preference`: command get_preference missing required key key"},
      {"null on a required key is a wrong type", "get_preference", R"({"key": null})",
       [](const Args& a) { return shown(a.text("key")); },
       "error: invalid args `key` for command `get_preference`: invalid type: null, expected a string"},
      {"empty text means no arguments", "get_preference", "", [](const Args& a) { return shown(a.text("key")); },
       "error: invalid args `key` for command `get_preference`: command get_preference missing required key key"},
      {"unknown keys are ignored", "get_preference", R"({"key": "a", "other": [1, 2]})",
       [](const Args& a) { return shown(a.text("key")); }, "a"},
      {"snake_case is not the camelCase key", "list_wallets", R"({"include_archived": true})",
       [](const Args& a) { return shown(a.opt_boolean("includeArchived")); }, "none"},
      {"optional null is not given", "list_wallets", R"({"includeArchived": null})",
       [](const Args& a) { return shown(a.opt_boolean("includeArchived")); }, "none"},
      {"optional of the wrong type", "list_wallets", R"({"includeArchived": "yes"})",
       [](const Args& a) { return shown(a.opt_boolean("includeArchived")); },
       "error: invalid args `includeArchived` for command `list_wallets`: invalid type: a string, expected a boolean"},
      {"fraction where an integer is read", "set_auto_lock", R"({"minutes": 2.5})",
       [](const Args& a) { return shown(a.u32("minutes")); },
       "error: invalid args `minutes` for command `set_auto_lock`: invalid type: floating point `2.5`, expected u32"},
      {"negative unsigned", "set_auto_lock", R"({"minutes": -1})", [](const Args& a) { return shown(a.u32("minutes")); },
       "error: invalid args `minutes` for command `set_auto_lock`: invalid value: integer `-1`, expected u32"},
      {"port 70000", "acknowledge_public_electrum", R"({"host": "h", "port": 70000})",
       [](const Args& a) { return shown(a.u16("port")); },
       "error: invalid args `port` for command `acknowledge_public_electrum`: invalid value: integer `70000`, expected u16"},
      {"port 65535", "acknowledge_public_electrum", R"({"port": 65535})", [](const Args& a) { return shown(a.u16("port")); },
       "65535"},
      {"u8 threshold 256", "add_multisig_wallet", R"({"thresholdM": 256})",
       [](const Args& a) { return shown(a.u8("thresholdM")); },
       "error: invalid args `thresholdM` for command `add_multisig_wallet`: invalid value: integer `256`, expected u8"},
      {"integer just past i64", "get_health_history", R"({"limit": 9223372036854775808})",
       [](const Args& a) { return shown(a.opt_integer("limit")); },
       "error: invalid args `limit` for command `get_health_history`: invalid value: integer `9223372036854775808`, expected i64"},
      {"smallest i64", "get_health_history", R"({"limit": -9223372036854775808})",
       [](const Args& a) { return shown(a.opt_integer("limit")); }, "-9223372036854775808"},
      {"largest u64", "plan_spend", R"({"amountSats": 18446744073709551615})",
       [](const Args& a) { return shown(a.u64("amountSats")); }, "18446744073709551615"},
      {"number beyond u64 arrives as a float", "plan_spend", R"({"amountSats": 18446744073709551616})",
       [](const Args& a) { return shown(a.u64("amountSats")); },
       "error: invalid args `amountSats` for command `plan_spend`: invalid type: floating point `1.8446744073709552e+19`, expected u64"},
      {"an integer is a number", "plan_spend", R"({"feeRateSatPerVb": 3})",
       [](const Args& a) { return shown(a.number("feeRateSatPerVb")); }, "3.000000"},
      {"text list with a number in it", "mark_alerts_read", R"({"ids": ["a", 1]})",
       [](const Args& a) { return shown(a.opt_text_list("ids")); },
       "error: invalid args `ids` for command `mark_alerts_read`: invalid type: integer `1`, expected a string"},
      {"record field missing", "add_wallet", R"({"input": {"name": "a"}})",
       [](const Args& a) { auto r = a.record("input"); return r.ok() ? shown(r->text("custody_type")) : shown(r); },
       "error: invalid args `input` for command `add_wallet`: missing field `custody_type`"},
      {"record field of the wrong type names the record", "add_wallet", R"({"input": {"gap_limit": "20"}})",
       [](const Args& a) { auto r = a.record("input"); return r.ok() ? shown(r->opt_u32("gap_limit")) : shown(r); },
       "error: invalid args `input` for command `add_wallet`: invalid type: a string, expected u32"},
      {"duplicate field in a record is refused", "add_wallet", R"({"input": {"name": "a", "name": "b"}})",
       [](const Args& a) { return shown(a.record("input")); },
       "error: invalid args `input` for command `add_wallet`: duplicate field `name`"},
      {"duplicate field inside a list of records", "add_multisig_wallet",
       R"({"cosigners": [{"xpub": "a"}, {"xpub": "b", "xpub": "c"}]})",
       [](const Args& a) { auto r = a.record_list("cosigners"); return r.ok() ? "ok" : "error: " + r.error(); },
       "error: invalid args `cosigners` for command `add_multisig_wallet`: duplicate field `xpub`"},
      {"same field name in two records is no duplicate", "add_multisig_wallet",
       R"({"cosigners": [{"xpub": "a"}, {"xpub": "b"}]})",
       [](const Args& a) { auto r = a.record_list("cosigners"); return r.ok() ? shown((*r)[1].text("xpub")) : r.error(); },
       "b"},
      {"a top-level key given twice keeps the last", "get_preference", R"({"key": "a", "key": "b"})",
       [](const Args& a) { return shown(a.text("key")); }, "b"},
  };
  for (const auto& c : cases) {
    auto args = Args::parse(c.command, c.json);
    ASSERT_TRUE(args.ok()) << c.what << ": " << args.error();
    EXPECT_EQ(c.read(*args), c.expected) << c.what;
  }
}

TEST(Args, InvocationThatIsNotOneObjectIsRefused) {
  for (const char* text : {"[]", "\"key\"", "{\"key\": ", "{} {}", "{\"key\": \"\xff\"}"}) {
    auto args = Args::parse("get_preference", text);
    ASSERT_FALSE(args.ok()) << text;
    EXPECT_EQ(args.error().rfind("invalid args for command `get_preference`: ", 0), 0u) << args.error();
  }
}

TEST(Args, RefusalsNameTheKeyAndThePlaceNeverTheText) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"remember":true,"passphrase":"hunter2\ud800"})", "not valid JSON at byte 45 (in `passphrase`)"},
      {"{\"passphrase\":\"hunter2\x01\"}", "not valid JSON at byte 23 (in `passphrase`)"},
      {R"({"passphrase":"hunter2","remember":1e400})", "a number is out of range at byte 40 (in `remember`)"},
      {"{\"passphrase\":\"hunter2\"" + std::string(100, ',') + "}", "not valid JSON at byte 25 (in `passphrase`)"},
      {R"({"passphrase":[)" + std::string(100000, '[') + "]}", "nested deeper than 64 levels at byte 77"},
      {R"({"passphrase":")" + std::string(kMaxArgsBytes, 'x') + R"("})",
       "the arguments are 1048593 bytes, more than the 1048576 allowed"},
  };
  for (const auto& [text, reason] : cases) {
    auto args = Args::parse("vault_unlock", text);
    ASSERT_FALSE(args.ok()) << reason;
    EXPECT_EQ(args.error(), "invalid args for command `vault_unlock`: " + reason);
  }
  // Up to the cap is read.
  std::string at_cap = R"({"passphrase":")" + std::string(kMaxArgsBytes - 17, 'x') + R"("})";
  ASSERT_EQ(at_cap.size(), kMaxArgsBytes);
  EXPECT_TRUE(Args::parse("vault_unlock", at_cap).ok());
}

TEST(Args, WipeClearsASecret) {
  auto args = Args::parse("vault_unlock", R"({"passphrase": "hunter2", "remember": false})");
  ASSERT_TRUE(args.ok());
  args->wipe_text("passphrase");
  EXPECT_EQ(shown(args->text("passphrase")), "");
  EXPECT_EQ(shown(args->boolean("remember")), "false");
}

}  // namespace
}  // namespace pelto
