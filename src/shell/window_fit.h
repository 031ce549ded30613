// Fitting the main window into the work area of its monitor (physical pixels throughout).
#pragma once

#include <cstdint>
#include <optional>

namespace pelto::shell {

struct WindowRect {
  int32_t x = 0;
  int32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const WindowRect&) const = default;
};

// None when `window` lies wholly inside `area`; otherwise the window shrunk to the area (never below the
// minimums) and centred in it, or placed at the area's edge when the area is smaller than the minimum.
std::optional<WindowRect> fit_window_rect(const WindowRect& window, const WindowRect& area, uint32_t min_width,
                                          uint32_t min_height);

// A configured minimum (logical pixels) in physical pixels at `scale`, rounded to nearest and clamped to
// 0..4294967295, plus the frame.
uint32_t minimum_outer_extent(double configured_min, double scale, uint32_t frame);

}  // namespace pelto::shell
