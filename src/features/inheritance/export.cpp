// The five documents of the export: the JSON packet, the advanced Markdown packet, the letter file, and the
// letter and the advanced packet as PDF.
#include <array>

#include "bitcoin/secret_screen.h"
#include "features/inheritance/packet_builder.h"
#include "features/inheritance/packet_files.h"
#include "features/inheritance/packet_markdown.h"
#include "host/files.h"
#include "pdf/pdf.h"
#include "util/unicode.h"

namespace pelto {
namespace {

// Only Letter and LetterPdf use the letter template; the other three ignore it.
enum class ExportFormat { Json, Markdown, Letter, LetterPdf, MarkdownPdf };

// `name` is matched against the request's format; the other text fields fill the save dialog.
struct FormatInfo {
  std::string_view name;
  ExportFormat format;
  const char* dialog_title;
  const char* default_name;
  const char* filter_name;
  const char* extension;
};

// Lookup is linear by name, so row order does not matter. Json and Markdown share a dialog title,
// and both PDF rows share the pdf extension.
constexpr std::array<FormatInfo, 5> kFormats = {{
    {"json", ExportFormat::Json, "Save advanced packet", "pelto-inheritance-packet.json", "JSON", "json"},
    {"markdown", ExportFormat::Markdown, "Save advanced packet", "pelto-inheritance-packet.md", "Markdown", "md"},
    {"letter", ExportFormat::Letter, "Save letter for family", kLetterFileName, "Markdown", "md"},
    {"letter_pdf", ExportFormat::LetterPdf, "Save letter for family (PDF)", "letter-for-family.pdf", "PDF", "pdf"},
    {"markdown_pdf", ExportFormat::MarkdownPdf, "Save advanced packet (PDF)", "pelto-recovery-packet.pdf", "PDF",
     "pdf"},
}};

constexpr const char* kLetterPdfTitle = "A letter about my bitcoin";
constexpr const char* kPacketPdfTitle = "Pelto recovery packet (watch-only)";

// Returns a pointer into the static table, valid for the whole program. An unknown name, such as
// "pdf", gives nullptr.
const FormatInfo* find_format(std::string_view name) {
  for (const auto& f : kFormats)
    if (f.name == name) return &f;
  return nullptr;
}

Result<std::string> render_export(const Packet& packet, ExportFormat format, LetterTemplate letter_template) {
  switch (format) {
    case ExportFormat::Json:
      return packet_to_json(packet);
    case ExportFormat::Markdown:
      return render_packet_markdown(packet);
    case ExportFormat::Letter:
      return render_letter_file(packet, letter_template);
    case ExportFormat::LetterPdf:
      // Both PDFs get a fixed title; the letter PDF uses the printable letter, not the letter
      // file's text.
      return pdf::write_pdf(kLetterPdfTitle, render_printable_letter(packet, letter_template));
    case ExportFormat::MarkdownPdf:
      return pdf::write_pdf(kPacketPdfTitle, render_packet_markdown(packet));
  }
  // Reached only for a value outside the five enumerators, giving empty bytes.
  return std::string();
}

}  // namespace

Result<Json> export_inheritance_packet(AppState& state, Args& args) {
  const std::string format_name = PELTO_TRY(args.text("format"));
  const bool include_notes = PELTO_TRY(args.boolean("includeNotes"));
  const bool include_archived = PELTO_TRY(args.boolean("includeArchived"));
  // includeBasis may be left out; includeNotes and includeArchived are required.
  const bool include_basis = PELTO_TRY(args.opt_boolean("includeBasis")).value_or(false);
  const auto template_name = PELTO_TRY(args.opt_text("template"));

  // Both checks come before the dialog, so a bad request never shows one.
  auto letter_template = parse_letter_template(template_name.value_or("family"));
  if (!letter_template) return fail("unknown letter template: " + bitcoin::quote_input(*template_name));
  const FormatInfo* format = find_format(format_name);
  if (!format) return fail("unknown export format: " + bitcoin::quote_input(format_name));

  auto chosen = PELTO_TRY(pick_file_to_save(state, format->dialog_title, format->default_name, format->filter_name,
                                            {format->extension}));
  // A cancelled dialog answers null, and no packet is built.
  if (!chosen) return Json(nullptr);

  Packet packet;
  {
    auto conn = PELTO_TRY(state.connection_from_state());
    packet = PELTO_TRY(build_inheritance_packet(state, *conn, include_archived, include_notes));
    // Cost basis is loaded only for the JSON form, so includeBasis has no effect on the other four
    // formats.
    if (format->format == ExportFormat::Json && include_basis) PELTO_CHECK(load_cost_basis_lots(*conn, packet.wallets));
  }
  const std::string bytes = PELTO_TRY(render_export(packet, format->format, *letter_template));
  PELTO_CHECK(write_chosen_file(state, *chosen, bytes));
  // The answer is the chosen file's name, not its contents.
  return Json(chosen_file_name(*chosen));
}

}  // namespace pelto
