// Alerts and saved addresses:
//  1. check_address_lists over 50 lists of 20 addresses (1,000 addresses, every one paid on the fixture
//     chain, most of them twice and spent once) against the fixture Electrum server on loopback with
//     20 ms added to every response: wall time, round trips, requests and bytes, first check and again.
//  2. evaluate_alerts over 100,000 coins, 10,000 handed-out receive addresses and 1,000 saved addresses:
//     the first run (which records the events) and the time per run after that (nothing new to record,
//     as after most syncs).
//
//   build/bench_alerts [--delay-ms 20]      (needs `npm ci` in tests/fixtures)
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "db/pool.h"
#include "features/address_lists/check.h"
#include "features/alerts/evaluate.h"
#include "fixture_server.h"
#include "temp_db.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

bool exec(pelto::db::Connection& conn, const std::string& sql) {
  auto done = conn.exec(sql);
  if (!done) std::fprintf(stderr, "%s\n", done.error().c_str());
  return done.ok();
}

int bench_check(const std::string& delay) {
  std::fprintf(stderr, "building the fixture chain (about 15 s)...\n");
  auto fixture = FixtureServer::start("bench", delay);
  if (!fixture) return 1;
  const pelto::Json& addresses = fixture->describe["wallets"]["wpkh"]["addresses"][0];
  const fs::path dir = make_temp_dir();
  auto pool = pelto::db::open_database(dir);
  if (!pool) return 1;
  {
    auto conn = (*pool)->get();
    if (!conn) return 1;
    auto tx = pelto::db::Transaction::begin(**conn);
    for (int l = 0; l < 50; ++l) {
      auto list = (*conn)->prepare("INSERT INTO address_lists (id, name, network) VALUES (?1, ?1, 'regtest')");
      list->bind(1, "list-" + std::to_string(l));
      if (!list->run()) return 1;
      for (int a = 0; a < 20; ++a) {
        auto saved = (*conn)->prepare("INSERT INTO saved_addresses (id, list_id, address, position) VALUES (?1,?2,?3,?4)");
        saved->bind_all("s-" + std::to_string(l * 20 + a), "list-" + std::to_string(l),
                        addresses[l * 20 + a].get<std::string>(), int64_t{a + 1});
        if (!saved->run()) return 1;
      }
    }
    auto node = (*conn)->prepare(
        "INSERT INTO node_configs (id, kind, label, host, port, use_tls, enabled, is_default) "
        "VALUES ('n', 'electrum', 'fixture', '127.0.0.1', ?1, 0, 1, 1)");
    node->bind(1, int64_t{fixture->tcp()});
    if (!tx || !node->run() || !(*tx)->commit()) return 1;
  }
  auto lock = std::make_shared<std::mutex>();
  std::printf("check_address_lists: 50 lists x 20 addresses, %s ms per response\n", delay.c_str());
  for (const char* pass : {"first check", "second check"}) {
    pelto::rpc::ElectrumStats traffic;
    const auto start = Clock::now();
    auto result = pelto::address_lists::check_saved_addresses(*pool, lock, std::chrono::seconds(10), &traffic);
    const double wall = seconds_since(start);
    if (!result) {
      std::fprintf(stderr, "check failed: %s\n", result.error().c_str());
      return 1;
    }
    std::printf("  %s: %.3f s wall; checked %lld, newly used %lld, new alerts %lld; round trips %llu, requests %llu, "
                "bytes sent %llu, received %llu\n",
                pass, wall, (long long)result->checked, (long long)result->newly_used, (long long)result->new_alerts,
                (unsigned long long)traffic.round_trips, (unsigned long long)traffic.requests,
                (unsigned long long)traffic.bytes_sent, (unsigned long long)traffic.bytes_received);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}

int bench_evaluate() {
  const fs::path dir = make_temp_dir();
  auto pool = pelto::db::open_database(dir);
  if (!pool) return 1;
  auto conn = (*pool)->get();
  if (!conn) return 1;
  // 10 wallets, each with 1,000 receive rows whose addresses the sync saw used, 10 coins per address;
  // 50 lists of 20 saved addresses, half used; a balance alert per wallet.
  const std::string seed = R"(
    BEGIN;
    INSERT INTO wallets (id, name, custody_type, source_type, network)
      WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9)
      SELECT 'w' || i, 'Wallet ' || i, 'hot_wallet', 'descriptor', 'bitcoin' FROM n;
    INSERT INTO addresses (id, wallet_id, address, keychain, address_index, is_used)
      WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9999)
      SELECT 'a' || i, 'w' || (i % 10), 'addr' || i, 'external', i / 10, 1 FROM n;
    INSERT INTO receive_addresses (id, wallet_id, address_index, address)
      WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9999)
      SELECT 'r' || i, 'w' || (i % 10), i / 10, 'addr' || i FROM n;
    INSERT INTO utxos (id, wallet_id, address_id, txid, vout, amount_sats, spent)
      WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999)
      SELECT 'u' || i, 'w' || ((i / 10) % 10), 'a' || (i / 10), printf('%064d', i), 0, 1000 + i, i % 3 = 0 FROM n;
    INSERT INTO address_lists (id, name)
      WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 49)
      SELECT 'l' || i, 'List ' || i FROM n;
    INSERT INTO saved_addresses (id, list_id, address, position, used_at, received_sats)
      WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 999)
      SELECT 's' || i, 'l' || (i / 20), 'bc1qsaved' || i, i % 20 + 1,
             CASE WHEN i % 2 = 0 THEN '2026-01-01T00:00:00.000Z' END, CASE WHEN i % 2 = 0 THEN 5000 END FROM n;
    INSERT INTO balance_alerts (wallet_id, threshold_sats, is_above)
      WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9)
      SELECT 'w' || i, 1000000, 0 FROM n;
    COMMIT;)";
  if (!exec(**conn, seed)) return 1;
  auto start = Clock::now();
  auto first = pelto::alerts::evaluate_alerts(**conn);
  const double first_wall = seconds_since(start);
  if (!first) {
    std::fprintf(stderr, "evaluation failed: %s\n", first.error().c_str());
    return 1;
  }
  constexpr int kRuns = 20;
  start = Clock::now();
  for (int i = 0; i < kRuns; ++i) {
    auto again = pelto::alerts::evaluate_alerts(**conn);
    if (!again || *again != 0) return 1;
  }
  const double per_run = seconds_since(start) / kRuns;
  start = Clock::now();
  for (int i = 0; i < kRuns; ++i) {
    if (!pelto::alerts::wallet_balance_map(**conn)) return 1;
  }
  const double balances_per_run = seconds_since(start) / kRuns;
  std::printf("evaluate_alerts: 100,000 coins, 10,000 receive rows, 1,000 saved addresses, 10 balance alerts\n");
  std::printf("  first run: %.1f ms, %lld events recorded\n", first_wall * 1000, (long long)*first);
  std::printf("  later runs (nothing new): %.1f ms per run (mean of %d), of which the wallet balances %.1f ms\n",
              per_run * 1000, kRuns, balances_per_run * 1000);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string delay = "20";
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--delay-ms") delay = argv[i + 1];
  }
  if (int failed = bench_evaluate()) return failed;
  return bench_check(delay);
}
