// How long naming a chosen file takes when its path is huge: the screen searches every window of the path
// for a checksum-bearing key and every place for a row of seed words, so its time grows with the length.
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "bitcoin/secret_screen.h"

namespace {

constexpr size_t kLong = size_t{8} << 20;

std::string repeated(const std::string& part, size_t length) {
  std::string out;
  while (out.size() < length) out += part;
  out.resize(length);
  return out;
}

void screen(benchmark::State& st, const std::string& path) {
  for (auto _ : st) {
    std::string named = pelto::bitcoin::quote_path(path);
    benchmark::DoNotOptimize(named);
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * path.size()));
}

// Folders of ordinary words, among them seed words that never make a row.
void BM_PathOfOrdinaryFolders8MiB(benchmark::State& st) {
  screen(st, "/" + repeated("copy of the real file from the office safe/second drive/", kLong));
}
BENCHMARK(BM_PathOfOrdinaryFolders8MiB)->Unit(benchmark::kMillisecond);

void BM_PathOf100000Folders(benchmark::State& st) {
  std::string path;
  for (int i = 0; i < 100000; ++i) path += "/folder" + std::to_string(i);
  screen(st, path + "/backup.peltobak");
}
BENCHMARK(BM_PathOf100000Folders)->Unit(benchmark::kMillisecond);

// One base58 run of 8 MiB: every window is looked at.
void BM_PathOfRandomBase58_8MiB(benchmark::State& st) {
  const std::string alphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
  std::mt19937 random(1);
  std::string path = "/";
  while (path.size() < kLong) path += alphabet[random() % alphabet.size()];
  screen(st, path);
}
BENCHMARK(BM_PathOfRandomBase58_8MiB)->Unit(benchmark::kMillisecond);

// Windows shaped like WIF keys at every place: the checksum tests stop at their bound.
void BM_PathOfKeyShapedWindows8MiB(benchmark::State& st) { screen(st, "/" + repeated("5J", kLong)); }
BENCHMARK(BM_PathOfKeyShapedWindows8MiB)->Unit(benchmark::kMillisecond);

// Seed words at every place, each row broken before its twelfth word.
void BM_PathOfBrokenSeedRows8MiB(benchmark::State& st) {
  screen(st, "/" + repeated("actionactionactionactionactionactionactionactionactionactionaction-of-", kLong));
}
BENCHMARK(BM_PathOfBrokenSeedRows8MiB)->Unit(benchmark::kMillisecond);

// Escapes that decode into further escapes, all the way down.
void BM_PathOfNestedEscapes8MiB(benchmark::State& st) {
  std::string path = "/%";
  while (path.size() < kLong - 2) path += "25";
  screen(st, path + "35");
}
BENCHMARK(BM_PathOfNestedEscapes8MiB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
