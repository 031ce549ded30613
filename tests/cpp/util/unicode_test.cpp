#include <gtest/gtest.h>

#include "util/unicode.h"

namespace pelto {
namespace {

TEST(CutEcho, KeepsShortTextCutsLongTextAndNeverPassesBrokenBytesOrControls) {
  const std::pair<std::string, std::string> cases[] = {
      {"p2wsh", "p2wsh"},
      {std::string(64, 'a'), std::string(64, 'a')},
      {std::string(65, 'a'), std::string(64, 'a') + "\u2026"},
      {"a\x01" "b\n", "a\uFFFD" "b\uFFFD"},
      {"\xff\xfe" "ok", "\uFFFD\uFFFD" "ok"},
      {"\xc3\xa4" "\xe2\x82\xac", "\xc3\xa4" "\xe2\x82\xac"},  // whole characters are counted as one each
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(cut_echo(text), expected);
  }
  EXPECT_EQ(cut_echo("\xc3\xa4\xc3\xa4\xc3\xa4", 2), "\xc3\xa4\xc3\xa4\u2026");
  // Lone lead bytes are one replaced character each, and count towards the cut.
  EXPECT_EQ(cut_echo(std::string(5, '\xc3'), 3), "\uFFFD\uFFFD\uFFFD\u2026");
}

}  // namespace
}  // namespace pelto
