// The coin list and the size distribution over 100,000 coins in 50 wallets, each dispatched end to end
// (argument text in, answer text out), for all wallets and for one.
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

#include "dispatch/dispatcher.h"
#include "temp_db.h"

namespace {

constexpr int kWallets = 50;
constexpr int kCoinsPerWallet = 2'000;

// 2,000 coins in each of 50 wallets.
void fill_coins(pelto::db::Connection& conn) {
  for (int w = 0; w < kWallets; ++w) {
    auto wallet = conn.prepare(
        "INSERT INTO wallets (id, name, custody_type, source_type) VALUES (?1, ?1, 'cold_storage', 'descriptor')");
    wallet->bind(1, "wallet-" + std::to_string(w));
    must(wallet->run());
    for (int c = 0; c < kCoinsPerWallet; ++c) {
      auto coin = conn.prepare(
          "INSERT INTO utxos (id, wallet_id, txid, vout, amount_sats, confirmations, block_height, label) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
      const int n = w * kCoinsPerWallet + c;
      // Amounts spread over every bucket, from dust to whales.
      const int64_t amount = (500 + int64_t(n) * 7919 % 5'000) << (n % 14);
      coin->bind_all("coin-" + std::to_string(n), "wallet-" + std::to_string(w),
                     std::string(56, 'a') + std::to_string(10'000'000 + n), int64_t(c % 4), amount,
                     int64_t(n % 500), int64_t(800'000 + n % 500),
                     n % 3 == 0 ? std::optional<std::string>("label " + std::to_string(n)) : std::nullopt);
      must(coin->run());
    }
  }
}

BenchDb& coin_db() {
  static BenchDb db(fill_coins);
  return db;
}

void dispatch(benchmark::State& st, std::string_view name, std::string_view args) {
  auto& db = coin_db();
  size_t bytes = 0;
  for (auto _ : st) {
    std::string answer;
    bool handled = pelto::dispatch_command(*db.state, name, args, [&](pelto::Outcome outcome) {
      if (!outcome.ok()) return;
      auto text = pelto::response_from_result(outcome);
      if (text.ok()) answer = std::move(*text);
    });
    if (!handled || answer.empty()) st.SkipWithError("no answer");
    bytes = answer.size();
    benchmark::DoNotOptimize(answer);
  }
  st.counters["answer_bytes"] = static_cast<double>(bytes);
}

void BM_ListUtxosAllWallets(benchmark::State& st) { dispatch(st, "list_utxos", "{}"); }
BENCHMARK(BM_ListUtxosAllWallets)->Unit(benchmark::kMillisecond);

void BM_ListUtxosOneWallet(benchmark::State& st) {
  dispatch(st, "list_utxos", R"({"filter":{"wallet_id":"wallet-17","include_archived":false}})");
}
BENCHMARK(BM_ListUtxosOneWallet)->Unit(benchmark::kMillisecond);

void BM_UtxoDistributionAllWallets(benchmark::State& st) { dispatch(st, "utxo_distribution", "{}"); }
BENCHMARK(BM_UtxoDistributionAllWallets)->Unit(benchmark::kMillisecond);

void BM_UtxoDistributionOneWallet(benchmark::State& st) {
  dispatch(st, "utxo_distribution", R"({"walletId":"wallet-17","includeArchived":false})");
}
BENCHMARK(BM_UtxoDistributionOneWallet)->Unit(benchmark::kMillisecond);

void BM_TaxReadiness(benchmark::State& st) { dispatch(st, "get_tax_readiness", "{}"); }
BENCHMARK(BM_TaxReadiness)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
