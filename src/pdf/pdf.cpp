/*
 * Turns markdown-like text into a PDF of one or more pages, using the three standard Type 1 fonts
 * named only by base font. write_pdf splits the body into lines, and Pages draws each line in a
 * style chosen by its prefix: headings, bullets, check boxes, numbered items, quotes, code fences
 * and bold lines. Pages wraps lines with wrap_text and the width tables, and starts a new page
 * when the cursor would pass the bottom margin. Page text is turned into WinAnsi bytes and written
 * as hex strings. write_pdf then adds a footer to each page, numbers the objects, records their
 * byte offsets and writes the cross-reference table and trailer.
 */
#include "pdf/pdf.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "util/unicode.h"

namespace pelto::pdf {
namespace {

// Glyph widths of the standard Helvetica and Helvetica-Bold metrics for the glyphs WinAnsiEncoding puts at
// each byte; 0 where the encoding has no glyph (those bytes are never written).
constexpr uint16_t kHelvetica[256] = {
       0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
       0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
     278,  278,  355,  556,  556,  889,  667,  191,  333,  333,  389,  584,  278,  333,  278,  278,
     556,  556,  556,  556,  556,  556,  556,  556,  556,  556,  278,  278,  584,  584,  584,  556,
    1015,  667,  667,  722,  722,  667,  611,  778,  722,  278,  500,  667,  556,  833,  722,  778,
     667,  778,  722,  667,  611,  722,  667,  944,  667,  667,  611,  278,  278,  278,  469,  556,
     333,  556,  556,  500,  556,  556,  278,  556,  556,  222,  222,  500,  222,  833,  556,  556,
     556,  556,  333,  500,  278,  556,  500,  722,  500,  500,  500,  334,  260,  334,  584,    0,
     556,    0,  222,  556,  333, 1000,  556,  556,  333, 1000,  667,  333, 1000,    0,  611,    0,
       0,  222,  222,  333,  333,  350,  556, 1000,  333, 1000,  500,  333,  944,    0,  500,  667,
     278,  333,  556,  556,  556,  556,  260,  556,  333,  737,  370,  556,  584,  333,  737,  333,
     400,  584,  333,  333,  333,  556,  537,  278,  333,  333,  365,  556,  834,  834,  834,  611,
     667,  667,  667,  667,  667,  667, 1000,  722,  667,  667,  667,  667,  278,  278,  278,  278,
     722,  722,  778,  778,  778,  778,  778,  584,  778,  722,  722,  722,  722,  667,  667,  611,
     556,  556,  556,  556,  556,  556,  889,  500,  556,  556,  556,  556,  278,  278,  278,  278,
     556,  556,  556,  556,  556,  556,  556,  584,  611,  556,  556,  556,  556,  500,  556,  500,
};
constexpr uint16_t kHelveticaBold[256] = {
       0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
       0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
     278,  333,  474,  556,  556,  889,  722,  238,  333,  333,  389,  584,  278,  333,  278,  278,
     556,  556,  556,  556,  556,  556,  556,  556,  556,  556,  333,  333,  584,  584,  584,  611,
     975,  722,  722,  722,  722,  667,  611,  778,  722,  278,  556,  722,  611,  833,  722,  778,
     667,  778,  722,  667,  611,  722,  667,  944,  667,  667,  611,  333,  278,  333,  584,  556,
     333,  556,  611,  556,  611,  556,  333,  611,  611,  278,  278,  556,  278,  889,  611,  611,
     611,  611,  389,  556,  333,  611,  556,  778,  556,  556,  500,  389,  280,  389,  584,    0,
     556,    0,  278,  556,  500, 1000,  556,  556,  333, 1000,  667,  333, 1000,    0,  611,    0,
       0,  278,  278,  500,  500,  350,  556, 1000,  333, 1000,  556,  333,  944,    0,  500,  667,
     278,  333,  556,  556,  556,  556,  280,  556,  333,  737,  370,  556,  584,  333,  737,  333,
     400,  584,  333,  333,  333,  611,  556,  278,  333,  333,  365,  556,  834,  834,  834,  611,
     722,  722,  722,  722,  722,  722, 1000,  722,  667,  667,  667,  667,  278,  278,  278,  278,
     722,  722,  778,  778,  778,  778,  778,  584,  778,  722,  722,  722,  722,  667,  667,  611,
     556,  556,  556,  556,  556,  556,  889,  556,  556,  556,  556,  556,  278,  278,  278,  278,
     611,  611,  611,  611,  611,  611,  611,  584,  611,  611,  611,  611,  611,  556,  611,  556,
};

constexpr float kPageWidth = 595, kPageHeight = 842;
// The column is 539 − 56 = 483 points wide. Every wrapped line is measured against this width,
// less its indent and any bullet gap.
constexpr float kLeft = 56, kRight = 539, kTextWidth = kRight - kLeft;
// The cursor y starts at kTop and falls as lines are drawn, since PDF y grows upward. An element
// that would take y below kBottom starts a new page.
constexpr float kTop = 786, kBottom = 72;
// Line height is this factor times the font size: 10-point body text advances 13.8 points, and an
// 18-point title 24.84.
constexpr float kLeadingFactor = 1.38f;
// Deep indentation still leaves most of the column for text.
constexpr float kMaxIndent = 140;
// Printed on every page's footer, under the title.
constexpr std::string_view kNotice = "Watch-only. Contains no seed words or private keys.";

// Gives the resource name each page declares for a font: F1 for Helvetica, F2 for Helvetica-Bold,
// and F3 (Courier) for anything else.
const char* resource(Font font) {
  switch (font) {
    case Font::Helvetica: return "F1";
    case Font::HelveticaBold: return "F2";
    default: return "F3";
  }
}

// One decimal, rounding the single-precision value; never the locale's decimal mark.
std::string one_decimal(float value) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 1);
  // If to_chars fails, 0.0 is written so the operator still has a number.
  return ec == std::errc() ? std::string(buf, end) : std::string("0.0");
}

