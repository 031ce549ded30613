// How long the screen of a typed field takes (it runs on each key press in the page's counterpart, and on
// every stored name, note and label here): ordinary notes of a field's length, a long paste, the largest
// request, and texts built to make it work hardest, each of which must still take time linear in its length.
#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bitcoin/secret_screen.h"
#include "bitcoin/seed_lists.h"
#include "util/unicode.h"

namespace {

std::string repeated(const std::string& part, size_t length) {
  std::string out;
  while (out.size() < length) out += part;
  out.resize(length);
  return out;
}

const std::string kNote =
    "Bought in the spring of 2024 with the bonus from work; keep it for the kids and their school fund, and sell "
    "only if the roof needs fixing. Paid to bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu, txid "
    "4a5e1e4baab89f3a32518a88c31bc87f618f76673e2cc77ab2127b7afdeda33b. Call 555 0100, evenings. ";

const std::string kXpub =
    "xpub6CatWdiZiodmUeTDp8LT5or8nmbKNcuyvz7WyksVFkKB4RHwCD3XyuvPEbvqAQY3rAPshWcMLoP2fMFMKHPJ4ZeZXYVUhLv1VMrjPC7PW6V";

void screen(benchmark::State& st, const std::string& text,
            std::optional<std::string> (*screen_text)(std::string_view) = pelto::bitcoin::screen_secret_value) {
  for (auto _ : st) {
    auto refusal = screen_text(text);
    benchmark::DoNotOptimize(refusal);
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * text.size()));
}

void BM_Note(benchmark::State& st) { screen(st, repeated(kNote, static_cast<size_t>(st.range(0)))); }
BENCHMARK(BM_Note)->Arg(100)->Arg(500)->Arg(4000)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

// The screen of a note, on a note of ordinary words many of which are on the list, and on the note above.
const std::string kListWordsNote =
    "Keep the paper copy in the safe at home and check it every year with the family; the spare key is with "
    "Anna, who will open the box only when both of us say so. Then move what is left to the new wallet. ";
void BM_NoteScreen(benchmark::State& st) {
  screen(st, repeated(kListWordsNote, static_cast<size_t>(st.range(0))), pelto::bitcoin::screen_note_text);
}
BENCHMARK(BM_NoteScreen)->Arg(4000)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
void BM_NoteScreenOfANote(benchmark::State& st) {
  screen(st, repeated(kNote, static_cast<size_t>(st.range(0))), pelto::bitcoin::screen_note_text);
}
BENCHMARK(BM_NoteScreenOfANote)->Arg(4000)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

// Seed words, each row broken by a word off the list before its twelfth word: every row's words are kept
// and counted.
void BM_BrokenRowsOfWords(benchmark::State& st) {
  screen(st, repeated("legal winner thank year wave sausage worth useful legal winner thank xyzzy ", static_cast<size_t>(st.range(0))));
}
BENCHMARK(BM_BrokenRowsOfWords)->Arg(4000)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

// One list word said over and over: the row never holds enough different words, and its checksum is asked
// for while it is no longer than a phrase.
void BM_OneWordOverAndOver(benchmark::State& st) { screen(st, repeated("again. ", static_cast<size_t>(st.range(0)))); }
BENCHMARK(BM_OneWordOverAndOver)->Arg(4000)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

// Descriptors of real extended public keys: every window of their long base58 runs is looked at.
void BM_Descriptors(benchmark::State& st) {
  screen(st, repeated("wsh(sortedmulti(2,[aaaaaaaa/48'/0'/0'/2']" + kXpub + "/<0;1>/*))\n", static_cast<size_t>(st.range(0))));
}
BENCHMARK(BM_Descriptors)->Arg(4000)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

// Seed words one after another, each row broken (by a word off the list, or a change of joint) before it
// makes a phrase.
void BM_BrokenPhrases(benchmark::State& st) {
  screen(st, repeated("legal-winner-thank-year-wave-sausage-worth-useful-legal-winner-thank. ", static_cast<size_t>(st.range(0))));
}
BENCHMARK(BM_BrokenPhrases)->Arg(4000)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

// Seed words run together, each row broken before its twelfth word.
void BM_RunTogether(benchmark::State& st) {
  screen(st, repeated("actionactionactionactionactionactionactionactionactionactionaction ", static_cast<size_t>(st.range(0))));
}
BENCHMARK(BM_RunTogether)->Arg(4000)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

// Windows shaped like WIF keys at every other place: each is a checksum to test, up to the screen's bound.
void BM_KeyShapedWindows(benchmark::State& st) { screen(st, repeated("5J", static_cast<size_t>(st.range(0)))); }
BENCHMARK(BM_KeyShapedWindows)->Arg(4000)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

