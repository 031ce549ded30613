// Screening of pasted text for spending secrets: extended private keys, WIF keys and seed phrases.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pelto::bitcoin {

inline constexpr const char* kPrivateKeyMaterialMessage = "private key material is not stored";
inline constexpr const char* kWifMessage =
    "this looks like a single private key (WIF). Pelto never takes one: use the address or a descriptor instead";
inline constexpr const char* kSeedPhraseMessage =
    "this looks like a seed phrase. Pelto never takes one: export a descriptor or xpub from your wallet "
    "instead, and keep the seed offline";

// True when the bytes hold a key-like window (crypto/key_material.h) that is not wholly inside a token (a run
// of ASCII letters and digits) that decodes, checksum verified, as an address or an extended public key of
// any network. A real extended public key or address can hold such a window by chance (about one xpub in
// 13,000), and must not be taken for a private key.
bool holds_private_key_material(std::span<const uint8_t> bytes);
inline bool holds_private_key_material(std::string_view text) {
  return holds_private_key_material(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// The trimmed text is all base58 and is 51 characters beginning "5" or "9", or 52 beginning "K", "L" or "c".
bool looks_like_wif(std::string_view text);
// The text splits at white space into 12, 15, 18, 21 or 24 words of 3 to 8 ASCII letters each.
bool looks_like_seed_phrase(std::string_view text);
// The refusal message of the first test that matches (extended private key, WIF, seed phrase), or none.
std::optional<std::string> screen_secret_text(std::string_view text);
// The screen of a field where only public material belongs, or whose text the user means as a key, a name
// of one or a line of a list (a key or descriptor, a fingerprint, a derivation path, a cosigner's fields, a
// receive label, a payment request, a recovery contact's details, a saved address and its list's name):
// screen_secret_text, then, anywhere in the text, a WIF key or extended private key whose base58check
// checksum holds, glued to other characters or not ("key:5Hue…", "abL1aW…cd"), as written or joined up again:
// percent escapes decoded, each line's label ("part 1: ") and every character but ASCII letters and digits
// taken out (a key split over lines, in groups of four with spaces, hyphens, dots, underscores, commas,
// slashes, dashes or middle dots between, a zero-width space inside), with the WIF or the private-key-material
// message; a word shaped like a WIF key ("wpkh(L1aW…)", "Invoice KKKK…"), with the WIF
// message; and a seed phrase however written (holds_seed_phrase). The page's own check flags the same
// texts (tests/cases/secret_screen.json). Linear in the text; a text with more than 256 windows shaped like a
// key, outside real public keys, counts as holding one.
std::optional<std::string> screen_secret_value(std::string_view text);
// The screen of free text the user writes in their own words (a wallet's name, notes and colour, a coin's
// label and basis note, a node's label and login, the family letter and the notes for an heir, the review
// note, a hardware wallet's model): an extended private key's window (holds_private_key_material), a WIF or
// extended private key whose checksum holds, as screen_secret_value finds one, and a seed phrase however
// written (holds_seed_phrase). Twelve ordinary words and a word shaped like a key whose checksum fails
// pass.
std::optional<std::string> screen_note_text(std::string_view text);

// True when the text holds a spending secret wherever it stands, glued to other letters or not: a WIF key
// or an extended private key (any of the ten private versions) whose base58check checksum holds, in any
// window of the text's base58 runs once '/' and '\\' are set aside, as written or with percent escapes
// decoded (again where decoding makes a new escape); or a seed phrase read as a path's words
// (holds_seed_phrase with SeedReading::Path). Time is linear in the text; a text with more than 65,536 windows
// shaped like a key counts as holding one.
bool holds_spending_secret(std::string_view text);

// The screen of a text that is sent out or repeated back rather than only kept (a server's address, the
// saved-address box, whose skipped pieces are shown): screen_secret_value's refusal, which holds every
// refusal of screen_note_text, of the text as written or with its percent escapes decoded ("%35Hue…"); or a
// WIF or extended private key whose checksum holds once '/' and '\\' are set aside ("…/5Hue/CGU8…"), as
// holds_spending_secret finds one. Linear in the text.
std::optional<std::string> screen_exposed_text(std::string_view text);

// What a message shows in place of a value it must not quote.
inline constexpr const char* kNotShownInput = "(not shown: it looks like a private key or seed phrase)";
// A value the user gave, for a message: at most 64 characters on one line (cut_echo) between two `mark`s,
// or kNotShownInput, without marks, when screen_exposed_text refuses the value or it holds a spending secret
// (holds_spending_secret), so that no message repeats what any screen refuses. Every message that repeats
// input goes through this.
std::string quote_input(std::string_view text, std::string_view mark = "");
// A file's path for a message or an answer: whole, so that a long path still says where the file is, or
// kNotShownInput when the path holds a spending secret (a key split over folders is still the key) or a
// part of it between slashes holds a WIF key or what screen_note_text refuses (a key in groups of four), or
// has the shape of a seed phrase without a little word of ordinary English ("the", "and", "from"…) among
// its words.
std::string quote_path(std::string_view path);

}  // namespace pelto::bitcoin

namespace pelto::bitcoin {

// How a text's words are read when it is searched for a seed phrase.
enum class SeedReading {
  // A field's text or a note in the user's own words: a row of list words whose checksum fails is a phrase
  // only when enough of its words differ and few are everyday English, and signs of code part its words.
  Prose,
  // A list of items, such as the saved-address box's lines: any row of twelve list words is a phrase.
  List,
  // A file's path or a value repeated in a message: any row of twelve, whatever joins its words (a path's
  // slashes too).
  Path,
};

// True when the text holds a seed phrase of any Latin-script BIP 39 word list (English, Spanish, French,
// Italian, Portuguese, Czech), in any case, with or without accents; invisible characters are not read.
// - Its checksum decides: 12, 15, 18, 21 or 24 words of one list in order, or their unique four-letter starts,
//   whose checksum holds, whatever stands between them that is not a letter (signs, digits, markup, white
//   space) and whatever label of up to four words stands beside each ("Seed 1: fancy", "Word #1:", "W1:",
//   "1st word:", "Position 1 is fancy", "<li>fancy</li>", a JSON object per word); or such a phrase written
//   as its list numbers, four digits a word run together (0000 to 2047).
// - Where it cannot be checked (a word misspelt or wrong, one missing or added), a row of twelve or more list
//   words, at most one of them a word of five letters or more misspelt by one letter, or of their first four
//   letters, standing apart or run together ("legalwinner…", "LEGAWINN…"), with white space, punctuation,
//   numbering ("1. legal", "legal (1)", "legal1winner2"), "Word 1:" labels, "and" and "bitcoin:" between
//   them. Any other word breaks the row. In Prose and List a sign of code ("/", "<", "=", "$"…) breaks it
//   too, and words joined into a compound ("track_left", "ReflectClose", "legal-winner-…") are a row alone
//   or break it. In Prose twelve words make a phrase when at least eight of them differ and at most four are
//   everyday English ("you", "can", "this"…).
// Linear in the text.
bool holds_seed_phrase(std::string_view text, SeedReading reading = SeedReading::Prose);

// True when the piece is one or more words of a list, in any case, joined by characters other than letters
// ("legal-winner"), once list numbering ("1.", "12)"), quotes, brackets and other punctuation at its ends
// ("legal.", "(zoo)", "#zoo") and a payment link's "bitcoin:" are taken off.
bool is_seed_word_piece(std::string_view piece);

}  // namespace pelto::bitcoin
