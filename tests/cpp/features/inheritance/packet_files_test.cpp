// The packet and letter files: the Markdown and PDF documents from the fixture database compared with golden
// files, the PDFs read back by independent readers, and the export command through scripted save dialogs.
#include <sys/stat.h>

#include <cstdlib>
#include <regex>

#include "features/inheritance/inheritance_fixture.h"
#include "features/inheritance/packet_builder.h"
#include "features/inheritance/packet_markdown.h"
#include "pdf/pdf.h"
#include "support/pdf_tools.h"
#include "support/temp_dir.h"

namespace pelto::testing {
namespace {

// The folder holding this test's SQL fixture and its golden files; the tests read and compare
// files relative to it.
const std::filesystem::path& kHere = kInheritanceTests;

// WinAnsi bytes back to UTF-8, as a PDF reader shows them.
std::string winansi_to_utf8(std::string_view bytes) {
  // WinAnsi bytes 0x80 to 0x97 are looked up in this table by their offset from 0x80, so entry 0
  // serves byte 0x80; a "?" entry is printed as a question mark.
  static const char* const high[] = {"\xE2\x82\xAC", "?", "?", "?", "?", "\xE2\x80\xA6", "?", "?", "?", "?", "?",
                                     "?", "?", "?", "?", "?", "?", "\xE2\x80\x98", "\xE2\x80\x99", "\xE2\x80\x9C",
                                     "\xE2\x80\x9D", "\xE2\x80\xA2", "\xE2\x80\x93", "\xE2\x80\x94"};
  std::string out;
  // Bytes below 0x80 are copied unchanged. Bytes from 0xA0 up keep their value as the code point
  // and become two UTF-8 bytes. Bytes 0x98 to 0x9F become "?".
  for (unsigned char b : bytes) {
    if (b < 0x80) out += static_cast<char>(b);
    else if (b < 0x98) out += high[b - 0x80];
    else if (b >= 0xA0) {
      // Worked example: byte 0xE9 gives 0xC0 | (0xE9 >> 6) = 0xC3, then 0x80 | (0xE9 & 0x3F) =
      // 0xA9, so the output is C3 A9.
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    } else out += '?';
  }
  return out;
}

std::string without(std::string text, const std::string& what) {
  // Each pass looks again from the start of the text after an erase, so occurrences that the erase
  // joins together are removed as well.
  for (size_t pos; (pos = text.find(what)) != std::string::npos;) text.erase(pos, what.size());
  return text;
}

std::string no_spaces(std::string text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\n' && c != '\f' && c != '\r') out += c;
  // The bullet sequence is removed from both texts: the drawn bullet never shows up in the
  // extracted text, so keeping it in the Markdown side would cause a false mismatch.
  return without(out, "\xE2\x80\xA2");  // bullets are drawn, not written
}

// The characters a reader should find on the pages for a Markdown body: markers gone, markup stripped,
// characters mapped as printed, white space ignored (wrapping moves it).
std::string printed_characters(const std::string& markdown) {
  std::string out;
  size_t start = 0;
  while (start < markdown.size()) {
    // The Markdown is read one line at a time, and a last line without a newline runs to the end
    // of the text. Newlines are dropped here, because white space is ignored in the comparison
    // anyway.
    size_t end = markdown.find('\n', start);
    if (end == std::string::npos) end = markdown.size();
    std::string line = markdown.substr(start, end - start);
    start = end + 1;
    // Leading spaces are stripped before the marker test, so indented list items still match. A
    // line made only of spaces becomes empty.
    line.erase(0, line.find_first_not_of(' ') == std::string::npos ? line.size() : line.find_first_not_of(' '));
    // The order matters: "- [ ] " must be tried before "- ", or a checkbox line would lose only
    // its dash and keep "[ ] ". The first marker that matches wins.
    for (const char* marker : {"# ", "## ", "### ", "- [ ] ", "- ", "> "}) {
      // rfind with start position 0 can only match at index 0, so this is a prefix test.
      if (line.rfind(marker, 0) == 0) {
        // A checkbox marker is expected on the page as the two bracket characters; every other
        // marker expects nothing.
        line = (std::string(marker) == "- [ ] " ? "[]" : "") + line.substr(std::string(marker).size());
        break;
      }
    }
    // Each line is put through the same markup stripping and WinAnsi mapping the PDF writer uses,
    // then back to UTF-8. Characters outside WinAnsi are therefore expected as whatever the writer
    // prints in their place.
    out += winansi_to_utf8(pdf::to_winansi(pdf::strip_inline_markup(line)));
  }
  return no_spaces(out);
}

// qpdf finds no fault, every word lies between the margins, and the text is the Markdown's.
void check_pdf_against_markdown(const std::string& pdf, const std::string& title, const std::string& markdown) {
  // The PDF tools need a file on disk, so the bytes are written to a fresh temporary folder first.
  TempDir dir;
  const auto file = dir / "doc.pdf";
  write_all(file, pdf);
  std::string report;
  EXPECT_TRUE(qpdf_finds_no_errors(file, &report)) << report;
  const auto boxes = pdf_word_boxes(file);
  EXPECT_FALSE(boxes.empty());
  for (const auto& box : boxes) {
    EXPECT_LE(box.x_max, 539.5) << box.line;
    EXPECT_GE(box.x_min, 55.5) << box.line;
  }
  std::string text = pdf_text(file);
  // Page numbers are removed because the Markdown has none and their digits change with the page
  // count.
  text = std::regex_replace(text, std::regex("Page \\d+ of \\d+"), "");
  text = without(text, title + "\nWatch-only. Contains no seed words or private keys.");  // the footers
  const std::string seen = no_spaces(text), expected = printed_characters(markdown);
  // This finds the first index where the two strings differ. It only feeds the failure message,
  // which shows 60 characters from that point on each side.
  size_t at = 0;
  while (at < seen.size() && at < expected.size() && seen[at] == expected[at]) ++at;
  EXPECT_TRUE(seen == expected) << title << ": differs at " << at << ": printed \"" << seen.substr(at, 60)
                                << "\", Markdown \"" << expected.substr(at, 60) << "\"";
}

class PacketFiles : public InheritanceFixture {
 protected:
  // The fixture database with a letter, one wallet note and a review reminder, the vault unlocked.
  void load_fixture_with_notes() {
    // The SQL runs before unlocking; the notes and reminder saved next are saved only after
    // unlock().
    exec(read_all(kHere / "packet_fixture.sql"));
    unlock();
    // A letter saved without a walletId is the family letter. The next call adds a walletId, which
    // attaches the text as that one wallet's note.
    ok("save_inheritance_instructions", {{"instructions", "Dear family,\nthe devices are in the safe."}});
    ok("save_inheritance_instructions",
       {{"walletId", "00000000-0000-4000-8000-000000000003"}, {"instructions", "Trezor #1: home safe"}});
    ok("save_review_reminder", {{"reviewBy", "2026-06-30"}, {"note", "re-check descriptors"}});
  }
  Packet build(bool include_archived, bool include_notes) {
    auto conn = state_->connection_from_state();
    // The connection is not checked here; build stops the test through EXPECT only if the packet
    // itself fails.
    auto packet = build_inheritance_packet(*state_, **conn, include_archived, include_notes);
    EXPECT_TRUE(packet.ok()) << packet.error();
    // The build time is replaced with the fixed kGeneratedAt so the rendered bytes can match the
    // golden files.
    packet->generated_at = kGeneratedAt;
    return *packet;
  }
  // By default the export leaves notes out and includes archived wallets. Callers turn notes on
  // through the second argument.
  Json export_args(const std::string& format, bool notes = false, bool archived = true) {
    return Json{{"format", format}, {"includeNotes", notes}, {"includeArchived", archived}};
  }
};

TEST_F(PacketFiles, FixtureDatabaseGivesTheGoldenDocuments) {
  load_fixture_with_notes();
  const Packet packet = build(true, true);
  expect_golden("packet.md", render_packet_markdown(packet));
  // This renders the same packet again and checks the PDF against that Markdown text, rather than
  // against the golden file.
  const std::string advanced = render_packet_markdown(packet);
  const std::string advanced_pdf = pdf::write_pdf("Pelto recovery packet (watch-only)", advanced);
  expect_golden("packet.pdf", advanced_pdf);
  check_pdf_against_markdown(advanced_pdf, "Pelto recovery packet (watch-only)", advanced);
  // Each template gets golden Markdown and PDF files named after it, plus the reader check of its
  // printable letter.
  for (const auto& [name, t] : std::vector<std::pair<std::string, LetterTemplate>>{
           {"family", LetterTemplate::Family},
           {"single_sig_cold", LetterTemplate::SingleSigCold},
           {"multisig", LetterTemplate::Multisig}}) {
    auto file = render_letter_file(packet, t);
    ASSERT_TRUE(file.ok());
    expect_golden("letter-" + name + ".md", *file);
    const std::string printable = render_printable_letter(packet, t);
    const std::string letter_pdf = pdf::write_pdf("A letter about my bitcoin", printable);
    expect_golden("letter-" + name + ".pdf", letter_pdf);
    check_pdf_against_markdown(letter_pdf, "A letter about my bitcoin", printable);
  }
}

TEST_F(PacketFiles, TheLetterFileCarriesTheLetterAndAPacketWithoutServersNotesOrLots) {
  load_fixture_with_notes();
  Packet packet = build(true, true);
  auto conn = state_->connection_from_state();
  // Cost-basis lots are loaded into the packet on purpose, so the later checks show the letter
  // file leaves them out.
  ASSERT_TRUE(load_cost_basis_lots(**conn, packet.wallets).ok());
  auto file = render_letter_file(packet, LetterTemplate::Family);
  ASSERT_TRUE(file.ok());
  const std::string letter = render_family_letter(packet, LetterTemplate::Family);
  // rfind at position 0 is a prefix test: the letter file must begin with the exact family letter.
  ASSERT_EQ(file->rfind(letter, 0), 0u);
  const size_t open = file->find("```pelto-inherit-json\n");
  ASSERT_NE(open, std::string::npos);
  ASSERT_EQ(file->substr(file->size() - 5), "\n```\n");
  // The JSON starts 22 characters after the fence opening, which is the length of
  // "```pelto-inherit-json\n", and stops before the 5-character closing "\n```\n".
  Json embedded = Json::parse(file->substr(open + 22, file->size() - 5 - open - 22));
  EXPECT_EQ(embedded["letter"], letter);
  EXPECT_EQ(embedded["nodes"], Json::array());
  EXPECT_EQ(embedded["checklist"][2], "Point Sparrow's server setting at an electrs you control: ______________");
  for (const auto& w : embedded["wallets"]) {
    EXPECT_EQ(w["note"], nullptr);
    EXPECT_EQ(w["cost_basis"], Json::array());
  }
  EXPECT_EQ(embedded["review_note"], "re-check descriptors");
}

TEST_F(PacketFiles, LetterTemplatesAndEmptyPackets) {
  Packet empty;
  empty.generated_at = kGeneratedAt;
  // With no server (nullopt), the checklist keeps blanks to fill in. The template's device list
  // and the "no wallets" line are what the letter then prints.
  empty.checklist = packet_checklist(std::nullopt);
  const std::string multisig = render_family_letter(empty, LetterTemplate::Multisig);
  EXPECT_NE(multisig.find("the helper needs several of the signing devices listed below"), std::string::npos);
  EXPECT_NE(multisig.find("- Signing device 3: ______________________________\n"), std::string::npos);
  EXPECT_NE(multisig.find("- No wallets were included in this letter.\n\nBalances are as of the date shown."),
            std::string::npos);
  const std::string advanced = render_packet_markdown(empty);
  EXPECT_NE(advanced.find("## Nodes saved in Pelto\n\nNone.\n"), std::string::npos);

  PacketWallet w;
  w.name = "Savings";
  w.kind = "xpub";
  w.heir_can_reconstruct = true;
  // Worked example: 125000 sats divided by 100,000,000 gives the "0.00125000 BTC" the letter must
  // show. The as_of time is cut down to its date.
  w.snapshot = PacketSnapshot{125000, 2, "2025-01-31T10:00:00.000Z"};
  // The note has a line break. The letter below joins it into one line with a space, while the
  // packet Markdown keeps the break.
  w.note = "Trezor: home safe\nCall Ann";
  empty.wallets.push_back(w);
  EXPECT_NE(render_family_letter(empty, LetterTemplate::Family)
                .find("- **Savings**: Pelto can show this one. Last known balance: 0.00125000 BTC (as of 2025-01-31).\n"
                      "  - My note: Trezor: home safe Call Ann\n"),
            std::string::npos);
  EXPECT_NE(render_packet_markdown(empty).find("\nNotes:\n\nTrezor: home safe\nCall Ann\n"), std::string::npos);
}

// Long words, 80 leading spaces, text outside Latin-1 and 200 wallets: every page stays readable and on
// the paper, and prints what the Markdown says.
TEST_F(PacketFiles, HostilePacketsStayOnThePageInBothPdfs) {
  Packet p;
  p.generated_at = kGeneratedAt;
  p.checklist = packet_checklist(std::string("electrum.example:50002"));
  // Leading spaces, an unbreakable 150-character word, and characters outside WinAnsi together
  // test wrapping, margins and character mapping in the letter.
  p.letter = std::string(80, ' ') + "Deep " + std::string(150, 'W') + "\nЖ中文 \xF0\x9F\x99\x82 caf\xC3\xA9 \xE2\x80\x94 ok";
  for (int i = 0; i < 200; ++i) {
    PacketWallet w;
    // Every third wallet gets a name with non-Latin text and a 70-character unbroken run. Odd
    // indexes become descriptor wallets, so both kinds render.
    w.name = "Wallet " + std::to_string(i) + (i % 3 == 0 ? " Кошелёк " + std::string(70, '@') : "");
    w.kind = i % 2 ? "descriptor" : "xpub";
    w.source_type = "zpub";
    w.network = "bitcoin";
    w.descriptor = "wpkh([0f056943/84'/0'/0']xpub6CatWdiZiodmUeTDp8LT5or8nmbKNcuyvz7WyksVFkKB4RHwCD3XyuvPEbvqAQY/0/*)";
    w.heir_can_reconstruct = true;
    w.snapshot = PacketSnapshot{i * 1000, i, "2025-01-31T10:00:00.000Z"};
    p.wallets.push_back(w);
  }
  const std::string advanced = render_packet_markdown(p);
  const std::string pdf = pdf::write_pdf("Pelto recovery packet (watch-only)", advanced);
  // Requiring over 1000 newlines in the PDF bytes shows that the 200 wallets produced a large,
  // many-line document rather than a truncated one.
  EXPECT_GT(std::count(pdf.begin(), pdf.end(), '\n'), 1000);
  check_pdf_against_markdown(pdf, "Pelto recovery packet (watch-only)", advanced);
  const std::string letter = render_printable_letter(p, LetterTemplate::SingleSigCold);
  check_pdf_against_markdown(pdf::write_pdf("A letter about my bitcoin", letter), "A letter about my bitcoin", letter);
}

TEST_F(PacketFiles, ExportWritesEachFormatWhereTheUserChose) {
  load_fixture_with_notes();
  TempDir dir;
  struct Case {
    std::string format;
    const char* title;
    const char* default_name;
    const char* extension;
  };
  const std::vector<Case> cases = {
      {"json", "Save advanced packet", "pelto-inheritance-packet.json", "json"},
      {"markdown", "Save advanced packet", "pelto-inheritance-packet.md", "md"},
      {"letter", "Save letter for family", "letter-for-family.md", "md"},
      {"letter_pdf", "Save letter for family (PDF)", "letter-for-family.pdf", "pdf"},
      {"markdown_pdf", "Save advanced packet (PDF)", "pelto-recovery-packet.pdf", "pdf"},
  };
  for (const auto& c : cases) {
    // The answer is queued before the command runs. The scripted dialog hands it back as the
    // chosen file, at the dialog's default name for this format.
    const auto file = dir / c.default_name;
    answer_dialog(file);
    Json args = export_args(c.format, true);
    // Cost basis and the multisig template are requested for every format; the last part of the
    // test checks the cost basis is kept only in the JSON.
    args["includeBasis"] = true;
    args["template"] = "multisig";
    // The command returns the path it wrote, which must equal the path the dialog answered.
    EXPECT_EQ(ok("export_inheritance_packet", args), file.string()) << c.format;
    const auto asked = dialogs_->asked().back();
    EXPECT_EQ(asked.kind, "save");
    EXPECT_EQ(asked.title, c.title);
    EXPECT_EQ(asked.default_name, c.default_name);
    ASSERT_EQ(asked.filters.size(), 1u);
    EXPECT_EQ(asked.filters[0].extensions, std::vector<std::string>{c.extension});
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // Every exported file must be readable and writable only by its owner (mode 0600).
    EXPECT_EQ(st.st_mode & 0777, 0600u) << c.format;
  }
  // The text formats equal the golden documents once the time of the build is set aside.
  auto same_time = [](std::string text) {
    // Any UTC timestamp in this shape is rewritten to kGeneratedAt, so a file stamped at export
    // time can equal a golden file made with the fixed time.
    return std::regex_replace(text, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?\+00:00)"), kGeneratedAt);
  };
  EXPECT_EQ(same_time(read_all(dir / "pelto-inheritance-packet.json")), read_all(kHere / "golden/packet.json"));
  EXPECT_EQ(same_time(read_all(dir / "pelto-inheritance-packet.md")), read_all(kHere / "golden/packet.md"));
  EXPECT_EQ(same_time(read_all(dir / "letter-for-family.md")), read_all(kHere / "golden/letter-multisig.md"));
  // The letter PDF is compared byte for byte with no time rewriting, so it must be identical to
  // the golden file. The packet PDF only has to pass qpdf.
  EXPECT_TRUE(read_all(dir / "letter-for-family.pdf") == read_all(kHere / "golden/letter-multisig.pdf"));
  std::string report;
  EXPECT_TRUE(qpdf_finds_no_errors(dir / "pelto-recovery-packet.pdf", &report)) << report;

  // The cost basis only reaches the JSON file, and only when asked for.
  answer_dialog(dir / "plain.json");
  // The same JSON export without includeBasis must not write any lot's acquired_at key.
  ok("export_inheritance_packet", export_args("json"));
  EXPECT_EQ(read_all(dir / "plain.json").find("\"acquired_at\""), std::string::npos);
}

TEST_F(PacketFiles, ExportRefusalsAndCancel) {
  // Both a bad format and a bad template are given here; the template error is the one reported.
  EXPECT_EQ(error_of("export_inheritance_packet", [&] {
              Json a = export_args("xml");
              a["template"] = "poem";
              return a;
            }()),
            "unknown letter template: poem");
  EXPECT_EQ(error_of("export_inheritance_packet", [&] {
              Json a = export_args("json");
              a["template"] = "poem";
              return a;
            }()),
            "unknown letter template: poem");
  EXPECT_EQ(error_of("export_inheritance_packet", export_args("xml")), "unknown export format: xml");
  // Every refusal above happens before any dialog is asked.
  EXPECT_TRUE(dialogs_->asked().empty()) << "a bad request shows no dialog";

  // An empty outcome stands for a cancelled dialog. The command then returns null instead of an
  // error.
  dialogs_->queue(DialogOutcome());
  EXPECT_EQ(ok("export_inheritance_packet", export_args("json")), nullptr);
  // With no queued answer left, the dialog counts as closed, and that is reported as an error.
  EXPECT_EQ(error_of("export_inheritance_packet", export_args("json")), "the file dialog was closed");

  // Notes asked for while a sealed note cannot be opened: nothing is written.
  unlock();
  // A letter is saved while the vault is open, then the vault is locked. Asking for notes now
  // needs a sealed note that cannot be opened.
  ok("save_inheritance_instructions", {{"instructions", "letter"}});
  lock();
  TempDir dir;
  answer_dialog(dir / "notes.md");
  EXPECT_EQ(error_of("export_inheritance_packet", export_args("letter", true)),
            "vault is locked — unlock it to include notes in the packet");
  // The refusal comes before writing, so the chosen file is never created.
  EXPECT_FALSE(std::filesystem::exists(dir / "notes.md"));
}

}  // namespace
}  // namespace pelto::testing
