// The health score and the privacy dashboard over 50 wallets holding 100,000 coins on 40,000 addresses,
// each dispatched end to end. No node is configured, so the health score's time is its own reading.
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

#include "dispatch/dispatcher.h"
#include "temp_db.h"

namespace {

constexpr int kWallets = 50;
constexpr int kCoinsPerWallet = 2'000;
constexpr int kAddressesPerWallet = 800;  // coins share addresses, so reuse has work to do

// 50 wallets of 800 addresses and 2,000 coins each; a third of the coins carry a cost basis.
void fill_scores(pelto::db::Connection& conn) {
  const char* prefixes[] = {"bc1q", "bc1p", "3", "1"};
  for (int w = 0; w < kWallets; ++w) {
    std::string wallet_id = "wallet-" + std::to_string(w);
    auto wallet = conn.prepare(
        "INSERT INTO wallets (id, name, custody_type, source_type) VALUES (?1, ?1, 'cold_storage', 'descriptor')");
    wallet->bind(1, wallet_id);
    must(wallet->run());
    for (int a = 0; a < kAddressesPerWallet; ++a) {
      auto address = conn.prepare("INSERT INTO addresses (id, wallet_id, address, is_used) VALUES (?1, ?2, ?3, 1)");
      std::string text = std::string(prefixes[a % 4]) + std::string(36, 'x') + std::to_string(w * 1000 + a);
      address->bind_all(wallet_id + "-a" + std::to_string(a), wallet_id, text);
      must(address->run());
    }
    for (int c = 0; c < kCoinsPerWallet; ++c) {
      const int n = w * kCoinsPerWallet + c;
      auto coin = conn.prepare(
          "INSERT INTO utxos (id, wallet_id, address_id, txid, vout, amount_sats, is_change, is_frozen, "
          "acquisition_cost_fiat, acquisition_date) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
      const bool basis = n % 3 == 0;
      coin->bind_all("coin-" + std::to_string(n), wallet_id, wallet_id + "-a" + std::to_string(c % kAddressesPerWallet),
                     std::string(56, 'a') + std::to_string(10'000'000 + n), int64_t(c % 4),
                     int64_t(500 + int64_t(n) * 7919 % 5'000'000), n % 5 == 0, n % 50 == 0,
                     basis ? std::optional<double>(1000.0) : std::nullopt,
                     basis ? std::optional<std::string>("2024-01-02") : std::nullopt);
      must(coin->run());
    }
  }
}

BenchDb& db() {
  static BenchDb instance(fill_scores);
  return instance;
}

void run(benchmark::State& st, const char* command) {
  auto& state = *db().state;
  for (auto _ : st) {
    auto answer = pelto::call_command(state, command);
    if (!answer.ok()) st.SkipWithError(answer.error().c_str());
    benchmark::DoNotOptimize(answer);
  }
}

void BM_HealthScore(benchmark::State& st) { run(st, "get_health_score"); }
void BM_PrivacyDashboard(benchmark::State& st) { run(st, "get_privacy_dashboard"); }
void BM_SecurityScore(benchmark::State& st) { run(st, "get_security_score"); }
void BM_PrivacyScore(benchmark::State& st) { run(st, "get_privacy_score"); }

BENCHMARK(BM_HealthScore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrivacyDashboard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SecurityScore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrivacyScore)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
