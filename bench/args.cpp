// Reading argument text: time against the number of keys (linear, where the library's ordered objects
// alone are quadratic) and the largest text a command accepts.
#include <string>

#include <benchmark/benchmark.h>

#include "dispatch/args.h"
#include "util/json_read.h"

namespace {

std::string keys(int n) {
  std::string s = "{";
  for (int i = 0; i < n; ++i) s += "\"k" + std::to_string(i) + "\":0,";
  return s + "\"x\":0}";
}

void BM_ReadJsonKeys(benchmark::State& st) {
  std::string text = keys(static_cast<int>(st.range(0)));
  for (auto _ : st) {
    auto r = pelto::read_json(text);
    if (!r.ok()) st.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r);
  }
  st.SetComplexityN(st.range(0));
}
BENCHMARK(BM_ReadJsonKeys)->RangeMultiplier(4)->Range(1 << 10, 150000)->Complexity()->Unit(benchmark::kMillisecond);

void BM_ArgsAtTheSizeCap(benchmark::State& st) {
  std::string text = R"({"text":")" + std::string(pelto::kMaxArgsBytes - 12, 'a') + R"("})";
  for (auto _ : st) {
    auto r = pelto::Args::parse("add_saved_addresses", text);
    if (!r.ok()) st.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ArgsAtTheSizeCap)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
