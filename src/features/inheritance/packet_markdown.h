// The three Markdown documents made from a built packet: the family letter (three templates), the letter
// file (the letter followed by a fenced, machine-readable copy of the packet that the import reads back)
// and the advanced packet for whoever helps. UTF-8 with line feeds only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "features/inheritance/packet.h"
#include "util/result.h"

namespace pelto {

enum class LetterTemplate { Family, SingleSigCold, Multisig };

// "family", "single_sig_cold" or "multisig"; none for any other text.
std::optional<LetterTemplate> parse_letter_template(std::string_view text);

// The name the letter file is offered under when saved; the printed letter tells the heir to import it.
inline constexpr const char* kLetterFileName = "letter-for-family.md";

// The info string of the fenced block that carries the packet inside a letter file.
inline constexpr const char* kPacketFenceMarker = "```pelto-inherit-json";

// The letter for a non-technical heir: what exists, the steps, blanks to fill in by hand, what never to
// share, and which wallets they will see.
std::string render_family_letter(const Packet& packet, LetterTemplate letter_template);

// The letter as printed: the family letter, its import step naming the letter file instead of "this file",
// and a closing section pointing whoever helps at the same file.
std::string render_printable_letter(const Packet& packet, LetterTemplate letter_template);

// The letter followed by the packet in its pretty JSON form: no servers, no notes or cost basis, the
// letter text itself as `letter`. Ends with the closing fence and one line feed.
Result<std::string> render_letter_file(Packet packet, LetterTemplate letter_template);

// The technical reading copy: every wallet's keys and paths, recovery details and next steps, and the
// saved servers.
std::string render_packet_markdown(const Packet& packet);

}  // namespace pelto
