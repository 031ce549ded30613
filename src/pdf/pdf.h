// A small PDF 1.4 writer for printable letters and packets: Markdown-like text in, the bytes of an A4
// document out. Text is set in the three standard Type 1 fonts (never embedded), wrapped by the fonts' real
// glyph widths, broken into pages (a heading never ends a page: it goes with the first line under it), with a
// footer on every page. Pure: no I/O, and it cannot fail.
//
// Lines understood: "# ", "## ", "### " headings; "- " bullets ("- **Name**: ..." in bold); "- [ ] " check
// boxes; "12. " numbered items; "> " quotations; "**...**" bold lines; ``` code blocks; leading spaces indent
// by 14 points per two spaces. "**" and backquotes are removed from the text, "\*" prints as "*".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelto::pdf {

enum class Font { Helvetica, HelveticaBold, Courier };

// The document for `title` (in the document information and every footer) and `body`.
std::string write_pdf(std::string_view title, std::string_view body);

// UTF-8 text to one WinAnsi byte per character; characters without a WinAnsi byte (controls and tab
// included) become "?". Invalid UTF-8 counts as such a character per bad byte.
std::string to_winansi(std::string_view text);

// Width of WinAnsi bytes in units of the font size (glyph widths / 1000).
float text_width(std::string_view bytes, Font font);

// Greedy word wrap of UTF-8 text within `max_width` points; a word wider than the column is cut. Answers
// WinAnsi byte lines, at least one.
std::vector<std::string> wrap_text(std::string_view text, Font font, float size, float max_width);

// Removes "**" and backquotes, turns "\*" into "*", and drops asterisks at both ends.
std::string strip_inline_markup(std::string_view text);

}  // namespace pelto::pdf
