/*
 * Tests fit_window_rect and minimum_outer_extent. fit_window_rect returns a new rectangle when a
 * window does not fit its monitor's work area, and nullopt when it does. minimum_outer_extent
 * turns a logical minimum into the outer pixel size that fit_window_rect takes as its minimum.
 */
#include <gtest/gtest.h>

#include "shell/window_fit.h"

namespace pelto::shell {
namespace {

// expected is nullopt where the window is to be left as it is.
struct FitCase {
  const char* name;
  WindowRect window;
  WindowRect area;
  uint32_t min_width, min_height;
  std::optional<WindowRect> expected;
};

// Worked centring: off the left edge, x is 0 + (1920 - 1200) / 2 = 360 and y is (1040 - 800) / 2 =
// 120. With the odd area, x is -5 + 201 / 2 = 95, the .5 dropped, and y is 801 - 700 = 101 halved
// to 50. The extreme area saturates at the int32 maximum.
TEST(WindowFit, ShrinksAndCentresIntoTheWorkArea) {
  // Minimums are outer sizes: 1024 x 640 logical at scale 1 plus a 16 x 39 frame.
  const FitCase cases[] = {
      {"inside stays put", {100, 50, 1440, 900}, {0, 0, 1920, 1040}, 1040, 679, std::nullopt},
      {"exactly the area stays put", {0, 0, 1280, 680}, {0, 0, 1280, 680}, 1040, 679, std::nullopt},
      {"too big shrinks to the area", {0, 0, 1440, 900}, {0, 0, 1280, 680}, 1040, 679, WindowRect{0, 0, 1280, 680}},
      {"never below the minimum", {0, 0, 1440, 900}, {0, 0, 1000, 600}, 1040, 679, WindowRect{0, 0, 1040, 679}},
      {"off the left edge is centred", {-10, 0, 1200, 800}, {0, 0, 1920, 1040}, 1040, 679,
       WindowRect{360, 120, 1200, 800}},
      {"area on a second monitor", {1900, 0, 1440, 900}, {1920, 30, 1280, 680}, 1040, 679,
       WindowRect{1920, 30, 1280, 680}},
      {"odd remainder is halved downwards", {-6, 0, 1000, 700}, {-5, 0, 1201, 801}, 0, 0, WindowRect{95, 50, 1000, 700}},
      {"extreme area does not wrap", {0, 0, 10, 10}, {2147483000, 2147483000, 4294967295u, 4294967295u}, 0, 0,
       WindowRect{2147483647, 2147483647, 10, 10}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fit_window_rect(c.window, c.area, c.min_width, c.min_height), c.expected) << c.name;
  }
}

TEST(WindowFit, MinimumOuterSizeScalesRoundsAndAddsTheFrame) {
  EXPECT_EQ(minimum_outer_extent(1024, 1.0, 16), 1040u);
  EXPECT_EQ(minimum_outer_extent(640, 1.0, 39), 679u);
  // 1024 at scale 1.5 is 1536 pixels, and the frame of 16 is added after scaling.
  EXPECT_EQ(minimum_outer_extent(1024, 1.5, 16), 1536u + 16u);
  EXPECT_EQ(minimum_outer_extent(640, 1.5, 39), 960u + 39u);
  EXPECT_EQ(minimum_outer_extent(641, 1.25, 0), 801u);  // 801.25 rounds down
  EXPECT_EQ(minimum_outer_extent(0, 2.0, 7), 7u);
  EXPECT_EQ(minimum_outer_extent(1e12, 1.0, 5), 4294967295u);  // clamped, frame saturates
  // A negative logical size counts as zero, leaving only the frame.
  EXPECT_EQ(minimum_outer_extent(-3, 1.0, 5), 5u);
}

}  // namespace
}  // namespace pelto::shell
