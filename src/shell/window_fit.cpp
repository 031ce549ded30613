/*
 * Decides whether the window must move and where it goes. fit_window_rect tests containment in
 * 64-bit arithmetic, so edges past the int32 range cannot wrap. Only when the window pokes out
 * does it call fit_axis, once for x/width and once for y/height, with each axis fitted
 * independently.
 */
#include "shell/window_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pelto::shell {
namespace {

// The new origin and extent along one axis.
void fit_axis(uint32_t extent, int32_t area_pos, uint32_t area_extent, uint32_t minimum,
              int32_t& new_pos, uint32_t& new_extent) {
  // Example: extent 3000, area 1920 and minimum 800 give 1920; extent 500, area 1920 and minimum
  // 800 give 800.
  new_extent = std::max(std::min(extent, area_extent), minimum);
  int64_t origin = area_pos;
  // An area of 1000 at 100 and an extent of 600 give origin 100 + 200 = 300; when the minimum
  // exceeds the area, the origin stays at area_pos.
  if (area_extent >= new_extent) origin += (static_cast<int64_t>(area_extent) - new_extent) / 2;
  origin = std::clamp<int64_t>(origin, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
  new_pos = static_cast<int32_t>(origin);
}

}  // namespace

std::optional<WindowRect> fit_window_rect(const WindowRect& window, const WindowRect& area, uint32_t min_width,
                                          uint32_t min_height) {
  bool fits = window.x >= area.x && window.y >= area.y &&
              static_cast<int64_t>(area.x) + area.width >= static_cast<int64_t>(window.x) + window.width &&
              static_cast<int64_t>(area.y) + area.height >= static_cast<int64_t>(window.y) + window.height;
  if (fits) return std::nullopt;
  WindowRect out;
  fit_axis(window.width, area.x, area.width, min_width, out.x, out.width);
  fit_axis(window.height, area.y, area.height, min_height, out.y, out.height);
  return out;
}

// NaN and negative products fall to 0 through !(physical > 0); the frame is added in 64 bits, so
// the sum saturates instead of wrapping.
uint32_t minimum_outer_extent(double configured_min, double scale, uint32_t frame) {
  double physical = std::round(configured_min * scale);
  constexpr double kMax = std::numeric_limits<uint32_t>::max();
  uint32_t base = !(physical > 0) ? 0 : physical >= kMax ? std::numeric_limits<uint32_t>::max() : static_cast<uint32_t>(physical);
  uint64_t sum = static_cast<uint64_t>(base) + frame;
  return sum > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max() : static_cast<uint32_t>(sum);
}

}  // namespace pelto::shell
