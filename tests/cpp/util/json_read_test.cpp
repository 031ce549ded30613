/*
 * Checks read_json's refusals and limits. Hostile input fails with a message that begins with a
 * fixed phrase and never echoes the text read. Nesting is capped at a depth the caller may pass
 * in. Repeated object keys keep their first place and last value, and are also listed through an
 * optional out-parameter. An optional value budget stops reading early, and a failure names its
 * top-level key only when that key is a plain name.
 */
#include <gtest/gtest.h>

#include "util/json_read.h"

namespace pelto {
namespace {

TEST(ReadJson, RefusesHostileTextWithoutQuotingIt) {
  const std::string secret = "hunter2-SECRET";
  struct Case {
    const char* name;
    std::string text;
    const char* begins;
  };
  // Every string case carries the marker text before the fault, so a message quoting the input
  // would show it.
  const Case cases[] = {
      {"deep nesting then a key", std::string(90000, '[') + "1" + std::string(90000, ']') + ",\"k\":1",
       "nested deeper than 64 levels at byte 64"},
      {"a number beyond double range", R"({"a":")" + secret + R"(","b":1e400})", "a number is out of range"},
      {"an unpaired surrogate", R"({"p":")" + secret + R"(\ud800"})", "not valid JSON at byte"},
      {"a raw control character", "{\"p\":\"" + secret + "\x01\"}", "not valid JSON at byte"},
      {"invalid UTF-8", "{\"p\":\"" + secret + "\xff\"}", "not valid JSON at byte"},
      {"truncated", "{\"p\":\"" + secret, "not valid JSON at byte"},
  };
  for (const auto& c : cases) {
    auto parsed = read_json(c.text);
    ASSERT_FALSE(parsed.ok()) << c.name;
    // rfind with position 0 matches only at the start, so this asserts that the message begins
    // with the expected phrase.
    EXPECT_EQ(parsed.error().rfind(c.begins, 0), 0u) << c.name << ": " << parsed.error();
    EXPECT_EQ(parsed.error().find("SECRET"), std::string::npos) << c.name;
  }
}

TEST(ReadJson, AcceptsNestingUpToTheCapAndBracketsInsideStrings) {
  // Exactly 64 opening brackets reach the cap, and wrapping them in one more array makes 65, which
  // is refused.
  std::string at_cap = std::string(64, '[') + std::string(64, ']');
  EXPECT_TRUE(read_json(at_cap).ok());
  EXPECT_FALSE(read_json("[" + at_cap + "]").ok());
  // The depth limit of 2 is enough because brackets and braces inside a string are characters, not
  // nesting.
  auto quoted = read_json(R"({"a":"[[[[{{{{\"]]"})", 2);
  ASSERT_TRUE(quoted.ok()) << quoted.error();
  EXPECT_EQ((*quoted)["a"], "[[[[{{{{\"]]");
}

TEST(ReadJson, RepeatedKeysKeepTheirFirstPlaceAndLastValueAndAreListed) {
  std::vector<RepeatedJsonKey> repeated;
  // The object under b sits at depth 2, and the object inside the array under c sits at depth 3;
  // top_key is empty for a repeat at depth 1.
  auto parsed = read_json(R"({"a":1,"b":{"x":1,"y":2,"x":3},"a":2,"c":[{"z":0,"z":[1]}]})", kMaxJsonDepth, &repeated);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed->dump(), R"({"a":2,"b":{"x":3,"y":2},"c":[{"z":[1]}]})");
  // The inner repeats are listed before the top-level a, although the second a is read before c.
  ASSERT_EQ(repeated.size(), 3u);
  auto shown = [](const RepeatedJsonKey& r) { return std::to_string(r.depth) + ":" + r.top_key + ":" + r.key; };
  EXPECT_EQ(shown(repeated[0]), "2:b:x");
  EXPECT_EQ(shown(repeated[1]), "3:c:z");
  EXPECT_EQ(shown(repeated[2]), "1::a");
}

// Every scalar, array and object counts, keys do not; the reading stops at the first value past the budget.
TEST(ReadJson, AValueBudgetStopsTheReadingAtTheFirstValuePastIt) {
  const std::string text = R"({"a":[1,"x",null],"b":{}})";  // six values
  JsonValueBudget enough{6};
  ASSERT_TRUE(read_json(text, kMaxJsonDepth, nullptr, &enough).ok());
  EXPECT_EQ(enough.used, 6u);
  // The sixth value read is the one past a budget of 5, so the read stops there.
  JsonValueBudget short_by_one{5};
  auto refused = read_json(text, kMaxJsonDepth, nullptr, &short_by_one);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "holds more than 5 values");
  EXPECT_TRUE(short_by_one.exceeded());
}

TEST(ReadJson, FailuresNameTheOuterKeyOnlyWhenItIsAPlainName) {
  EXPECT_EQ(read_json(R"({"passphrase":"x\ud800"})").error(), "not valid JSON at byte 23 (in `passphrase`)");
  // Byte 16 is the closing brace, just past 1e400.
  EXPECT_EQ(read_json(R"({"minutes":1e400})").error(), "a number is out of range at byte 16 (in `minutes`)");
  // The key holds a space, so it is not a plain name and the message drops the suffix.
  EXPECT_EQ(read_json(R"({"hunter2 secret":1e400})").error(), "a number is out of range at byte 23");
}

}  // namespace
}  // namespace pelto
