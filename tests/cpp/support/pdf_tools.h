// Independent readers of the PDFs we write (Debian's qpdf and poppler-utils), for tests.
#pragma once

#include <stdio.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace pelto::testing {

// The command's standard output (and whatever it sends to stderr when the command redirects it).
inline std::string run_command(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  pclose(pipe);
  return out;
}

inline bool qpdf_finds_no_errors(const std::filesystem::path& file, std::string* report = nullptr) {
  std::string out = run_command("qpdf --check '" + file.string() + "' 2>&1");
  if (report) *report = out;
  return out.find("No syntax or stream encoding errors") != std::string::npos;
}

// The plain text poppler reads from the file, UTF-8.
inline std::string pdf_text(const std::filesystem::path& file) {
  return run_command("pdftotext -enc UTF-8 '" + file.string() + "' - 2>&1");
}

struct WordBox {
  double x_min, x_max;
  std::string line;  // the whole <word> element, for messages
};

// Every word's horizontal extent as poppler lays the page out.
inline std::vector<WordBox> pdf_word_boxes(const std::filesystem::path& file) {
  std::string boxes = run_command("pdftotext -bbox '" + file.string() + "' - 2>&1");
  std::regex word("<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\"[^>]*>[^<]*");
  std::vector<WordBox> out;
  for (auto it = std::sregex_iterator(boxes.begin(), boxes.end(), word); it != std::sregex_iterator(); ++it)
    out.push_back({std::stod((*it)[1]), std::stod((*it)[2]), (*it)[0]});
  return out;
}

}  // namespace pelto::testing
