#include "features/receive/qr_segments.h"

#include <array>
#include <limits>
#include <string>

namespace pelto::receive {
namespace {

using qrcodegen::QrSegment;

enum Mode { kNumeric, kAlphanumeric, kByte, kModes };

// Costs in sixths of a bit, so that numeric (10 bits per 3 digits) and alphanumeric (11 bits per 2
// characters) stay whole; rounding a segment up to whole bits gives its exact length.
constexpr std::array<int64_t, kModes> kCharCost = {20, 33, 48};

bool is_alphanumeric(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == ' ' || c == '$' || c == '%' || c == '*' ||
         c == '+' || c == '-' || c == '.' || c == '/' || c == ':';
}

bool allowed(Mode mode, unsigned char c) {
  switch (mode) {
    case kNumeric: return c >= '0' && c <= '9';
    case kAlphanumeric: return is_alphanumeric(c);
    default: return true;
  }
}

int64_t round_up_to_bit(int64_t sixths) { return (sixths + 5) / 6 * 6; }

const QrSegment::Mode& qr_mode(Mode mode) {
  switch (mode) {
    case kNumeric: return QrSegment::Mode::NUMERIC;
    case kAlphanumeric: return QrSegment::Mode::ALPHANUMERIC;
    default: return QrSegment::Mode::BYTE;
  }
}

QrSegment make_segment(Mode mode, std::string_view chars) {
  if (mode == kNumeric) return QrSegment::makeNumeric(std::string(chars).c_str());
  if (mode == kAlphanumeric) return QrSegment::makeAlphanumeric(std::string(chars).c_str());
  return QrSegment::makeBytes(std::vector<std::uint8_t>(chars.begin(), chars.end()));
}

}  // namespace

std::vector<QrSegment> optimal_segments(std::string_view data, int version) {
  constexpr int64_t kInf = std::numeric_limits<int64_t>::max() / 4;
  const size_t n = data.size();
  if (n == 0) return {};
  std::array<int64_t, kModes> head{};
  for (int m = 0; m < kModes; ++m) head[m] = (4 + qr_mode(static_cast<Mode>(m)).numCharCountBits(version)) * 6;

  // cost[m]: fewest sixths for the bytes so far with the last one in mode m (its segment not yet rounded);
  // from[i][m]: the mode of byte i-1 on that best path.
  std::array<int64_t, kModes> cost{};
  std::vector<std::array<int8_t, kModes>> from(n);
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(data[i]);
    std::array<int64_t, kModes> next{};
    for (int m = 0; m < kModes; ++m) {
      next[m] = kInf;
      from[i][m] = -1;
      if (!allowed(static_cast<Mode>(m), c)) continue;
      if (i == 0) {
        next[m] = head[m] + kCharCost[m];
        continue;
      }
      for (int k = 0; k < kModes; ++k) {
        if (cost[k] >= kInf) continue;
        int64_t before = k == m ? cost[k] : round_up_to_bit(cost[k]) + head[m];
        if (before + kCharCost[m] < next[m]) {
          next[m] = before + kCharCost[m];
          from[i][m] = static_cast<int8_t>(k);
        }
      }
    }
    cost = next;
  }

  int mode = kByte;
  for (int m = 0; m < kModes; ++m) {
    if (round_up_to_bit(cost[m]) < round_up_to_bit(cost[mode])) mode = m;
  }
  std::vector<int8_t> modes(n);
  for (size_t i = n; i-- > 0;) {
    modes[i] = static_cast<int8_t>(mode);
    mode = from[i][mode];
  }

  std::vector<QrSegment> segments;
  size_t start = 0;
  for (size_t i = 1; i <= n; ++i) {
    if (i == n || modes[i] != modes[start]) {
      segments.push_back(make_segment(static_cast<Mode>(modes[start]), data.substr(start, i - start)));
      start = i;
    }
  }
  return segments;
}

}  // namespace pelto::receive