// Random base58 in one run.
void BM_RandomBase58(benchmark::State& st) {
  const std::string alphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
  std::mt19937 random(1);
  std::string text;
  while (text.size() < static_cast<size_t>(st.range(0))) text += alphabet[random() % alphabet.size()];
  screen(st, text);
}
BENCHMARK(BM_RandomBase58)->Arg(4000)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

// Joints of digits and white space that never end, between seed words.
void BM_LongJoints(benchmark::State& st) {
  screen(st, repeated("legal " + std::string(2000, '7') + " \n ", static_cast<size_t>(st.range(0))));
}
BENCHMARK(BM_LongJoints)->Arg(4000)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

// ---- The note screen on a MiB (and the page's 4,000 characters) of each kind of text that keeps it busy ----

using pelto::bitcoin::seed_lists::checksum_holds;
using pelto::bitcoin::seed_lists::words_of;

// Words drawn at random from `pool`, each drawn again while a phrase whose checksum holds would end at it:
// every window of list words is then tested and none is a phrase, as ordinary text's would be.
std::string words_without_a_phrase(const std::vector<std::string>& pool, size_t length, const char* between = " ") {
  const auto& english = words_of(0);
  std::mt19937 random(7);
  std::string out;
  std::vector<uint16_t> numbers;
  auto ends_a_phrase = [&] {
    for (size_t n : {12u, 15u, 18u, 21u, 24u})
      if (numbers.size() >= n && checksum_holds(numbers.data() + numbers.size() - n, n)) return true;
    return false;
  };
  while (out.size() < length) {
    std::string word;
    do {
      word = pool[random() % pool.size()];
      numbers.push_back(static_cast<uint16_t>(std::find(english.begin(), english.end(), word) - english.begin()));
      if (!ends_a_phrase()) break;
      numbers.pop_back();
    } while (true);
    if (numbers.size() > 48) numbers.erase(numbers.begin(), numbers.begin() + 24);
    out += word + between;
  }
  return out;
}

std::vector<std::string> everyday_words() {
  std::vector<std::string> out;
  for (const std::string& w : words_of(0)) {
    const auto* word = pelto::bitcoin::seed_lists::look_up(pelto::bitcoin::seed_lists::word_key(w));
    if (word && word->everyday) out.push_back(w);
  }
  return out;
}

void note(benchmark::State& st, const std::string& text) { screen(st, text, pelto::bitcoin::screen_note_text); }

// Everyday list words only ("you can also use this …"), none twelve of which make a phrase: the row tier's
// bound keeps them from being one, and every window's checksum is tested.
void BM_NoteOfEverydayWords(benchmark::State& st) {
  note(st, words_without_a_phrase(everyday_words(), static_cast<size_t>(st.range(0))));
}
BENCHMARK(BM_NoteOfEverydayWords)->Arg(4000)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

// A list word said over and over, and two in turn, in a column: every window is tested, none is a phrase.
void BM_NoteOfOneWordOverAndOver(benchmark::State& st) {
  note(st, repeated("again\n", static_cast<size_t>(st.range(0))));
}
BENCHMARK(BM_NoteOfOneWordOverAndOver)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

// Words one letter off the list: each is looked up as misspelt.
void BM_NoteOfWordsOneLetterOff(benchmark::State& st) {
  const auto& english = words_of(0);
  std::mt19937 random(3);
  std::string text;
  while (text.size() < static_cast<size_t>(st.range(0))) {
    std::string w = english[random() % english.size()];
    w[random() % w.size()] = static_cast<char>('a' + random() % 26);
    text += w + " ";
  }
  note(st, text);
}
BENCHMARK(BM_NoteOfWordsOneLetterOff)->Arg(4000)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

// Every word behind the same label ("Word 1: …"), which a phrase's words may each stand behind: the label's
// chains are followed and tested too.
void BM_NoteOfLabelledWords(benchmark::State& st) {
  const size_t length = static_cast<size_t>(st.range(0));
  const std::string words = words_without_a_phrase(everyday_words(), length);
  std::string text;
  for (std::string_view w : pelto::split_white_space(words)) {
    if (text.size() >= length) break;
    text += "Seed: " + std::string(w) + "\n";
  }
  text.resize(length);
  note(st, text);
}
BENCHMARK(BM_NoteOfLabelledWords)->Arg(4000)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

// Runs of 48 digits, each four a list number, whose checksum fails.
void BM_NoteOfListNumbers(benchmark::State& st) {
  note(st, repeated(std::string(47, '0') + "1 ", static_cast<size_t>(st.range(0))));
}
BENCHMARK(BM_NoteOfListNumbers)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

// Ordinary text of another language, accents and all.
void BM_NoteInFrench(benchmark::State& st) {
  note(st, repeated("Gardez la copie papier dans le coffre à la maison et vérifiez-la chaque année avec la famille; "
                    "la clé de secours est chez Anne, qui n'ouvrira la boîte que si nous le disons tous les deux. ",
                    static_cast<size_t>(st.range(0))));
}
BENCHMARK(BM_NoteInFrench)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
