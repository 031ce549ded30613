// Encrypted export and restore of a 200 MiB database (wall time and peak memory), the cost of the local
// copy made at every start, the checks a restore runs on the database's values, and the refusal of a backup
// whose schema holds many large views. Each measured run happens in a child process whose peak resident size
// is reset first, so "peak_MiB" is what the operation itself added on top of what was resident before.
//
//   build/bench_backup [--benchmark_filter=...]     (PELTO_BENCH_DB_MIB sets the size; default 200)
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "crypto/backup_file.h"
#include "crypto/vault.h"
#include "db/migrations.h"
#include "db/pool.h"
#include "db/stored_kinds.h"
#include "dispatch/dispatcher.h"
#include "features/backup/local_copy.h"
#include "host/scripted_dialogs.h"
#include "state.h"
#include "child_measure.h"
#include "temp_db.h"

namespace {

namespace fs = std::filesystem;
constexpr const char* kPass = "correct horse battery staple";

// A data folder whose database holds about `mib` MiB of incompressible address rows, with a vault.
const fs::path& big_folder() {
  static fs::path root = [] {
    const char* env = std::getenv("PELTO_BENCH_DB_MIB");
    long mib = env ? std::atol(env) : 200;
    fs::path dir = make_temp_dir();
    App app(dir / "source");
    (void)pelto::call_command(*app.state, "vault_init", pelto::Json{{"passphrase", kPass}, {"remember", false}});
    auto conn = app.state->connection_from_state();
    (void)(*conn)->exec("INSERT INTO wallets (id, name, custody_type, source_type) VALUES ('w', 'Big', 'other', 'manual')");
    // About 180 bytes a row with its index entries.
    long rows = mib * 1024 * 1024 / 180;
    (void)(*conn)->exec(
        "INSERT INTO addresses (id, wallet_id, address, label) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
        "FROM n WHERE i < " + std::to_string(rows) + ") SELECT 'a' || i, 'w', 'bc1q' || hex(randomblob(16)), "
        "hex(randomblob(24)) FROM n");
    (void)(*conn)->exec("PRAGMA wal_checkpoint(TRUNCATE)");
    return dir;
  }();
  return root;
}

void report(benchmark::State& state, const Measured& m) {
  if (!m.ok) state.SkipWithError("the operation failed");
  state.SetIterationTime(m.seconds);
  state.counters["peak_MiB"] = m.peak_mib;
  state.counters["db_MiB"] = static_cast<double>(fs::file_size(big_folder() / "source" / "pelto.db")) / (1 << 20);
}

void BM_ExportEncrypted(benchmark::State& state) {
  const fs::path& root = big_folder();
  for (auto _ : state) {
    report(state, in_child([&] {
      App app(root / "source");
      (void)pelto::call_command(*app.state, "vault_unlock", pelto::Json{{"passphrase", kPass}, {"remember", false}});
      app.choose(root / "big.peltobak");
      return pelto::call_command(*app.state, "export_encrypted_backup").ok();
    }));
  }
}
BENCHMARK(BM_ExportEncrypted)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RestoreEncrypted(benchmark::State& state) {
  const fs::path& root = big_folder();
  for (auto _ : state) {
    std::error_code ec;
    fs::remove_all(root / "target", ec);
    report(state, in_child([&] {
      App app(root / "target");
      app.choose(root / "big.peltobak");
      (void)pelto::call_command(*app.state, "pick_backup_to_restore");
      return pelto::call_command(*app.state, "restore_encrypted_backup", pelto::Json{{"passphrase", kPass}}).ok();
    }));
  }
}
BENCHMARK(BM_RestoreEncrypted)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// A genuine export, decrypted, given `views` views of 60 KB each (a CASE of 4,200 arms) written straight
// into its schema table, and sealed again under the same header and key: what a hostile file looks like.
fs::path backup_with_large_schema(const fs::path& root, int views) {
  App source(root / "schema-source");
  (void)pelto::call_command(*source.state, "vault_init", pelto::Json{{"passphrase", kPass}, {"remember", false}});
  const fs::path exported = root / "schema-genuine.peltobak";
  source.choose(exported);
  if (!pelto::call_command(*source.state, "export_encrypted_backup").ok()) std::abort();
  std::ifstream in(exported, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto parts = pelto::split_backup_file(file);
  if (!parts) std::abort();
  auto header = pelto::read_backup_header(parts->header);
  auto key = pelto::derive_vault_key(std::span(reinterpret_cast<const uint8_t*>(kPass), std::strlen(kPass)),
                                     pelto::kdf_params_of(*header));
  auto plain = pelto::decrypt_with_header(*key, parts->nonce, parts->sealed, parts->associated_data);
  if (!plain) std::abort();

  const fs::path work = root / "schema-crafted.db";
  std::ofstream(work, std::ios::binary).write(reinterpret_cast<const char*>(plain->data()),
                                               static_cast<std::streamsize>(plain->size()));
  {
    auto conn = pelto::db::Connection::open(work.string());
    must((*conn)->exec("PRAGMA writable_schema = ON"));
    std::string arms;
    for (int i = 0; i < 4200; ++i) arms += "WHEN 1 THEN 1 ";
    auto insert = (*conn)->prepare(
        "INSERT INTO sqlite_master WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
        "SELECT 'view', 'v' || i, 'v' || i, 0, 'CREATE VIEW v' || i || ' AS SELECT CASE ' || ?2 || 'END' FROM n");
    if (!insert.ok()) std::abort();
    must(insert->bind(1, static_cast<int64_t>(views)).bind(2, arms).run());
  }
  std::ifstream crafted_in(work, std::ios::binary);
  std::vector<uint8_t> crafted((std::istreambuf_iterator<char>(crafted_in)), std::istreambuf_iterator<char>());
  fs::remove(work);
  auto sealed = pelto::seal_backup_file(*key, *header, crafted);
  const fs::path out = root / "schema-crafted.peltobak";
  std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(sealed->data()),
                                              static_cast<std::streamsize>(sealed->size()));
  return out;
}

// The restore of that file, which must refuse it, into a new data folder.
void BM_RestoreRefusesLargeSchema(benchmark::State& state) {
  const fs::path root = make_temp_dir();
  const fs::path file = backup_with_large_schema(root, static_cast<int>(state.range(0)));
  // The making freed heap (the key derivation's among it) that the child would reuse unseen.
  malloc_trim(0);
  for (auto _ : state) {
    Measured m = in_child([&] {
      App app(root / "target");
      app.choose(file);
      (void)pelto::call_command(*app.state, "pick_backup_to_restore");
      auto out = pelto::call_command(*app.state, "restore_encrypted_backup", pelto::Json{{"passphrase", kPass}});
      return !out.ok() && out.error() == "the backup doesn't contain a valid Pelto database";
    });
    if (!m.ok) state.SkipWithError("the file was not refused as a foreign database");
    state.SetIterationTime(m.seconds);
    state.counters["peak_MiB"] = m.peak_mib;
    state.counters["file_MiB"] = static_cast<double>(fs::file_size(file)) / (1 << 20);
  }
  std::error_code ec;
  fs::remove_all(root, ec);
}
BENCHMARK(BM_RestoreRefusesLargeSchema)->Arg(100)->Arg(1000)->Arg(7000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Two checks a restore runs on the large database, read from its own file: the integrity check, and the
// check of every stored value against its column's rules, which the restore adds after it.
void BM_RestoreIntegrityCheck(benchmark::State& state) {
  const fs::path& root = big_folder();
  for (auto _ : state) {
    report(state, in_child([&] {
      auto conn = pelto::db::Connection::open((root / "source" / "pelto.db").string());
      if (!conn.ok()) return false;
      auto stmt = (*conn)->prepare("PRAGMA integrity_check");
      return stmt.ok() && stmt->step().ok() && stmt->column_text(0) == "ok";
    }));
  }
}
BENCHMARK(BM_RestoreIntegrityCheck)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Arg 0: the large database of addresses. Arg 1: one of about the same size whose rows are coins, each on
// an address of its own and paid by a transaction of its own, so that every coin's reference to its
// address is looked up in a large table. Arg 2: those coins dealt out to 10,000 wallets in turn, so that
// one wallet's coins lie all over the table when they are read in wallet order.
fs::path database_of_coins(int wallets) {
  const fs::path dir = big_folder() / ("coins-" + std::to_string(wallets));
  const fs::path file = dir / "pelto.db";
  if (fs::exists(file)) return file;
  fs::create_directories(dir);
  auto conn = pelto::db::Connection::open(file.string());
  if (!conn.ok()) std::abort();
  must(pelto::db::migrate(**conn));
  const char* env = std::getenv("PELTO_BENCH_DB_MIB");
  // About 560 bytes a coin with its address, its payment and their index entries.
  const long rows = (env ? std::atol(env) : 200) * 1024 * 1024 / 560;
  must((*conn)->exec(
      "BEGIN; INSERT INTO wallets (id, name, custody_type, source_type) WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL "
      "SELECT i + 1 FROM k WHERE i < " + std::to_string(wallets - 1) + ") SELECT 'w' || i, 'Big', 'other', "
      "'descriptor' FROM k; CREATE TEMP TABLE n AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
      std::to_string(rows) + ") SELECT i, lower(hex(randomblob(32))) AS txid FROM n; "
      "INSERT INTO addresses (id, wallet_id, address, keychain, address_index, is_used) SELECT 'a' || i, 'w0', "
      "'bc1q' || lower(hex(randomblob(20))), 'external', i, 1 FROM n; "
      "INSERT INTO transactions (id, wallet_id, txid, fee_sats, direction, amount_sats) SELECT 't' || i, 'w0', txid, "
      "141, 'incoming', 1000 + i FROM n; "
      "INSERT INTO utxos (id, wallet_id, address_id, txid, vout, amount_sats, label) SELECT 'c' || i, 'w' || (i % " +
      std::to_string(wallets) + "), 'a' || (abs(random()) % " + std::to_string(rows) + " + 1), txid, 0, 1000 + i, "
      "'coin ' || i FROM n; COMMIT"));
  return file;
}

void BM_RestoreStoredValuesCheck(benchmark::State& state) {
  const fs::path file = state.range(0) == 0 ? big_folder() / "source" / "pelto.db"
                                             : database_of_coins(state.range(0) == 1 ? 1 : 10'000);
  for (auto _ : state) {
    report(state, in_child([&] {
      auto conn = pelto::db::Connection::open(file.string());
      return conn.ok() && pelto::db::check_stored_kinds(**conn).ok();
    }));
    state.counters["db_MiB"] = static_cast<double>(fs::file_size(file)) / (1 << 20);
  }
}
BENCHMARK(BM_RestoreStoredValuesCheck)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// What start-up pays: opening the database alone, and the local copy it then makes.
void BM_StartupOpenOnly(benchmark::State& state) {
  const fs::path& root = big_folder();
  for (auto _ : state) {
    report(state, in_child([&] { return pelto::db::open_database(root / "source").ok(); }));
  }
}
BENCHMARK(BM_StartupOpenOnly)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_StartupOpenAndLocalCopy(benchmark::State& state) {
  const fs::path& root = big_folder();
  for (auto _ : state) {
    report(state, in_child([&] {
      auto pool = pelto::db::open_database(root / "source");
      return pool.ok() && pelto::backup::make_local_backup(root / "source", **pool).ok();
    }));
  }
}
BENCHMARK(BM_StartupOpenAndLocalCopy)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(big_folder(), ec);
  return 0;
}
