// Sync of a wallet against the fixture Electrum server on loopback with a latency added to every
// response, over an unlimited link or one throttled to a rate each way (the fixture server's shaped
// link): the large wallet (1,000 used receive addresses, 200 change addresses, 3,000 transactions), or
// a wallet of the same chain that was never used. Reports wall time, round trips, requests, bytes each
// way, this process's CPU time, the peak memory of the sync itself (the peak is reset once the set-up is
// done), how many scripts the walk asked beyond the point where the stop gap ended it, and a digest of
// every stored row, which must not depend on the link.
//
// A round trip is one exchange of the Electrum client: it sends a set of requests and waits for every
// answer of that set before it sends anything more (the client's `round_trips` count). Over a link of
// L ms per answer, a sync therefore costs at least round trips x L.
//
//   build/bench_sync [--delay-ms 20] [--rate-kbit N] [--wallet big|empty] [-- fixture server options]
// (needs `npm ci` in tests/fixtures). Options after "--" go to the fixture server as they are (a fault
// such as "--drip-ms 1000"); a sync that fails then reports its error and how long it took to fail.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bitcoin/address.h"
#include "bitcoin/hash.h"
#include "bitcoin/descriptors.h"
#include "bitcoin/network.h"
#include "features/sync/sync.h"
#include "electrum/servers.h"
#include "features/wallets/wallet.h"
#include "db/pool.h"
#include "child_measure.h"
#include "fixture_server.h"
#include "temp_db.h"

namespace {

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A keychain of the bench wallet that no transaction pays: the same key, another branch.
std::string unused_branch(std::string descriptor, const char* from, const char* to) {
  descriptor = descriptor.substr(0, descriptor.find('#'));
  return descriptor.replace(descriptor.find(from), std::string(from).size(), to);
}

// SHA-256 of the rows the sync stored, in a fixed order, leaving out row ids and the times of storing.
std::string rows_digest(pelto::db::Connection& conn) {
  static constexpr const char* kRows =
      "SELECT coalesce((SELECT group_concat(r, ';') FROM (SELECT quote(address) || quote(keychain) || "
      "quote(address_index) || quote(derivation_path) || quote(is_used) AS r FROM addresses ORDER BY address)), '') "
      "|| '|' || coalesce((SELECT group_concat(r, ';') FROM (SELECT quote(u.txid) || quote(u.vout) || "
      "quote(u.amount_sats) || quote(a.address) || quote(u.confirmations) || quote(u.block_height) || "
      "quote(u.block_time) || quote(u.is_change) || quote(u.spent) || quote(u.spent_txid) AS r FROM utxos u "
      "LEFT JOIN addresses a ON a.id = u.address_id ORDER BY u.txid, u.vout)), '') || '|' || "
      "coalesce((SELECT group_concat(r, ';') FROM (SELECT quote(txid) || quote(fee_sats) || quote(block_height) || "
      "quote(block_time) || quote(confirmations) || quote(direction) || quote(amount_sats) AS r FROM transactions "
      "ORDER BY txid)), '')";
  auto stmt = conn.prepare(kRows);
  if (!stmt || !*stmt->step()) return "(unreadable)";
  const std::string rows = stmt->column_text(0);
  return pelto::bitcoin::to_hex(pelto::bitcoin::sha256({reinterpret_cast<const uint8_t*>(rows.data()), rows.size()}));
}

}  // namespace

