// Time of one vault unlock with the parameters of a new vault (Argon2id 19 MiB, 2 passes, 1 lane, then
// opening the canary), and of sealing and opening one short field.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "crypto/vault.h"

namespace {

std::span<const uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

constexpr std::string_view kPass = "correct horse battery staple";

void BM_UnlockDefaultParameters(benchmark::State& state) {
  auto made = pelto::create_kdf_params(bytes_of(kPass));
  if (!made.ok()) {
    state.SkipWithError(made.error().c_str());
    return;
  }
  for (auto _ : state) {
    auto key = pelto::unlock_with_passphrase(bytes_of(kPass), made->params);
    if (!key.ok()) state.SkipWithError(key.error().c_str());
    benchmark::DoNotOptimize(key);
  }
}
BENCHMARK(BM_UnlockDefaultParameters)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_SealAndOpenField(benchmark::State& state) {
  pelto::VaultKey key;
  for (auto _ : state) {
    auto sealed = pelto::encrypt_blob(key, std::string_view("a node RPC password"));
    auto opened = pelto::decrypt_blob(key, sealed->nonce, sealed->ciphertext);
    benchmark::DoNotOptimize(opened);
  }
}
BENCHMARK(BM_SealAndOpenField);

}  // namespace

BENCHMARK_MAIN();
