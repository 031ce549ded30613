// Inheritance files: the advanced packet of 500 wallets exported as PDF (time and file size), built from a
// real database and rendered in memory; and reading an 8 MiB packet file (time and the peak memory the
// read adds, measured in a child process).
//
//   build/bench_packet_files [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include "child_measure.h"
#include "features/inheritance/packet_builder.h"
#include "features/inheritance/packet_markdown.h"
#include "features/inheritance/packet_reader.h"
#include "pdf/pdf.h"

namespace {

const std::string kZpub =
    "zpub6rFR7y4Q2AijBEqTUquhVz398htDFrtymD9xYYfG1m4wAcvPhXNfE3EfH1r1ADqtfSdVCToUG868RvUUkgDKf31mGDtKsAYz2oz2AGutZYs";

// A data folder with 500 wallets of mixed kinds, some with coins.
const fs::path& wallets_500() {
  static fs::path root = [] {
    fs::path dir = fs::temp_directory_path() / ("pelto-bench-packet-" + std::to_string(getpid()));
    App app(dir);
    auto conn = app.state->connection_from_state();
    (void)(*conn)->exec(
        "INSERT INTO wallets (id, name, custody_type, source_type, descriptor, change_descriptor, xpub, "
        "master_fingerprint, derivation_path, network, last_synced_at) "
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
        "SELECT 'w' || i, 'Wallet number ' || i, 'cold_storage', CASE i % 3 WHEN 0 THEN 'zpub' WHEN 1 THEN 'descriptor' "
        "ELSE 'address' END, 'wpkh([73c5da0a/84h/0h/0h]xpub' || hex(randomblob(52)) || '/0/*)', "
        "'wpkh([73c5da0a/84h/0h/0h]xpub' || hex(randomblob(52)) || '/1/*)', '" + kZpub + "', '73c5da0a', "
        "'m/84''/0''/0''', 'bitcoin', '2025-01-31T10:00:00.000Z' FROM n");
    (void)(*conn)->exec(
        "INSERT INTO utxos (id, wallet_id, txid, vout, amount_sats) "
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
        "SELECT 'u' || i, 'w' || (1 + i % 500), hex(randomblob(32)), 0, i * 1000 FROM n");
    return dir;
  }();
  return root;
}

void BM_ExportPdf500Wallets(benchmark::State& state) {
  App app(wallets_500());
  size_t bytes = 0;
  int pages = 0;
  for (auto _ : state) {
    auto conn = app.state->connection_from_state();
    auto packet = pelto::build_inheritance_packet(*app.state, **conn, true, false);
    if (!packet.ok()) {
      state.SkipWithError(packet.error().c_str());
      break;
    }
    const std::string pdf = pelto::pdf::write_pdf("Pelto recovery packet (watch-only)",
                                                  pelto::render_packet_markdown(*packet));
    bytes = pdf.size();
    pages = 0;
    for (size_t pos = pdf.find("/Type /Page "); pos != std::string::npos; pos = pdf.find("/Type /Page ", pos + 1))
      ++pages;
    benchmark::DoNotOptimize(pdf);
  }
  state.counters["file_KiB"] = static_cast<double>(bytes) / 1024.0;
  state.counters["pages"] = pages;
}
BENCHMARK(BM_ExportPdf500Wallets)->Unit(benchmark::kMillisecond);

// A packet file of exactly 8 MiB: wallets with long descriptors and notes, padded with JSON white space.
const fs::path& packet_8mib() {
  static fs::path file = [] {
    pelto::Packet packet;
    packet.generated_at = "2025-01-31T10:00:00+00:00";
    packet.checklist = pelto::packet_checklist(std::nullopt);
    std::string text;
    for (int i = 0;; ++i) {
      pelto::PacketWallet w;
      w.id = "w" + std::to_string(i);
      w.name = "Wallet " + std::to_string(i);
      w.kind = "descriptor";
      w.source_type = "descriptor";
      w.network = "bitcoin";
      w.custody_type = "cold_storage";
      w.descriptor = "wpkh([73c5da0a/84'/0'/0']" + kZpub + "/0/*)";
      w.change_descriptor = "wpkh([73c5da0a/84'/0'/0']" + kZpub + "/1/*)";
      w.snapshot = pelto::PacketSnapshot{i * 1000, i, "2025-01-31"};
      w.cost_basis.push_back(pelto::PacketLot{std::string(64, 'a'), 0, 1000, "2021-03-04", 1234.5, "a note"});
      packet.wallets.push_back(w);
      if (i % 100 == 0 && (text = pelto::packet_to_json(packet)).size() > pelto::kMaxPacketFileBytes - 200000) break;
    }
    text.append(pelto::kMaxPacketFileBytes - text.size(), ' ');
    fs::path out = fs::temp_directory_path() / ("pelto-bench-packet-" + std::to_string(getpid()) + ".json");
    std::ofstream(out, std::ios::binary) << text;
    return out;
  }();
  return file;
}

// Reads the packet file once in a fresh process (this program run with --read-packet-once): wall seconds
// and peak resident KiB, or a negative time when the read failed.
std::pair<double, long> read_in_fresh_process(const fs::path& file) {
  int fds[2];
  if (pipe(fds) != 0) return {-1, 0};
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    dup2(fds[1], STDOUT_FILENO);
    execl("/proc/self/exe", "bench_packet_files", "--read-packet-once", file.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  char buf[128] = {};
  ssize_t n = read(fds[0], buf, sizeof buf - 1);
  close(fds[0]);
  waitpid(child, nullptr, 0);
  double seconds = -1;
  long peak_kib = 0;
  if (n > 0) std::sscanf(buf, "%lf %ld", &seconds, &peak_kib);
  return {seconds, peak_kib};
}

int read_packet_once(const char* path) {
  auto start = std::chrono::steady_clock::now();
  auto packet = pelto::read_packet_file(pelto::ChosenFile{pelto::ChosenFile::Kind::Path, path});
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.6f %ld\n", packet.ok() ? seconds : -1.0, status_kib("VmHWM:"));
  return 0;
}

// "peak_MiB" is the reading process's peak minus that of the same process reading a one-wallet packet.
void BM_ReadPacket8MiB(benchmark::State& state) {
  const fs::path& file = packet_8mib();
  const fs::path small = fs::path(file).replace_extension(".small.json");
  std::ofstream(small, std::ios::binary) << R"({"format_version":2,"wallets":[]})";
  const long baseline_kib = read_in_fresh_process(small).second;
  for (auto _ : state) {
    auto [seconds, peak_kib] = read_in_fresh_process(file);
    if (seconds < 0) state.SkipWithError("the read failed");
    state.SetIterationTime(seconds);
    state.counters["peak_MiB"] = static_cast<double>(peak_kib - baseline_kib) / 1024.0;
  }
  auto packet = pelto::read_packet_file(pelto::ChosenFile{pelto::ChosenFile::Kind::Path, file.string()});
  state.counters["file_MiB"] = static_cast<double>(fs::file_size(file)) / (1 << 20);
  state.counters["wallets"] = packet.ok() ? static_cast<double>(packet->wallets.size()) : 0;
  fs::remove(small);
}
BENCHMARK(BM_ReadPacket8MiB)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--read-packet-once") == 0) return read_packet_once(argv[2]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(fs::temp_directory_path() / ("pelto-bench-packet-" + std::to_string(getpid())), ec);
  fs::remove(fs::temp_directory_path() / ("pelto-bench-packet-" + std::to_string(getpid()) + ".json"), ec);
  return 0;
}
