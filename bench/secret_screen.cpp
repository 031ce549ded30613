// How long the screen of a typed field takes (it runs on each key press in the page's counterpart, and on
// every stored name, note and label here): ordinary notes of a field's length, a long paste, the largest
// request, and texts built to make it work hardest, each of which must still take time linear in its length.
#include <optional>
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "bitcoin/secret_screen.h"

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

}  // namespace

BENCHMARK_MAIN();
