#include "features/address_lists/add.h"

#include <algorithm>
#include <map>

#include "bitcoin/address.h"
#include "bitcoin/network.h"
#include "bitcoin/secret_screen.h"
#include "features/address_lists/store.h"
#include "util/unicode.h"

namespace pelto::address_lists {
namespace {

constexpr size_t kMaxNameChars = 60;
// Shown in place of a skipped piece that is a seed word, so that no word of a phrase is repeated.
constexpr const char* kHiddenSeedWord = "(a seed word, not shown)";

// A payment link's scheme, matched in any case; the address follows it.
constexpr std::string_view kScheme = "bitcoin:";

// After a cut piece's start.
constexpr const char* kCutMark = "\u2026";

}  // namespace

std::vector<SkippedAddress> show_skipped(const std::vector<SkippedPiece>& pieces) {
  // Characters kept of each piece's start; 0 keeps it whole.
  std::vector<size_t> kept(pieces.size(), 0);
  std::vector<bool> hidden(pieces.size(), false);
  std::vector<size_t> chars(pieces.size(), 0);
  for (size_t i = 0; i < pieces.size(); ++i) {
    hidden[i] = bitcoin::is_seed_word_piece(pieces[i].piece);
    chars[i] = count_scalar_values(pieces[i].piece);
    const size_t start = std::max(kSkippedWholeChars, pieces[i].address_chars);
    if (!hidden[i] && chars[i] > start) kept[i] = start;
  }
  auto shown = [&](size_t i) -> SkippedAddress {
    if (hidden[i]) return {kHiddenSeedWord, pieces[i].reason, false};
    const std::string_view piece = pieces[i].piece;
    if (kept[i] == 0) return {std::string(piece), pieces[i].reason, false};
    return {std::string(first_scalar_values(piece, kept[i])) + kCutMark, pieces[i].reason, true};
  };
  // Cut pieces whose text reads like another, different piece's keep twice as much, round after round,
  // until none does: the text alone tells them apart, a literal "…" in a piece included. A piece kept whole
  // reads only like itself, so this ends within log2 of the longest piece's length. A seed word reads like
  // every other one, by design.
  for (bool grew = true; grew;) {
    grew = false;
    std::map<std::string, std::vector<size_t>> alike;
    for (size_t i = 0; i < pieces.size(); ++i) {
      if (!hidden[i]) alike[shown(i).text].push_back(i);
    }
    for (const auto& [text, group] : alike) {
      const bool differ = std::any_of(group.begin(), group.end(),
                                      [&](size_t i) { return pieces[i].piece != pieces[group[0]].piece; });
      if (!differ) continue;
      for (size_t i : group) {
        if (kept[i] == 0) continue;
        kept[i] = 2 * kept[i] >= chars[i] ? 0 : 2 * kept[i];
        grew = true;
      }
    }
  }
  std::vector<SkippedAddress> out;
  out.reserve(pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) out.push_back(shown(i));
  return out;
}

std::vector<std::string_view> split_address_text(std::string_view text) {
  std::vector<std::string_view> pieces;
  size_t start = 0, pos = 0;
  auto cut = [&](size_t end) {
    if (end > start) pieces.push_back(text.substr(start, end - start));
  };
  while (pos < text.size()) {
    auto d = decode_utf8_at(text, pos);
    const size_t len = std::max<size_t>(1, d.len);
    if (d.cp == U',' || d.cp == U';' || is_unicode_white_space(d.cp)) {
      cut(pos);
      start = pos + len;
    }
    pos += len;
  }
  cut(text.size());
  return pieces;
}

Json write_saved_address_import(const SavedAddressImport& result) {
  Json j = Json::object();
  j["added"] = result.added;
  Json skipped = Json::array();
  for (const auto& s : result.skipped) {
    Json e = Json::object();
    e["text"] = s.text;
    e["reason"] = s.reason;
    e["cut"] = s.cut;
    skipped.push_back(std::move(e));
  }
  j["skipped"] = std::move(skipped);
  return j;
}

Result<std::string> check_list_name(std::string_view name) {
  std::string_view trimmed = trim_white_space(name);
  // A phrase is longer than a name may be: it is called what it is.
  if (auto refusal = bitcoin::screen_secret_value(trimmed)) return fail(*refusal);
  if (trimmed.empty() || count_scalar_values(trimmed) > kMaxNameChars)
    return fail("give the list a name of 1 to 60 characters, such as the wallet's name");
  return std::string(trimmed);
}

Result<SavedAddressImport> add_saved_addresses(db::Connection& conn, std::string_view list_id, std::string_view text) {
  // Skipped pieces are shown back: the whole text is judged as a message's quoted value is.
  if (auto refusal = bitcoin::screen_exposed_text(text)) return fail(*refusal);
  // The box's text is a list of lines: a row of seed words there is a phrase, however ordinary its words.
  if (bitcoin::holds_seed_phrase(text, bitcoin::SeedReading::List)) return fail(bitcoin::kSeedPhraseMessage);
  const auto pieces = split_address_text(text);
  for (auto piece : pieces) {
    if (auto refusal = bitcoin::screen_secret_value(piece)) return fail(*refusal);
  }
  if (pieces.empty()) return fail("paste one or more receiving addresses, one per line");

  auto network_name = PELTO_TRY(list_network(conn, list_id));
  if (!network_name) return fail("no such list");
  const bitcoin::Network network = bitcoin::parse_network(*network_name);
  const std::string not_an_address = "not a " + *network_name + " address";

  // The count and the positions are read inside the write transaction, which starts as a writer, so a
  // concurrent writer waits rather than failing half-way.
  auto tx = PELTO_TRY(db::Transaction::begin(conn, db::Transaction::Kind::Immediate));
  int64_t unused = PELTO_TRY(unused_count(conn, list_id));
  int64_t position = PELTO_TRY(highest_position(conn, list_id));
  SavedAddressImport result;
  std::vector<SkippedPiece> skipped;
  for (auto piece : pieces) {
    auto skip = [&](std::string reason, size_t address_chars = 0) {
      skipped.push_back({piece, std::move(reason), address_chars});
    };
    std::string_view candidate = trim_white_space(piece);
    if (ascii_lower(candidate.substr(0, kScheme.size())) == kScheme) {
      candidate.remove_prefix(kScheme.size());
      candidate = candidate.substr(0, candidate.find('?'));
    }
    auto parsed = bitcoin::parse_address_for_network(candidate, network);
    if (!parsed) {
      skip(not_an_address);
      continue;
    }
    // Where the address ends in the piece: a skipped link shown with it whole gives it again.
    const size_t address_chars =
        count_scalar_values(piece.substr(0, static_cast<size_t>(candidate.data() + candidate.size() - piece.data())));
    if (auto holder = PELTO_TRY(list_holding(conn, parsed->text))) {
      skip("already saved in \"" + *holder + "\"", address_chars);
      continue;
    }
    if (unused >= kMaxUnusedPerList) {
      skip("this list already holds 20 unused addresses", address_chars);
      continue;
    }
    PELTO_CHECK(insert_saved_address(conn, list_id, parsed->text, ++position));
    ++unused;
    ++result.added;
  }
  PELTO_CHECK(tx->commit());
  result.skipped = show_skipped(skipped);
  return result;
}

}  // namespace pelto::address_lists
