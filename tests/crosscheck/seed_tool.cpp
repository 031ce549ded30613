// The back end's secret screens for the seed-phrase cross-check: texts on standard input, each ended by a NUL;
// for each, one line of two letters, what the screen of a key's field and the screen of a note make of it:
// "s" a seed phrase, "w" a WIF key, "x" an extended private key, "-" nothing refused.
#include <iostream>
#include <optional>
#include <string>

#include "bitcoin/secret_screen.h"

namespace {

char kind(const std::optional<std::string>& refusal) {
  if (!refusal) return '-';
  if (*refusal == pelto::bitcoin::kSeedPhraseMessage) return 's';
  return *refusal == pelto::bitcoin::kWifMessage ? 'w' : 'x';
}

}  // namespace

int main() {
  std::string text;
  while (std::getline(std::cin, text, '\0')) {
    std::cout << kind(pelto::bitcoin::screen_secret_value(text)) << kind(pelto::bitcoin::screen_note_text(text))
              << '\n';
  }
  return 0;
}
