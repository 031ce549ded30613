// Wall time of one spend plan over a wallet of 5,000 spendable coins, per strategy: loading the coins,
// reading their addresses, selecting, signing metadata, change, size and the PSBT, as the Spend page asks
// for it while the user types. The amount needs a few dozen coins; every coin has a cost basis, so the tax
// strategy runs over all of them. A refusal for want of coins also reads every coin's signing metadata, to
// name those no plan could use.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

#include "bitcoin/descriptors.h"
#include "db/pool.h"
#include "features/spending/planning.h"
#include "temp_db.h"

namespace {

using namespace pelto;

constexpr int kCoins = 5000;
constexpr const char* kXpub =
    "xpub6ERApfZwUNrhLCkDtcHTcxd75RbzS1ed54G1LkBUHQVHQKqhMkhgbmJbZRkrgZw4koxb5JaHWkY4ALHY2grBGRjaDMzQLcgJvLJuZZvRcEL";

// One wpkh wallet of kCoins coins on as many receive addresses.
void fill_wallet(db::Connection& conn) {
  const std::string receive = std::string("wpkh([d34db33f/84h/0h/0h]") + kXpub + "/0/*)";
  const std::string change = std::string("wpkh([d34db33f/84h/0h/0h]") + kXpub + "/1/*)";
  auto w = std::move(conn.prepare(
      "INSERT INTO wallets (id, name, custody_type, source_type, descriptor, change_descriptor, network) "
      "VALUES ('w', 'Bench', 'cold_storage', 'descriptor', ?1, ?2, 'bitcoin')")).value();
  w.bind(1, receive).bind(2, change);
  (void)w.run();
  auto d = *bitcoin::parse_descriptor(receive);
  std::mt19937_64 rng(7);
  for (int i = 0; i < kCoins; ++i) {
    const std::string address_id = "a" + std::to_string(i);
    {
      auto a = std::move(conn.prepare(
          "INSERT INTO addresses (id, wallet_id, address, keychain, address_index, is_used) "
          "VALUES (?1, 'w', ?2, 'external', ?3, 1)")).value();
      a.bind(1, address_id).bind(2, bitcoin::derive_at(d, static_cast<uint32_t>(i), bitcoin::Network::Mainnet)->address)
          .bind(3, int64_t{i});
      (void)a.run();
    }
    auto u = std::move(conn.prepare(
        "INSERT INTO utxos (id, wallet_id, address_id, txid, vout, amount_sats, acquisition_cost_fiat, "
        "acquisition_date) VALUES (?1, 'w', ?2, ?3, 0, ?4, ?5, '2021-01-01')")).value();
    char txid[65];
    snprintf(txid, sizeof txid, "%064x", i + 1);
    const int64_t amount = 10'000 + static_cast<int64_t>(rng() % 990'000);
    u.bind(1, "u" + std::to_string(i)).bind(2, address_id).bind(3, std::string(txid)).bind(4, amount)
        .bind(5, static_cast<double>(rng() % 1000));
    (void)u.run();
  }
}

// A database holding that wallet.
BenchDb& wallet() {
  static BenchDb db(fill_wallet);
  return db;
}

// `refused`: the amount is more than the wallet holds, and the plan must fail.
void plan(benchmark::State& state, spending::Optimization optimization, bool refused = false) {
  auto conn = std::move(wallet().pool->get()).value();
  const uint64_t amount_sats = refused ? 100'0000'0000 : 20'000'000;
  spending::SpendRequest request{"w", "bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4", amount_sats, optimization, 5.0,
                                 50'000.0};
  for (auto _ : state) {
    auto r = spending::plan_spend(*conn, request);
    if (r.ok() == refused) state.SkipWithError(r.ok() ? "planned" : r.error().c_str());
    benchmark::DoNotOptimize(r);
  }
}

void BM_PlanSpendTax(benchmark::State& s) { plan(s, spending::Optimization::Tax); }
void BM_PlanSpendPrivacy(benchmark::State& s) { plan(s, spending::Optimization::Privacy); }
void BM_PlanSpendFee(benchmark::State& s) { plan(s, spending::Optimization::Fee); }
void BM_PlanSpendFragmentation(benchmark::State& s) { plan(s, spending::Optimization::Fragmentation); }
void BM_PlanSpendRefused(benchmark::State& s) { plan(s, spending::Optimization::Privacy, true); }

BENCHMARK(BM_PlanSpendTax)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanSpendPrivacy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanSpendFee)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanSpendFragmentation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanSpendRefused)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
