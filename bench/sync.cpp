// Sync of a large wallet (1,000 used receive addresses, 200 change addresses, 3,000 transactions)
// against the fixture Electrum server on loopback with 20 ms added to every response. Reports wall
// time, round trips, requests, bytes, this process's CPU time and peak memory, and compares the round
// trips and wall time with the lower bound the scan's batching allows.
//
//   build/bench_sync [--delay-ms 20]      (needs `npm ci` in tests/fixtures)
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bitcoin/address.h"
#include "bitcoin/descriptors.h"
#include "bitcoin/network.h"
#include "features/sync/sync.h"
#include "electrum/servers.h"
#include "features/wallets/wallet.h"
#include "db/pool.h"
#include "fixture_server.h"
#include "temp_db.h"

namespace {

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long peak_rss_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// Batches a keychain's walk needs: batches of 20 until 30 scripts in a row after the last used one.
uint64_t history_batches(int64_t last_used) {
  uint64_t batches = 0;
  for (int64_t next = 0; next - 1 - last_used < 30; next += 20) ++batches;
  return batches;
}

}  // namespace

int main(int argc, char** argv) {
  std::string delay = "20";
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--delay-ms") delay = argv[i + 1];
  }
  std::fprintf(stderr, "building the fixture chain (about 15 s)...\n");
  auto fixture = FixtureServer::start("bench", delay);
  if (!fixture) return 1;
  const pelto::Json& ports = fixture->ports;
  const pelto::Json& describe = fixture->describe;
  const pelto::Json& info = describe["wallets"]["wpkh"];
  const pelto::Json& want = describe["states"][0]["wallets"]["wpkh"];

  std::filesystem::path dir = make_temp_dir();
  auto pool = pelto::db::open_database(dir);
  if (!pool) {
    std::fprintf(stderr, "%s\n", pool.error().c_str());
    return 1;
  }
  auto conn = (*pool)->get();
  {
    auto stmt = (*conn)->prepare(
        "INSERT INTO wallets (id, name, custody_type, source_type, descriptor, change_descriptor, network) "
        "VALUES ('bench', 'bench', 'other', 'descriptor', ?1, ?2, 'regtest')");
    stmt->bind_all(info["descriptor"].get<std::string>(), info["change_descriptor"].get<std::string>());
    if (!stmt->run()) return 1;
  }
  auto wallet = pelto::load_wallet(**conn, "bench");
  if (!wallet) return 1;

  // The same steps as sync_with_electrum, timed apart: derive, connect, scan, store.
  const pelto::bitcoin::Network network = pelto::bitcoin::parse_network("regtest");
  std::vector<pelto::bitcoin::ScriptAt> keychains;
  for (const char* key : {"descriptor", "change_descriptor"}) {
    auto parsed = std::make_shared<pelto::bitcoin::Descriptor>(*pelto::bitcoin::parse_descriptor(info[key].get<std::string>()));
    keychains.push_back([parsed, network](uint32_t i) -> pelto::Result<pelto::bitcoin::ScanBytes> {
      return PELTO_TRY(pelto::bitcoin::derive_at(*parsed, i, network)).script_pubkey;
    });
  }
  pelto::AddressOf address_of = [network](const pelto::bitcoin::ScanBytes& script) {
    return pelto::bitcoin::encode_address(script, network);
  };
  const double cpu_before = cpu_seconds();
  const auto start = std::chrono::steady_clock::now();
  auto client = pelto::rpc::connect_electrum({"127.0.0.1", ports["tcp"].get<uint16_t>(), false}, 10, false);
  if (!client) return 1;
  pelto::bitcoin::ScanParams params;
  params.network = pelto::bitcoin::Network::Regtest;
  auto scan = pelto::bitcoin::full_scan(**client, keychains, params);
  const auto scanned = std::chrono::steady_clock::now();
  const double cpu_scan = cpu_seconds() - cpu_before;
  if (!scan) {
    std::fprintf(stderr, "scan failed: %s\n", scan.error().c_str());
    return 1;
  }
  auto counts = pelto::write_scan_result(**conn, "bench", *scan, address_of);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double wall_scan = std::chrono::duration<double>(scanned - start).count();
  const double cpu = cpu_seconds() - cpu_before;
  const pelto::rpc::ElectrumStats traffic = (*client)->stats();
  if (!counts) {
    std::fprintf(stderr, "store failed: %s\n", counts.error().c_str());
    return 1;
  }
  int64_t last_used[2] = {-1, -1};
  for (const auto& a : want["addresses"]) {
    int k = a["keychain"] == "internal" ? 1 : 0;
    last_used[k] = std::max<int64_t>(last_used[k], a["index"].get<int64_t>());
  }
  const uint64_t history_rounds = std::max(history_batches(last_used[0]), history_batches(last_used[1]));
  const uint64_t lower_bound = history_rounds + 1;  // + the transactions found by the last history batch
  const double bound_wall = double(lower_bound) * std::stod(delay) / 1000.0;

  std::printf("wallet: %zu used receive, %zu used change addresses, %zu transactions (expected %zu)\n",
              size_t(last_used[0] + 1), size_t(last_used[1] + 1), size_t(counts->new_transactions),
              want["transactions"].size());
  std::printf("stored: %llu addresses, %llu coins, %llu transactions, balance %lld sats (expected %lld)\n",
              (unsigned long long)counts->new_addresses, (unsigned long long)counts->new_utxos,
              (unsigned long long)counts->new_transactions, (long long)counts->balance_sats,
              (long long)want["balance"].get<int64_t>());
  std::printf("latency per response: %s ms\n", delay.c_str());
  std::printf("wall time: %.3f s (scan %.3f s, store %.3f s)\n", wall, wall_scan, wall - wall_scan);
  std::printf("round trips: %llu (lower bound %llu: %llu history batches + 1 transaction fetch)\n",
              (unsigned long long)traffic.round_trips, (unsigned long long)lower_bound,
              (unsigned long long)history_rounds);
  std::printf("requests: %llu, bytes sent: %llu, bytes received: %llu, connections: %llu\n",
              (unsigned long long)traffic.requests, (unsigned long long)traffic.bytes_sent,
              (unsigned long long)traffic.bytes_received, (unsigned long long)traffic.connections);
  std::printf("CPU time (this process): %.3f s (scan %.3f s, store %.3f s)\n", cpu, cpu_scan, cpu - cpu_scan);
  std::printf("peak resident memory (this process): %.1f MiB\n", double(peak_rss_kib()) / 1024.0);
  std::printf("lower bound x latency: %.3f s; scan %.2fx, whole sync %.2fx\n", bound_wall, wall_scan / bound_wall,
              wall / bound_wall);

  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  const bool ok = counts->new_transactions == want["transactions"].size() &&
                  counts->balance_sats == want["balance"].get<int64_t>();
  return ok ? 0 : 1;
}
