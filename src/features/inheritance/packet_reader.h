// Reading a packet back from a file the export wrote: the JSON packet, or the family letter file whose
// fenced block carries it. The file is refused as a whole on the first fault, before anything is stored.
//
// The reader is tolerant where files may differ (keys it does not know are skipped with their values and
// may repeat; missing defaulted keys take their defaults) and strict where a packet could be misread (a
// known key given twice, a missing required key, a value of the wrong kind, nesting deeper than
// kMaxJsonDepth). Fault descriptions name the key and give the line and column, never the file's text.
#pragma once

#include <cstdint>
#include <string_view>

#include "features/inheritance/packet.h"
#include "host/host.h"
#include "util/result.h"

namespace pelto {

inline constexpr uint64_t kMaxPacketFileBytes = 8 * 1024 * 1024;

// The whole import reading: the file (at most kMaxPacketFileBytes), UTF-8, the packet found as JSON or
// inside the letter's fenced block, read and its version checked (1 or 2).
Result<Packet> read_packet_file(const ChosenFile& file);

// The same from the file's bytes already read.
Result<Packet> read_packet_text(std::string_view text);

}  // namespace pelto