int main(int argc, char** argv) {
  std::string delay = "20", which = "big", rate;
  std::vector<std::string> server_options;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--") {
      server_options.assign(argv + i + 1, argv + argc);
      argc = i;
      break;
    }
  }
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--delay-ms") delay = argv[i + 1];
    if (std::string(argv[i]) == "--rate-kbit") rate = argv[i + 1];
    if (std::string(argv[i]) == "--wallet") which = argv[i + 1];
  }
  if (which != "big" && which != "empty") {
    std::fprintf(stderr, "--wallet is big or empty\n");
    return 2;
  }
  const bool empty = which == "empty";
  std::fprintf(stderr, "building the fixture chain (about 15 s)...\n");
  if (!rate.empty()) server_options.insert(server_options.begin(), {"--rate-kbit", rate});
  auto fixture = FixtureServer::start("bench", delay, server_options);
  if (!fixture) return 1;
  const pelto::Json& ports = fixture->ports;
  const pelto::Json& describe = fixture->describe;
  const pelto::Json& info = describe["wallets"]["wpkh"];
  const pelto::Json& want = describe["states"][0]["wallets"]["wpkh"];
  std::string descriptors[2] = {info["descriptor"].get<std::string>(), info["change_descriptor"].get<std::string>()};
  if (empty) {
    descriptors[0] = unused_branch(descriptors[0], "/0/*", "/7/*");
    descriptors[1] = unused_branch(descriptors[1], "/1/*", "/8/*");
  }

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
    stmt->bind_all(descriptors[0], descriptors[1]);
    if (!stmt->run()) return 1;
  }
  auto wallet = pelto::load_wallet(**conn, "bench");
  if (!wallet) return 1;

  // The same steps as sync_with_electrum, timed apart: derive, connect, scan, store.
  const pelto::bitcoin::Network network = pelto::bitcoin::parse_network("regtest");
  std::vector<pelto::bitcoin::ScriptAt> keychains;
  for (const auto& text : descriptors) {
    auto parsed = std::make_shared<pelto::bitcoin::Descriptor>(*pelto::bitcoin::parse_descriptor(text));
    keychains.push_back([parsed, network](uint32_t i) -> pelto::Result<pelto::bitcoin::ScanBytes> {
      return PELTO_TRY(pelto::bitcoin::derive_at(*parsed, i, network)).script_pubkey;
    });
  }
  pelto::AddressOf address_of = [network](const pelto::bitcoin::ScanBytes& script) {
    return pelto::bitcoin::encode_address(script, network);
  };
  const pelto::rpc::ElectrumServer server{"127.0.0.1", ports["tcp"].get<uint16_t>(), false};
  const long resident_before = reset_peak_kib();
  const double cpu_before = cpu_seconds();
  const auto start = std::chrono::steady_clock::now();
  auto client = pelto::rpc::connect_electrum(server, 10, false);
  if (!client) return 1;
  pelto::bitcoin::ScanParams params;
  params.network = pelto::bitcoin::Network::Regtest;
  auto scan = pelto::bitcoin::full_scan(**client, keychains, params);
  const auto scanned = std::chrono::steady_clock::now();
  const double cpu_scan = cpu_seconds() - cpu_before;
  const long peak_scan = status_kib("VmHWM:");
  if (!scan) {
    std::fprintf(stderr, "scan failed after %.3f s: %s\n",
                 std::chrono::duration<double>(scanned - start).count(), scan.error().c_str());
    return 1;
  }
  auto counts = pelto::write_scan_result(**conn, "bench", *scan, address_of);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double wall_scan = std::chrono::duration<double>(scanned - start).count();
  const double cpu = cpu_seconds() - cpu_before;
  const long peak_sync = status_kib("VmHWM:");
  const pelto::rpc::ElectrumStats traffic = (*client)->stats();
  if (!counts) {
    std::fprintf(stderr, "store failed: %s\n", counts.error().c_str());
    return 1;
  }
  // Scripts asked beyond the end of the walk: the histories asked, less those the stop gap needs after
  // each keychain's last used index.
  auto stats = pelto::rpc::connect_electrum(server, 10, false);
  if (!stats) return 1;
  auto asked = (*stats)->call("fixture.stats");
  if (!asked) return 1;
  const uint64_t histories = (*asked)["counts"].value("blockchain.scripthash.get_history", uint64_t{0});
  uint64_t needed = 0;
  for (const auto& last : scan->last_used) needed += (last ? int64_t(*last) : -1) + 1 + params.stop_gap;

  const int64_t expected_balance = empty ? 0 : want["balance"].get<int64_t>();
  const size_t expected_txs = empty ? 0 : want["transactions"].size();
  std::printf("wallet: %s, %zu transactions (expected %zu)\n", which.c_str(), size_t(counts->new_transactions), expected_txs);
  std::printf("stored: %llu addresses, %llu coins, %llu transactions, balance %lld sats (expected %lld)\n",
              (unsigned long long)counts->new_addresses, (unsigned long long)counts->new_utxos,
              (unsigned long long)counts->new_transactions, (long long)counts->balance_sats,
              (long long)expected_balance);
  std::printf("latency per response: %s ms, link: %s\n", delay.c_str(),
              rate.empty() ? "unlimited" : (rate + " kbit/s each way").c_str());
  std::printf("stored rows digest: %s\n", rows_digest(**conn).c_str());
  std::printf("wall time: %.3f s (scan %.3f s, store %.3f s)\n", wall, wall_scan, wall - wall_scan);
  std::printf("round trips: %llu (x latency: %.3f s)\n", (unsigned long long)traffic.round_trips,
              double(traffic.round_trips) * std::stod(delay) / 1000.0);
  std::printf("requests: %llu, bytes sent: %llu, bytes received: %llu, connections: %llu\n",
              (unsigned long long)traffic.requests, (unsigned long long)traffic.bytes_sent,
              (unsigned long long)traffic.bytes_received, (unsigned long long)traffic.connections);
  std::printf("scripts asked: %llu, beyond the end of the stop gap: %lld\n", (unsigned long long)histories,
              (long long)histories - (long long)needed);
  std::printf("CPU time (this process): %.3f s (scan %.3f s, store %.3f s)\n", cpu, cpu_scan, cpu - cpu_scan);
  std::printf("peak resident memory of the sync: %.1f MiB, %.1f MiB above the %.1f MiB resident before it "
              "(scan %.1f MiB above)\n",
              double(peak_sync) / 1024.0, double(peak_sync - resident_before) / 1024.0,
              double(resident_before) / 1024.0, double(peak_scan - resident_before) / 1024.0);

  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  const bool ok = counts->new_transactions == expected_txs && counts->balance_sats == expected_balance;
  return ok ? 0 : 1;
}
