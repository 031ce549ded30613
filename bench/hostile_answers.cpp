// A wallet's sync against a hostile fixture server whose answers are as large as the client's caps let
// them be: four made-up histories of 650,000 entries (lines of 60 MiB), or four made-up transactions of
// 650,000 inputs (53 MiB of text each, all held until the batch is whole). Each sync is refused at its
// cap; this reports how long the refusal took and the peak memory it added, in a child process whose
// peak resident size is reset first. The server builds these answers before it says it is listening.
//
//   build/bench_hostile_answers [--runs 3]      (needs `npm ci` in tests/fixtures)
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "features/sync/sync.h"
#include "child_measure.h"
#include "fixture_server.h"
#include "temp_db.h"

namespace {

struct Row {
  const char* name;
  std::vector<std::string> options;
  const char* refusal;  // a part of the text the sync must fail with
};

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--runs") runs = std::stoi(argv[i + 1]);
  }
  const Row rows[] = {
      {"four histories as long as a line may be", {"--long-history", "650000"}, "transactions for this wallet"},
      {"transactions larger than a block can hold", {"--wide-tx", "650000"}, "more than a block can hold"},
  };
  bool all_refused = true;
  for (const auto& row : rows) {
    std::fprintf(stderr, "starting the fixture server for \"%s\"...\n", row.name);
    for (int run = 0; run < runs; ++run) {
      // One server per run: the made-up answers go out once, to the first requests that ask.
      auto fixture = FixtureServer::start("gap", "0", row.options);
      if (!fixture) return 1;
      const pelto::Json& info = fixture->describe["wallets"]["wpkh"];
      BenchDb db([&](pelto::db::Connection& conn) {
        auto server = conn.prepare(
            "INSERT INTO node_configs (id, kind, label, host, port, use_tls, is_default) "
            "VALUES ('e', 'electrum', 'fixture', '127.0.0.1', ?1, 0, 1)");
        server->bind_all(int64_t{fixture->tcp()});
        must(server->run());
        auto wallet = conn.prepare(
            "INSERT INTO wallets (id, name, custody_type, source_type, descriptor, change_descriptor, network) "
            "VALUES ('w', 'w', 'other', 'descriptor', ?1, ?2, 'regtest')");
        wallet->bind_all(info["descriptor"].get<std::string>(), info["change_descriptor"].get<std::string>());
        must(wallet->run());
      });
      const Measured m = in_child([&] {
        pelto::SyncLimits limits;
        limits.answer_timeout = std::chrono::seconds(60);
        auto r = pelto::run_wallet_sync("w", db.pool, db.state->sync_lock_from_state(), limits);
        return !r.ok() && r.error().find(row.refusal) != std::string::npos;
      });
      all_refused = all_refused && m.ok;
      std::printf("%-45s run %d: %s in %.2f s, peak %.0f MiB above what was resident\n", row.name, run + 1,
                  m.ok ? "refused" : "NOT REFUSED", m.seconds, m.peak_mib);
    }
  }
  return all_refused ? 0 : 1;
}
