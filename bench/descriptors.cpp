// Addresses derived per second from a single-key wpkh descriptor and from a 2-of-3 wsh(sortedmulti)
// descriptor: each iteration derives the scripts, key origins and address text at the next index.
#include <benchmark/benchmark.h>

#include "bitcoin/descriptors.h"

namespace {

using namespace pelto::bitcoin;

constexpr const char* kWpkh =
    "wpkh([73c5da0a/84'/0'/0']xpub6CatWdiZiodmUeTDp8LT5or8nmbKNcuyvz7WyksVFkKB4RHwCD3XyuvPEbvqAQY3rAPshWcMLoP2fMFMKHPJ4Ze"
    "ZXYVUhLv1VMrjPC7PW6V/0/*)";
constexpr const char* kWshSortedMulti =
    "wsh(sortedmulti(2,"
    "[73c5da0a/48'/0'/0'/2']xpub6ERApfZwUNrhLCkDtcHTcxd75RbzS1ed54G1LkBUHQVHQKqhMkhgbmJbZRkrgZw4koxb5JaHWkY4ALHY2grBGRjaD"
    "MzQLcgJvLJuZZvRcEL/0/*,"
    "[bd16bee5/48'/0'/0'/2']xpub68NZiKmJWnxxS6aaHmn81bvJeTESw724CRDs6HbuccFQN9Ku14VQrADWgqbhhTHBaohPX4CjNLf9fq9MYo6oDaPPL"
    "PxSb7gwQN3ih19Zm4Y/0/*,"
    "[ffffffff/48'/0'/0'/2']xpub69H7F5d8KSRgmmdJg2KhpAK8SR3DjMwAdkxj3ZuxV27CprR9LgpeyGmXUbC6wb7ERfvrnKZjXoUmmDznezpbZb7ap"
    "6r1D3tgFxHmwMkQTPH/0/*))";

void derive_addresses(benchmark::State& state, const char* text) {
  Descriptor d = *parse_descriptor(text);
  uint32_t index = 0;
  for (auto _ : state) {
    auto r = derive_at(d, index++, Network::Mainnet);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_WpkhAddresses(benchmark::State& state) { derive_addresses(state, kWpkh); }
void BM_WshSortedMulti2of3Addresses(benchmark::State& state) { derive_addresses(state, kWshSortedMulti); }

BENCHMARK(BM_WpkhAddresses);
BENCHMARK(BM_WshSortedMulti2of3Addresses);

}  // namespace

BENCHMARK_MAIN();
