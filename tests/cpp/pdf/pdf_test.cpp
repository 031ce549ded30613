/*
 * Tests the PDF writer: mapping text to single-byte character codes, glyph widths, inline markup
 * stripping, width-based wrapping, the layout of each kind of line, file structure and page
 * breaks, and output checked by outside readers. Most checks search the raw bytes from write_pdf
 * for drawing-operator fragments. Shown text appears in those operators as hex between angle
 * brackets, so the expected fragments are built with hex(). page_of counts stream openings before
 * a fragment to tell which page holds it. The last test writes a file to a per-process temp folder
 * and hands it to the support/pdf_tools.h helpers.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "pdf/pdf.h"
#include "support/pdf_tools.h"

namespace pelto::pdf {
namespace {

// Writes each byte as two uppercase hex digits, the form text operands take inside <...>; for
// example "a b" gives "612062". buf has room for two digits plus the terminator snprintf adds.
std::string hex(std::string_view bytes) {
  std::string out;
  char buf[3];
  for (unsigned char b : bytes) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    out += buf;
  }
  return out;
}

// Each search resumes one byte past the previous match start, so overlapping matches count: "aa"
// occurs twice in "aaa".
int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

TEST(PdfWriter, CharactersWidthsAndMarkup) {
  // Each input character, whether one byte or a multi-byte UTF-8 sequence, becomes exactly one
  // output byte. Characters with no mapping, the tab included, become '?'.
  EXPECT_EQ(to_winansi("a\xE2\x86\x92" "b\xE2\x80\x94\xD0\x96\t\xE2\x82\xAC\xC3\xA9\xFF"), "a>b\x97??\x80\xE9?");
  struct Width {
    const char* text;
    Font font;
    float expected;
  };
  // Real glyph widths, for the bytes the character mapping produces too.
  for (const auto& w : std::vector<Width>{{" @|'`W", Font::Helvetica, 0.278f + 1.015f + 0.26f + 0.191f + 0.333f + 0.944f},
                                          {" @|'`W", Font::HelveticaBold, 0.278f + 0.975f + 0.28f + 0.238f + 0.333f + 0.944f},
                                          {"\x91\x93\x95\x97", Font::Helvetica, 0.222f + 0.333f + 0.35f + 1.0f},
                                          {"\x91\x93\x95\x97", Font::HelveticaBold, 0.278f + 0.5f + 0.35f + 1.0f},
                                          {"ab\x97", Font::Courier, 1.8f}})
    EXPECT_NEAR(text_width(w.text, w.font), w.expected, 1e-4) << w.text;
  // Double asterisks and backticks are removed, while backslash-escaped asterisks come out as
  // literal characters.
  EXPECT_EQ(strip_inline_markup("**Note for heir:** keep `this` \\*safe\\*"), "Note for heir: keep this *safe");
  // A run made only of markup leaves empty text.
  EXPECT_EQ(strip_inline_markup("***"), "");
}

TEST(PdfWriter, WrapsByWidthAndCutsWordsWiderThanTheColumn) {
  // At 10 pt, one Helvetica W is 9.44 pt wide, so 60 of them take 566.4 pt. That is wider than the
  // 483 pt column, which forces the single word to be cut across lines.
  auto lines = wrap_text(std::string(60, 'W'), Font::Helvetica, 10, 483);
  ASSERT_GT(lines.size(), 1u);
  // Every produced line must fit the column once its width is scaled by the 10 pt size.
  for (const auto& line : lines) EXPECT_LE(text_width(line, Font::Helvetica) * 10, 483.0f);
  // Runs of spaces collapse to one, and leading and trailing spaces are dropped.
  EXPECT_EQ(wrap_text("   a    b  ", Font::Courier, 7.5f, 475), std::vector<std::string>{"a b"});
  // Empty input still yields one empty line, not an empty vector.
  EXPECT_EQ(wrap_text("", Font::Helvetica, 10, 483), std::vector<std::string>{""});
}

TEST(PdfWriter, LaysOutEachKindOfLine) {
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> expect;  // fragments of the first page's stream
  };
  // The numbers below fix the layout geometry. Body text sits at x 56 with its first baseline at
  // 772.2, and the rule runs to 539, so the column is 539 - 56 = 483. Code starts at x 64 and gets
  // 475. Bullet text starts at x 70 and quotations at x 66. F1, F2 and F3 are the regular, bold
  // and code font resources.
  const std::vector<Case> cases = {
      {"code keeps one space between words at x 64", "```\n  a   b\n```", {"BT /F3 7.5 Tf 64.0 ", "<612062>"}},
      {"code fence after leading spaces is text", "  ```\nx", {"BT /F1 10 Tf 56.0"}},
      {"a bold name before a colon sets the bullet line bold", "- **Cold card**: 2 BTC",
       {"BT /F1 10 Tf 56.0 772.2 Td <95> Tj ET", "BT /F2 10 Tf 70.0 772.2 Td <" + hex("Cold card: 2 BTC") + ">"}},
      {"a bold note inside a bullet stays regular", "- Seed at home. **Note for heir:** ask",
       {"BT /F1 10 Tf 70.0", "<" + hex("Seed at home. Note for heir: ask") + ">"}},
      {"numbered items keep their number", "12. Call", {"<" + hex("12.") + ">", "<" + hex("Call") + ">"}},
      {"a decimal is a plain paragraph", "1.5. Call", {"BT /F1 10 Tf 56.0 772.2 Td <" + hex("1.5. Call") + ">"}},
      {"a heading draws its rule", "# Title", {"BT /F2 18 Tf 56.0 755.2 Td", "0.75 G 0.5 w 56.0 751.2 m 539.0 751.2 l S 0 G"}},
      {"check boxes", "- [ ] Find it", {"<" + hex("[  ]") + ">"}},
      {"quotations are bold and indented", "> Calm", {"BT /F2 10 Tf 66.0"}},
  };
  // Fragments are searched across the whole file, so a match shows the operator is emitted, not
  // which page it lands on.
  for (const auto& c : cases) {
    std::string doc = write_pdf("T", c.body);
    for (const auto& fragment : c.expect) EXPECT_NE(doc.find(fragment), std::string::npos) << c.name << ": " << fragment;
  }
}

TEST(PdfWriter, DocumentStructurePagesAndFooter) {
  // Even an empty body must produce exactly one page.
  std::string empty = write_pdf("A letter about my bitcoin", "");
  EXPECT_EQ(count(empty, "/Type /Page "), 1);
  // The file must begin with the version line followed by a comment line of high bytes.
  EXPECT_EQ(empty.rfind("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", 0), 0u);
  // The title is written as UTF-16BE hex after the FEFF byte-order mark, so "A" shows up as 0041.
  EXPECT_NE(empty.find("/Title <FEFF0041"), std::string::npos);
  EXPECT_NE(empty.find("(Page 1 of 1)"), std::string::npos);
  // A trailing newline must not add an empty line or change the output in any other way.
  EXPECT_EQ(write_pdf("t", "a\n"), write_pdf("t", "a"));

  std::string body;
  // Two hundred bullet lines are enough to need at least three pages, which exercises the "Page N
  // of N" footer on a later page.
  for (int i = 0; i < 200; ++i) body += "- wallet " + std::to_string(i) + "\n";
  std::string doc = write_pdf("Pelto recovery packet (watch-only)", body);
  const int pages = count(doc, "/Type /Page ");
  ASSERT_GE(pages, 3);
  EXPECT_NE(doc.find("(Page " + std::to_string(pages) + " of " + std::to_string(pages) + ")"), std::string::npos);
  // The cross-reference table points at each object.
  std::smatch m;
  // The anchored regex takes the byte offset written after startxref at the very end of the file.
  ASSERT_TRUE(std::regex_search(doc, m, std::regex("startxref\n(\\d+)\n%%EOF\n$")));
  EXPECT_EQ(doc.substr(std::stoul(m[1]), 5), "xref\n");
  // Each xref entry is 20 bytes, so the entry after the free entry is object 1's offset. That
  // offset is 15: 9 bytes for "%PDF-1.4\n" plus 6 for the marker line.
  EXPECT_EQ(doc.substr(doc.find("0000000000 65535 f \n") + 20, 10), "0000000015");
}

// The page (counted from 1) whose stream holds `fragment`, or 0.
int page_of(const std::string& doc, const std::string& fragment) {
  // Counts the stream openings before the fragment, so a fragment in the first stream gives 1 and
  // one in the second gives 2.
  size_t at = doc.find(fragment);
  return at == std::string::npos ? 0 : count(doc.substr(0, at), "\nstream\n");
}

TEST(PdfWriter, AHeadingGoesToTheNextPageWithItsFirstLine) {
  // Every level, straight before its text, after a blank line and under a higher heading; the lines before
  // it step the heading through each position at the foot of the first page.
  auto lines = [](int n) {
    std::string body;
    // Each line carries its own number, so no two body lines encode to the same hex.
    for (int i = 0; i < n; ++i) body += "line " + std::to_string(i) + "\n";
    return body;
  };
  const std::string heading = "<" + hex("Keys") + ">", first = "<" + hex("First line under it") + ">";
  for (const std::string h : {"# Keys\n", "## Keys\n", "### Keys\n", "## Keys\n\n", "# Plan\n## Keys\n"}) {
    std::set<int> pages_seen;
    for (int before = 40; before <= 56; ++before) {
      const std::string doc = write_pdf("T", lines(before) + h + "First line under it\nmore");
      const std::string where = h + " after " + std::to_string(before) + " lines";
      EXPECT_EQ(page_of(doc, heading), page_of(doc, first)) << where;
      // When a higher heading sits straight above, both headings must move together with the first
      // line of text.
      if (h.starts_with("# Plan")) {
        EXPECT_EQ(page_of(doc, "<" + hex("Plan") + ">"), page_of(doc, first)) << where;
      }
      pages_seen.insert(page_of(doc, first));
    }
    EXPECT_EQ(pages_seen, (std::set<int>{1, 2})) << h << ": the lines before it reach the foot of the page";
  }
  // A heading that ends the document has no text to go with and stays where it fits.
  EXPECT_EQ(page_of(write_pdf("T", lines(49) + "## Keys"), heading), 1);
}

// Independent readers: qpdf checks the file, poppler's word boxes show nothing runs past the right margin.
TEST(PdfWriter, HostileTextStaysOnThePageInIndependentReaders) {
  std::string body = "# " + std::string(300, 'M') + "\n" + std::string(80, ' ') + "deep indent " +
                     std::string(120, 'W') + "\n- **" + std::string(90, '@') + "**: bold\n" +
                     "Ж中文 \xF0\x9F\x99\x82 caf\xC3\xA9 \xE2\x80\x94 done\n```\n" + std::string(200, '#') + "\n```\n";
  for (int i = 0; i < 200; ++i) body += std::string(i % 7 * 2, ' ') + std::to_string(i) + ". item " + std::string(i % 50, 'm') + "\n";
  // The process id in the folder name keeps test runs in parallel processes out of each other's
  // files.
  auto dir = std::filesystem::temp_directory_path() / ("pelto-pdf-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto file = dir / "hostile.pdf";
  std::ofstream(file, std::ios::binary) << write_pdf("Letter \xF0\x9F\x99\x82", body);

  std::string check;
  EXPECT_TRUE(pelto::testing::qpdf_finds_no_errors(file, &check)) << check;
  int words = 0;
  for (const auto& box : pelto::testing::pdf_word_boxes(file)) {
    ++words;
    // The bounds are the 56 to 539 column with half a point of slack for the reader's rounding.
    EXPECT_LE(box.x_max, 539.5) << box.line;
    EXPECT_GE(box.x_min, 55.5) << box.line;
  }
  // Requiring more than 400 words keeps the margin checks from passing on a file where the reader
  // found almost nothing.
  EXPECT_GT(words, 400);
  std::string text = pelto::testing::pdf_text(file);
  // The accented letter and the dash, written through the single-byte mapping, must come back out
  // as the original UTF-8.
  EXPECT_NE(text.find("caf\xC3\xA9 \xE2\x80\x94 done"), std::string::npos);
  // Only EXPECT checks come before this line, so the folder is removed even when one of them
  // fails.
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace pelto::pdf