// The shortest form of a font size: 10, 7.5, 18.
std::string shortest(float value) {
  char buf[64];
  // With no format given, to_chars gives the shortest text that reads back to the same float, so
  // 595 prints as 595 in the MediaBox.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

// Writes each byte as two upper-case hex digits, high nibble first: 'A' becomes "41". As hex
// strings, any WinAnsi byte, parentheses and backslashes included, can go into a Tj without
// escaping.
std::string hex_upper(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

// The title as UTF-16 code units, big-endian, four upper-case hex digits each.
std::string utf16_hex(std::string_view text) {
  std::string units;
  auto put = [&](uint16_t u) {
    units.push_back(static_cast<char>(u >> 8));
    units.push_back(static_cast<char>(u & 0xFF));
  };
  for (size_t pos = 0; pos < text.size();) {
    auto d = decode_utf8_at(text, pos);
    pos += d.len;
    // A code point above U+FFFF becomes a surrogate pair. For U+1F600, v = 0xF600, the high unit
    // is 0xD800 + 0x3D = 0xD83D and the low unit is 0xDC00 + 0x200 = 0xDE00.
    if (d.cp >= 0x10000) {
      char32_t v = d.cp - 0x10000;
      put(static_cast<uint16_t>(0xD800 + (v >> 10)));
      put(static_cast<uint16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      put(static_cast<uint16_t>(d.cp));
    }
  }
  return hex_upper(units);
}

// content holds the operators of the page being drawn and finished holds the closed pages. y is
// the baseline of the last line drawn, and in_code tells whether a ``` fence is open. lines_drawn
// counts text lines, so heading_would_stand_alone can tell whether a line drew any.
struct Pages {
  std::vector<std::string> finished;
  std::string content;
  float y = kTop;
  bool in_code = false;
  size_t lines_drawn = 0;

  // Closes the page even when it is empty; write_pdf drops empty pages at the end.
  void new_page() {
    finished.push_back(std::move(content));
    content.clear();
    y = kTop;
  }

  // needed is the height of the next element. If it would end below 72, the element moves whole to
  // the top of a new page.
  void ensure_space(float needed) {
    if (y - needed < kBottom) new_page();
  }

  // Lowers y by the leading before drawing, so y ends on this line's baseline. The line is already
  // WinAnsi bytes from wrap_text, so it goes straight to hex.
  void draw_text_line(float x, std::string_view line, Font font, float size, float leading) {
    ensure_space(leading);
    y -= leading;
    ++lines_drawn;
    content += "BT /" + std::string(resource(font)) + " " + shortest(size) + " Tf " + one_decimal(x) + " " +
               one_decimal(y) + " Td <" + hex_upper(line) + "> Tj ET\n";
  }

  void draw_paragraph(std::string_view text, Font font, float size, float indent, std::string_view bullet = {}) {
    // With a bullet, the text sits 14 points right of the bullet on every line, so wrapped lines
    // align under the first.
    const float gap = bullet.empty() ? 0 : 14;
    const float leading = kLeadingFactor * size;
    auto lines = wrap_text(text, font, size, kTextWidth - indent - gap);
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i == 0 && !bullet.empty()) {
        // ensure_space runs before the bullet, so a page break moves bullet and text together. The
        // bullet is placed at y − leading, the same baseline draw_text_line then uses.
        ensure_space(leading);
        content += "BT /F1 " + shortest(size) + " Tf " + one_decimal(kLeft + indent) + " " +
                   one_decimal(y - leading) + " Td <" + hex_upper(to_winansi(bullet)) + "> Tj ET\n";
      }
      draw_text_line(kLeft + indent + gap, lines[i], font, size, leading);
    }
  }

  void draw_line(std::string_view line);

  bool starts_heading(std::string_view line) const {
    // Inside a fence, or on a fence line, a # is code and not a heading; leading spaces before the
    // # are allowed.
    if (in_code || line.starts_with("```")) return false;
    std::string_view text = trim_white_space(line);
    return text.starts_with("# ") || text.starts_with("## ") || text.starts_with("### ");
  }

  // Whether the heading lines[at] would end a page with the text under it on the next: drawn on a trial
  // page from the current height, up to the first line that is not a heading. The trial stops at the first
  // page break, and every line lowers the cursor by at least 4 points, so it looks a page ahead at most.
  bool heading_would_stand_alone(const std::vector<std::string_view>& lines, size_t at) const {
    if (content.empty()) return false;  // at the top of a page already
    // The trial Pages starts with empty content, so drawing on it leaves the real page untouched.
    // Its in_code starts false, which matches, because starts_heading has already ruled out an
    // open fence.
    Pages trial;
    trial.y = y;
    trial.draw_line(lines[at]);
    const size_t heading_pages = trial.finished.size();
    for (size_t i = at + 1; i < lines.size(); ++i) {
      const bool heading = trial.starts_heading(lines[i]);
      const size_t drawn = trial.lines_drawn;
      trial.draw_line(lines[i]);
      // A page break before the first body line would part the heading from its text. Blank and
      // fence lines draw nothing and are passed over. A line that drew text ends the check with
      // the heading kept in place.
      if (trial.finished.size() > heading_pages) return true;
      if (!heading && trial.lines_drawn > drawn) return false;
    }
    return false;
  }
};

void Pages::draw_line(std::string_view line) {
  // A fence line draws nothing: it only toggles code mode and leaves a 4-point gap.
  if (line.starts_with("```")) {
    y -= 4;
    in_code = !in_code;
    return;
  }
  if (in_code) {
    // Code is set in 7.5-point Courier, 9.5 points apart, at x 64 and wrapped at 475 points, so it
    // ends at 64 + 475 = 539, the right margin.
    for (const auto& piece : wrap_text(line, Font::Courier, 7.5f, 475)) draw_text_line(64, piece, Font::Courier, 7.5f, 9.5f);
    return;
  }
  std::string_view text = trim_white_space(line);  // the end is already trimmed
  const size_t leading_bytes = line.size() - text.size();
  // Every two leading bytes make one 14-point indent step, capped at 140: four spaces give 28, and
  // twenty or more give 140.
  const float indent = std::min(static_cast<float>(leading_bytes / 2) * 14.0f, kMaxIndent);
  // rest drops a marker of the given length, then the ** and backtick markup.
  auto rest = [&](size_t marker) { return strip_inline_markup(text.substr(marker)); };

  // A blank line only leaves a 5-point gap.
  if (text.empty()) {
    y -= 5;
  } else if (text.starts_with("# ")) {
    // A top heading asks for 40 points, so the title and its rule start on the same page. After
    // the 18-point title, a grey 0.5-point rule runs across the full column, and the stroke is
    // reset to black.
    ensure_space(40);
    y -= 6;
    draw_paragraph(rest(2), Font::HelveticaBold, 18, 0);
    ensure_space(8);
    y -= 4;
    content += "0.75 G 0.5 w " + one_decimal(kLeft) + " " + one_decimal(y) + " m " + one_decimal(kRight) + " " +
               one_decimal(y) + " l S 0 G\n";
    y -= 4;
  } else if (text.starts_with("## ")) {
    // Second- and third-level headings reserve 36 and 30 points; they differ only in gap and size.
    ensure_space(36);
    y -= 8;
    draw_paragraph(rest(3), Font::HelveticaBold, 13, 0);
  } else if (text.starts_with("### ")) {
    ensure_space(30);
    y -= 4;
    draw_paragraph(rest(4), Font::HelveticaBold, 11, 0);
  } else if (text.starts_with("- [ ] ")) {
    // Checked before the plain "- " case, so a task item gets an empty box instead of a dot.
    draw_paragraph(rest(6), Font::Helvetica, 10, indent, "[  ]");
  } else if (text.starts_with("- ")) {
    std::string_view after = text.substr(2);
    // A bullet whose text starts with a bold label, as "- **Fee**: 5", is set wholly in bold.
    bool bold = after.starts_with("**") && after.find("**:") != std::string_view::npos;
    draw_paragraph(rest(2), bold ? Font::HelveticaBold : Font::Helvetica, 10, indent, "\xE2\x80\xA2");
  } else if (size_t dot = text.find(". ");
             dot != std::string_view::npos && dot > 0 &&
             std::all_of(text.begin(), text.begin() + dot, [](char c) { return c >= '0' && c <= '9'; })) {
    // A run of digits before ". " makes a numbered item. The number and its dot take the bullet's
    // place: "12. Send" draws "12." and then "Send".
    draw_paragraph(rest(dot + 2), Font::Helvetica, 10, indent, std::string(text.substr(0, dot)) + ".");
  } else if (text.starts_with("> ")) {
    // A quote is bold and indented 10 points, whatever its own indent.
    draw_paragraph(rest(2), Font::HelveticaBold, 10, 10);
  } else if (text.starts_with("**") && text.ends_with("**")) {
    // A line wholly in bold stands as a small heading, 3 points lower.
    y -= 3;
    draw_paragraph(strip_inline_markup(text), Font::HelveticaBold, 10, indent);
  } else {
    draw_paragraph(strip_inline_markup(text), Font::Helvetica, 10, indent);
  }
}

std::string page_stream(const std::string& content, std::string_view title, size_t page, size_t pages) {
  std::string label = "Page " + std::to_string(page) + " of " + std::to_string(pages);
  // text_width is in units of the font size, so multiplying by 8 gives the label's width at 8
  // points and ends it exactly at kRight.
  float x = kRight - 8 * text_width(label, Font::Helvetica);
  // The footer goes after the page's own operators: title and notice in 8-point grey at y 40 and
  // 30, and the ASCII page label as a literal string. The fill colour is reset to black at the
  // end.
  return content + "0.4 g\nBT /F1 8 Tf " + one_decimal(kLeft) + " 40 Td <" + hex_upper(to_winansi(title)) +
         "> Tj ET\nBT /F1 8 Tf " + one_decimal(kLeft) + " 30 Td <" + hex_upper(to_winansi(kNotice)) +
         "> Tj ET\nBT /F1 8 Tf " + one_decimal(x) + " 40 Td (" + label + ") Tj ET\n0 g\n";
}

}  // namespace

