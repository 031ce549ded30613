// Start-up and per-command costs of the foundation: opening the database (new folder, existing file) and
// one synchronous command dispatched end to end (argument text in, answer text out).
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "dispatch/dispatcher.h"
#include "db/pool.h"
#include "temp_db.h"

namespace {

void BM_OpenDatabaseNewFolder(benchmark::State& st) {
  auto root = make_temp_dir();
  int n = 0;
  for (auto _ : st) {
    auto dir = root / std::to_string(n++);
    auto pool = pelto::db::open_database(dir);
    if (!pool.ok()) st.SkipWithError(pool.error().c_str());
    st.PauseTiming();
    pool = pelto::fail("released");
    std::filesystem::remove_all(dir);
    st.ResumeTiming();
  }
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_OpenDatabaseNewFolder)->Unit(benchmark::kMillisecond);

void BM_OpenDatabaseExistingFile(benchmark::State& st) {
  auto dir = make_temp_dir();
  { auto first = pelto::db::open_database(dir); }
  for (auto _ : st) {
    auto pool = pelto::db::open_database(dir);
    if (!pool.ok()) st.SkipWithError(pool.error().c_str());
    st.PauseTiming();
    pool = pelto::fail("released");
    st.ResumeTiming();
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_OpenDatabaseExistingFile)->Unit(benchmark::kMillisecond);

// One invocation as a host makes it: name and JSON text in, the answer's text out.
void dispatch_once(benchmark::State& st, pelto::AppState& state, std::string_view name, std::string_view args) {
  std::string answer;
  bool handled = pelto::dispatch_command(state, name, args, [&](pelto::Outcome outcome) {
    auto text = pelto::response_from_result(outcome);
    answer = text.ok() ? *text : text.error();
  });
  if (!handled || answer.empty()) st.SkipWithError("no answer");
  benchmark::DoNotOptimize(answer);
}

void BM_DispatchGetPreference(benchmark::State& st) {
  auto dir = make_temp_dir();
  pelto::AppState state;
  state.put_pool(*pelto::db::open_database(dir));
  dispatch_once(st, state, "set_preference", R"({"key":"display_unit","value":"sats"})");
  for (auto _ : st) dispatch_once(st, state, "get_preference", R"({"key":"display_unit"})");
  state.take_pool();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_DispatchGetPreference)->Unit(benchmark::kMicrosecond);

void BM_DispatchSetPreference(benchmark::State& st) {
  auto dir = make_temp_dir();
  pelto::AppState state;
  state.put_pool(*pelto::db::open_database(dir));
  for (auto _ : st) dispatch_once(st, state, "set_preference", R"({"key":"display_unit","value":"sats"})");
  state.take_pool();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_DispatchSetPreference)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
