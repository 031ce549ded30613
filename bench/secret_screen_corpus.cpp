// What the secret screens refuse in ordinary text: each paragraph of a corpus (bench/ordinary_text_corpus.py
// writes one, paragraphs ended by NUL) through the screen of a key's field and the screen of a note, with
// the count of paragraphs and bytes, the paragraphs each refuses (shown, so that they can be read), and the
// time taken.
//
//   build/bench_secret_screen_corpus /tmp/ordinary.txt [most shown]
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "bitcoin/secret_screen.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: " << argv[0] << " corpus-file [most shown]\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string corpus = buffer.str();
  const size_t most_shown = argc > 2 ? std::stoul(argv[2]) : 50;

  struct Screen {
    const char* name;
    std::optional<std::string> (*screen)(std::string_view);
    size_t refused = 0;
    double seconds = 0;
  } screens[] = {{"a key's field (screen_secret_value)", pelto::bitcoin::screen_secret_value},
                 {"a note (screen_note_text)", pelto::bitcoin::screen_note_text}};
  size_t paragraphs = 0, shown = 0;
  for (size_t at = 0; at < corpus.size();) {
    size_t end = corpus.find('\0', at);
    if (end == std::string::npos) end = corpus.size();
    const std::string_view paragraph = std::string_view(corpus).substr(at, end - at);
    at = end + 1;
    ++paragraphs;
    for (Screen& s : screens) {
      const auto start = std::chrono::steady_clock::now();
      const auto refusal = s.screen(paragraph);
      s.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (!refusal) continue;
      ++s.refused;
      if (shown++ < most_shown)
        std::cout << "--- refused in " << s.name << ": " << *refusal << "\n" << paragraph.substr(0, 600) << "\n";
    }
  }
  std::cout << "\n" << paragraphs << " paragraphs, " << corpus.size() << " bytes\n";
  for (const Screen& s : screens)
    std::cout << s.name << ": " << s.refused << " refused, " << s.seconds << " s\n";
}