std::string to_winansi(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    auto d = decode_utf8_at(text, pos);
    pos += d.len;
    char32_t c = d.cp;
    // Printable ASCII and U+00A0 to U+00FF keep their value as the byte. Each listed code point
    // maps to one WinAnsi byte and 0x2192 maps to '>'. Every other code point, tabs and control
    // characters included, becomes '?'.
    if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    switch (c) {
      case 0x2013: out.push_back('\x96'); break;
      case 0x2014: out.push_back('\x97'); break;
      case 0x2018: out.push_back('\x91'); break;
      case 0x2019: out.push_back('\x92'); break;
      case 0x201C: out.push_back('\x93'); break;
      case 0x201D: out.push_back('\x94'); break;
      case 0x2022: out.push_back('\x95'); break;
      case 0x2026: out.push_back('\x85'); break;
      case 0x20AC: out.push_back('\x80'); break;
      case 0x2192: out.push_back('>'); break;
      default: out.push_back('?');
    }
  }
  return out;
}

// Sums the table widths in thousandths and divides by 1000, giving units of the font size. In
// Helvetica, "AB" is (667 + 667) / 1000 = 1.334, or 13.34 points at size 10. Courier is 600 per
// byte, and a byte with no table width counts 556.
float text_width(std::string_view bytes, Font font) {
  uint32_t units = 0;
  for (unsigned char b : bytes) {
    if (font == Font::Courier) {
      units += 600;
      continue;
    }
    uint16_t w = font == Font::Helvetica ? kHelvetica[b] : kHelveticaBold[b];
    units += w ? w : 556;
  }
  return static_cast<float>(units) / 1000.0f;
}

