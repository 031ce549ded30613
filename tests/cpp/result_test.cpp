/*
 * Checks that PELTO_TRY unwraps a successful Result and makes the enclosing function return the
 * first failure unchanged.
 */
#include <gtest/gtest.h>

#include "util/result.h"

namespace pelto {
namespace {

Result<int> half(int n) {
  if (n % 2 != 0) return fail("odd");
  return n / 2;
}

Result<int> quarter(int n) {
  int h = PELTO_TRY(half(n));
  return PELTO_TRY(half(h));
}

TEST(Result, TryPassesTheFirstFailureUp) {
  EXPECT_EQ(*quarter(8), 2);
  // 6 halves to 3, which is odd, so the second PELTO_TRY is the one that fails.
  EXPECT_EQ(quarter(6).error(), "odd");
  EXPECT_EQ(quarter(3).error(), "odd");
}

}  // namespace
}  // namespace pelto
