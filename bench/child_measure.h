// Measuring one operation in a child process (wall time and the peak resident memory it added on top of
// what was resident before), and an application state on a real database with scripted dialogs.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "crypto/vault.h"
#include "db/pool.h"
#include "host/scripted_dialogs.h"
#include "state.h"

namespace {

namespace fs = std::filesystem;

long status_kib(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
  }
  return 0;
}

// Lowers the peak resident size (VmHWM) to what is resident now, so that it then tells the peak of what
// runs next; answers what is resident now, in KiB.
long reset_peak_kib() {
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  return status_kib("VmRSS:");
}

struct Measured {
  double seconds = 0;
  double peak_mib = 0;
  bool ok = false;
};

// Runs `work` in a child process: its wall time and the peak resident memory it added.
template <class F>
Measured in_child(F work) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    long before = reset_peak_kib();
    auto start = std::chrono::steady_clock::now();
    bool ok = work();
    Measured m;
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.peak_mib = static_cast<double>(status_kib("VmHWM:") - before) / 1024.0;
    m.ok = ok;
    (void)!write(fds[1], &m, sizeof m);
    _exit(0);
  }
  close(fds[1]);
  Measured m;
  if (read(fds[0], &m, sizeof m) != static_cast<ssize_t>(sizeof m)) m = {};
  close(fds[0]);
  waitpid(child, nullptr, 0);
  return m;
}

struct App {
  std::shared_ptr<pelto::ScriptedDialogs> dialogs = std::make_shared<pelto::ScriptedDialogs>();
  std::unique_ptr<pelto::AppState> state;
  explicit App(const fs::path& dir) {
    pelto::HostServices host;
    host.dialogs = dialogs;
    state = std::make_unique<pelto::AppState>(std::move(host));
    auto pool = pelto::db::open_database(dir);
    if (!pool.ok()) std::abort();
    state->put_pool(*pool);
    state->set_data_dir(dir);
    state->set_vault(std::make_shared<pelto::Vault>());
  }
  void choose(const fs::path& file) {
    dialogs->queue(pelto::DialogOutcome(pelto::ChosenFile{pelto::ChosenFile::Kind::Path, file.string()}));
  }
};

}  // namespace
