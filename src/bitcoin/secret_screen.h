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
// checksum holds, glued to other characters or not ("key:5Hue…", "abL1aW…cd"), as written or once white
// space and invisible characters are taken out (split over lines, in groups of four), with the WIF or the
// private-key-material message; a word shaped like a WIF key ("wpkh(L1aW…)", "Invoice KKKK…"), with the WIF
// message; and a seed phrase however written (holds_seed_word_list). The page's own check flags the same
// texts (tests/cases/secret_screen.json). Linear in the text; a text with more than 256 windows shaped like a
// key, outside real public keys, counts as holding one.
std::optional<std::string> screen_secret_value(std::string_view text);
// The screen of free text the user writes in their own words (a wallet's name, notes and colour, a coin's
// label and basis note, a node's label and login, the family letter and the notes for an heir, the review
// note, a hardware wallet's model): an extended private key's window (holds_private_key_material), a WIF or
// extended private key whose checksum holds, as screen_secret_value finds one, and a seed phrase however
// written (holds_seed_word_list). Twelve ordinary words and a word shaped like a key whose checksum fails
// pass.
std::optional<std::string> screen_note_text(std::string_view text);

// True when the text holds a spending secret wherever it stands, glued to other letters or not: a WIF key
// or an extended private key (any of the ten private versions) whose base58check checksum holds, in any
// window of the text's base58 runs once '/' and '\\' are set aside, as written or with percent escapes
// decoded (again where decoding makes a new escape); or a row of seed words (holds_seed_word_row). Time is
// linear in the text; a text with more than 65,536 windows shaped like a key counts as holding one.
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

// True when the piece is one or more words of the English BIP 39 list, in any case, joined by characters
// other than letters ("legal-winner"), once list numbering ("1.", "12)"), quotes, brackets and other
// punctuation at its ends ("legal.", "(zoo)", "#zoo") and a payment link's "bitcoin:" are taken off.
bool is_seed_word_piece(std::string_view piece);
// Seed phrases pasted with commas, semicolons, line breaks or numbering between the words: twelve or more
// seed words in pieces that follow one another, pieces of numbering or punctuation alone ("1.", "-") left
// aside, or a piece that holds a row of seed words itself (holds_seed_word_row). Words far apart, such as
// the "change" column of an address export, are no phrase.
inline constexpr size_t kSeedWordPieces = 12;
bool pieces_look_like_seed_phrase(std::span<const std::string_view> pieces);

// True when the text holds twelve or more BIP 39 words in a row, in any case: words that follow one another
// with nothing between them ("pizzaescape", "PizzaEscape") or with only characters other than ASCII letters
// ("pizza-escape", "pizza/escape"), starting and ending anywhere. A phrase of 15, 18, 21 or 24 words holds
// such a row; its own checksum is not asked for, so that a phrase with a wrong word is still found. Linear
// in the text.
inline constexpr size_t kSeedWordRow = 12;
bool holds_seed_word_row(std::string_view text);

// True when the text holds a seed phrase however it is written: a row of twelve or more words of the English
// BIP 39 list, in any case, at most one of them a list word of five letters or more misspelt by one letter;
// or a row of twelve or more of their first four letters (which fix a word, and which metal backups record),
// the list's words of three and four letters among them; whatever stands between them: white space, line
// breaks, punctuation and signs, numbering before or after each word ("1. legal", "legal (1)",
// "legal1winner2"), labels made of list words ("Word 1:"), "and", "bitcoin:"; or run together
// ("legalwinner…", "LEGAWINNTHAN…", "LegalWinner"). Words joined into a compound without a space
// ("track_left", "ReflectClose", "legal-winner-…") are a phrase alone or break the row. Any other word breaks
// the row, as does a word of another script or a sign of code or markup ("/", "<", "=", "$"…); invisible
// characters (is_invisible) are not read.
// Twelve words in a row make a phrase when at least eight of them differ and at most four are everyday English
// ("you", "can", "this"…), or when they are one of the list's test phrases ("abandon … about"). Linear in the
// text.
bool holds_seed_word_list(std::string_view text);

}  // namespace pelto::bitcoin
