#include <gtest/gtest.h>

#include "host/save_path.h"

namespace pelto::shell {
namespace {

TEST(SavePath, AddsTheFiltersExtensionOnlyWhenNoneWasTyped) {
  const FileFilter pdf{"PDF", {"pdf"}};
  const std::tuple<const char*, FileFilter, const char*> cases[] = {
      {"/home/u/letter", pdf, "/home/u/letter.pdf"},
      {"/home/u/letter.pdf", pdf, "/home/u/letter.pdf"},
      {"/home/u/letter.txt", pdf, "/home/u/letter.txt"},  // the user's choice stands
      {"/home/u/.hidden", pdf, "/home/u/.hidden.pdf"},
      {"/home/u.d/letter", pdf, "/home/u.d/letter.pdf"},  // a dot in a folder name is not an extension
      {"/home/u/letter", FileFilter{"Any", {}}, "/home/u/letter"},
  };
  for (const auto& [path, filter, expected] : cases) EXPECT_EQ(with_default_extension(path, filter), expected) << path;
}

}  // namespace
}  // namespace pelto::shell