// Greedy wrap on WinAnsi bytes. Words are split on single spaces, so runs of spaces collapse and
// leading spaces vanish. A word joins the current line when line, space and word fit in max_width
// points; otherwise it starts the next line.
std::vector<std::string> wrap_text(std::string_view text, Font font, float size, float max_width) {
  const std::string bytes = to_winansi(text);
  const float space = text_width(" ", font);
  std::vector<std::string> lines;
  std::string line;
  float line_width = 0;  // in units of the font size
  auto place = [&](std::string_view word) {
    while (!word.empty()) {
      float word_width = text_width(word, font);
      if (line.empty()) {
        if (word_width * size <= max_width) {
          line.assign(word);
          line_width = word_width;
          return;
        }
        // Too wide for any line: cut the longest prefix that fits (at least one byte).
        size_t cut = 1;
        float cut_width = text_width(word.substr(0, 1), font);
        while (cut < word.size()) {
          float next = cut_width + text_width(word.substr(cut, 1), font);
          if (next * size > max_width) break;
          cut_width = next;
          ++cut;
        }
        // The cut piece becomes a line of its own and the loop places the rest. With max 20 points
        // at size 10, Helvetica "WWWW" (9.44 each) splits into "WW" and "WW".
        lines.emplace_back(word.substr(0, cut));
        word.remove_prefix(cut);
        continue;
      }
      if ((line_width + space + word_width) * size <= max_width) {
        line += ' ';
        line += word;
        line_width += space + word_width;
        return;
      }
      // The word does not fit after the current line: the line is closed and the loop places the
      // word on an empty one.
      lines.push_back(std::move(line));
      line.clear();
      line_width = 0;
    }
  };
  size_t start = 0;
  // Using <= with end set to the size lets the last word be placed; start then becomes size + 1
  // and the loop ends.
  while (start <= bytes.size()) {
    size_t end = bytes.find(' ', start);
    if (end == std::string::npos) end = bytes.size();
    if (end > start) place(std::string_view(bytes).substr(start, end - start));
    start = end + 1;
  }
  // Empty text still yields one empty line, so a paragraph always draws something.
  if (!line.empty() || lines.empty()) lines.push_back(std::move(line));
  return lines;
}

