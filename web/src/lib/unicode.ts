// Characters as the back end's util/unicode reads them: Unicode white space, the invisible characters a text
// copied from a web page or a chat carries, and the signs that stand between words rather than in them.

// The white space the back end splits and trims at (Unicode White_Space), for a character class.
export const WS = "\\t\\n\\v\\f\\r \\u0085\\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000";
const WS_CHAR = new RegExp(`^[${WS}]$`);

export const isWhiteSpace = (c: number) =>
  c < 128 ? c === 32 || (c >= 9 && c <= 13) : WS_CHAR.test(String.fromCodePoint(c));

/**
 * Code points that show nothing and take no room (the back end's is_invisible): zero-width space, joiner and
 * non-joiner, word joiner, byte order mark, soft hyphen, direction marks and isolates, variation selectors, tags.
 */
export const isInvisible = (c: number) =>
  c === 0xad || c === 0x34f || c === 0x61c || c === 0x115f || c === 0x1160 || c === 0x17b4 || c === 0x17b5 ||
  (c >= 0x180b && c <= 0x180f) || (c >= 0x200b && c <= 0x200f) || (c >= 0x202a && c <= 0x202e) ||
  (c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x206f) || c === 0x3164 || (c >= 0xfe00 && c <= 0xfe0f) ||
  c === 0xfeff || c === 0xffa0 || (c >= 0xe0000 && c <= 0xe0fff);

/**
 * Code points that read as punctuation, signs or numbering between words rather than as letters (the back end's
 * is_word_separator_sign).
 */
export const isSeparatorSign = (c: number) =>
  (c >= 0x80 && c <= 0xbf) || c === 0xd7 || c === 0xf7 || (c >= 0x2000 && c <= 0x2bff) || (c >= 0x3000 && c <= 0x303f) ||
  (c >= 0xfe10 && c <= 0xfe1f) || (c >= 0xfe30 && c <= 0xfe6f) || (c >= 0xff01 && c <= 0xff20) ||
  (c >= 0xff3b && c <= 0xff40) || (c >= 0xff5b && c <= 0xff65) || (c >= 0x1f000 && c <= 0x1faff);
