#include "features/receive/payment_qr.h"

#include <qrcodegen/qrcodegen.hpp>

#include <array>
#include <optional>
#include <stdexcept>

#include "bitcoin/secret_screen.h"
#include "features/receive/qr_segments.h"
#include "util/unicode.h"
#include "util/url.h"

namespace pelto::receive {
namespace {

using qrcodegen::QrCode;

constexpr std::string_view kScheme = "bitcoin:";

bool has_payment_scheme(std::string_view text) { return ascii_lower(text.substr(0, kScheme.size())) == kScheme; }

// A pasted secret in the link itself or in one of its parameters (a label typed as a seed phrase arrives
// percent-encoded, so the whole link never reads as one).
std::optional<std::string> screen_link(std::string_view link) {
  if (auto hit = bitcoin::screen_secret_value(link)) return hit;
  size_t query = link.find('?');
  while (query != std::string_view::npos) {
    size_t end = link.find('&', query + 1);
    std::string_view param = link.substr(query + 1, end == std::string_view::npos ? end : end - query - 1);
    size_t eq = param.find('=');
    if (eq != std::string_view::npos) {
      if (auto hit = bitcoin::screen_secret_value(percent_decode(param.substr(eq + 1)))) return hit;
    }
    query = end;
  }
  return std::nullopt;
}

// The version groups whose character-count fields differ.
constexpr std::array<std::array<int, 2>, 3> kVersionGroups = {{{1, 9}, {10, 26}, {27, 40}}};

}  // namespace

Result<QrMatrix> payment_qr(std::string_view text) {
  std::string_view link = trim_white_space(text);
  if (!has_payment_scheme(link) || link.size() > kMaxPaymentLinkBytes) return fail(kNotAPaymentLink);
  if (auto hit = screen_link(link)) return fail(*hit);

  for (const auto& [low, high] : kVersionGroups) {
    auto segments = optimal_segments(link, high);
    int bits = qrcodegen::QrSegment::getTotalBits(segments, high);
    if (bits < 0) continue;
    try {
      // Mask -1: the encoder tries all eight and keeps the lowest penalty (the lower mask on equal scores).
      // The level stays at M even where a higher one would fit in the same version.
      QrCode code = QrCode::encodeSegments(segments, QrCode::Ecc::MEDIUM, low, high, -1, false);
      QrMatrix out;
      out.size = static_cast<unsigned>(code.getSize());
      out.modules.reserve(out.size * out.size);
      for (int y = 0; y < code.getSize(); ++y) {
        for (int x = 0; x < code.getSize(); ++x) out.modules.push_back(code.getModule(x, y) ? '1' : '0');
      }
      return out;
    } catch (const qrcodegen::data_too_long&) {
      continue;
    }
  }
  // 600 bytes always fit version 40 at level M.
  return fail(kNotAPaymentLink);
}

}  // namespace pelto::receive
