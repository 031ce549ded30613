// Splitting bytes into QR mode segments (numeric, alphanumeric, byte) with the fewest bits for a range
// of versions whose character-count fields are the same. Kanji mode is never used: the text is UTF-8,
// and some of its byte pairs would come out of a scanner as other characters.
#pragma once

#include <qrcodegen/qrcodegen.hpp>

#include <cstdint>
#include <string_view>
#include <vector>

namespace pelto::receive {

// The segments of `data` with the fewest total bits at `version` (any version of its group gives the
// same split). A segment may hold more characters than its count field allows; the encoder then refuses
// the version.
std::vector<qrcodegen::QrSegment> optimal_segments(std::string_view data, int version);

}  // namespace pelto::receive