// Removes every ** pair, then all backticks, then turns \* into a literal *, then trims stray *
// from both ends: "**Fee**: \*5" becomes "Fee: *5".
std::string strip_inline_markup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '*' && i + 1 < text.size() && text[i + 1] == '*') {
      ++i;
      continue;
    }
    out.push_back(text[i]);
  }
  std::erase(out, '`');
  std::string unescaped;
  unescaped.reserve(out.size());
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\\' && i + 1 < out.size() && out[i + 1] == '*') {
      unescaped.push_back('*');
      ++i;
      continue;
    }
    unescaped.push_back(out[i]);
  }
  size_t begin = unescaped.find_first_not_of('*');
  if (begin == std::string::npos) return {};
  size_t end = unescaped.find_last_not_of('*');
  return unescaped.substr(begin, end - begin + 1);
}

std::string write_pdf(std::string_view title, std::string_view body) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < body.size()) {
    size_t end = body.find('\n', start);
    std::string_view line = body.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    start = end == std::string_view::npos ? body.size() : end + 1;
    // Trailing white space (a carriage return included) goes; the start of the line is kept for indents.
    std::string_view trimmed = trim_white_space(line);
    // The kept length runs to the end of the trimmed text, so "  - item \r" keeps "  - item", and
    // an all-white line becomes empty.
    lines.push_back(line.substr(0, trimmed.empty() ? 0 : static_cast<size_t>(trimmed.data() - line.data()) + trimmed.size()));
  }
  Pages pages;
  for (size_t i = 0; i < lines.size(); ++i) {
    // A heading never ends a page: it goes to the next one with the first line of its text.
    if (pages.starts_heading(lines[i]) && pages.heading_would_stand_alone(lines, i)) pages.new_page();
    pages.draw_line(lines[i]);
  }
  // The last page is closed here. Pages with no operators, which blank lines alone can produce,
  // are dropped, but at least one page is always kept.
  pages.finished.push_back(std::move(pages.content));
  std::erase_if(pages.finished, [](const std::string& page) { return page.empty(); });
  if (pages.finished.empty()) pages.finished.emplace_back();
  const size_t n = pages.finished.size();

  std::vector<std::string> objects;
  std::string kids;
  // Object numbers are fixed: 1 is the catalog, 2 the page tree, 3 to 5 the fonts and 6 the info.
  // Page p is object 5 + 2p with its content stream at 6 + 2p, so page 1 is 7 with stream 8 and
  // page 2 is 9 with stream 10.
  for (size_t p = 1; p <= n; ++p) kids += (p > 1 ? " " : "") + std::to_string(5 + 2 * p) + " 0 R";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Count " + std::to_string(n) + " /Kids [" + kids + "] >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>");
  // The title is UTF-16BE with a leading FEFF, so it can hold characters that WinAnsi page text
  // cannot.
  objects.push_back("<< /Title <FEFF" + utf16_hex(title) + "> /Producer (Pelto) >>");
  for (size_t p = 1; p <= n; ++p) {
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + shortest(kPageWidth) + " " +
                      shortest(kPageHeight) +
                      "] /Resources << /Font << /F1 3 0 R /F2 4 0 R /F3 5 0 R >> >> /Contents " +
                      std::to_string(6 + 2 * p) + " 0 R >>");
    std::string stream = page_stream(pages.finished[p - 1], title, p, n);
    // Length is the byte count of the content exactly as page_stream built it.
    objects.push_back("<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "endstream");
  }

  std::string file = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // Each object's byte offset is taken before the object is appended; the cross-reference table
    // lists these in object order.
    offsets.push_back(file.size());
    file += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = file.size();
  // Entry 0 is the free-list head. Each entry is 20 bytes, with offsets zero-padded to 10 digits.
  file += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    std::string digits = std::to_string(offset);
    file += std::string(10 - std::min<size_t>(10, digits.size()), '0') + digits + " 00000 n \n";
  }
  // startxref gives the offset of the xref keyword. Size is the object count plus entry 0, and
  // Info is object 6 as numbered above.
  file += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R /Info 6 0 R >>\nstartxref\n" +
          std::to_string(xref) + "\n%%EOF\n";
  return file;
}

}  // namespace pelto::pdf
