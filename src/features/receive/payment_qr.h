// The QR code of a "bitcoin:" payment link: level M, the smallest version that holds the link, the best
// of the eight masks.
#pragma once

#include <string>
#include <string_view>

#include "util/result.h"

namespace pelto::receive {

inline constexpr size_t kMaxPaymentLinkBytes = 600;
inline constexpr const char* kNotAPaymentLink = "only a bitcoin: payment link is drawn as a QR code";

struct QrMatrix {
  unsigned size = 0;    // modules per side, without quiet zone
  std::string modules;  // size * size of "1" (dark) and "0" (light), row by row from the top left
};

// Trims the text, checks that it is a payment link of at most 600 bytes holding no pasted secret, and
// encodes it.
Result<QrMatrix> payment_qr(std::string_view text);

}  // namespace pelto::receive
