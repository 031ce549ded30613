// The fixture Electrum server (tests/fixtures/electrum-server.js) for benchmarks: started for one
// scenario with a latency added to every response (and any further options of the server), its ports and
// the builder's description read, and stopped when the handle goes away. Needs `npm ci` in tests/fixtures.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "util/json.h"

extern char** environ;

namespace {

struct FixtureServer {
  pid_t pid = -1;
  int stdin_fd = -1;
  pelto::Json ports;
  pelto::Json describe;

  uint16_t tcp() const { return ports["tcp"].get<uint16_t>(); }

  // Null (with a message on stderr) when the server does not come up. `options` are the server's further
  // options ("--wide-tx", "650000", say).
  static std::unique_ptr<FixtureServer> start(const std::string& scenario, const std::string& delay_ms,
                                              const std::vector<std::string>& options = {}) {
    // The source tree holds this file, so the fixture server sits two folders up.
    const std::string script =
        (std::filesystem::path(__FILE__).parent_path().parent_path() / "tests/fixtures/electrum-server.js").string();
    std::vector<std::string> args = {"node", script, "--scenario", scenario, "--delay-ms", delay_ms};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv_c;
    for (auto& a : args) argv_c.push_back(a.data());
    argv_c.push_back(nullptr);
    int in_pipe[2], out_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) return nullptr;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_addclose(&actions, in_pipe[1]);
    posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
    auto server = std::make_unique<FixtureServer>();
    if (posix_spawnp(&server->pid, "node", &actions, nullptr, argv_c.data(), environ) != 0) {
      std::fprintf(stderr, "cannot start node\n");
      return nullptr;
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    server->stdin_fd = in_pipe[1];
    FILE* out = fdopen(out_pipe[0], "r");
    char* line = nullptr;
    size_t cap = 0;
    if (getline(&line, &cap, out) <= 0 || std::string(line).rfind("LISTENING ", 0) != 0) {
      std::fprintf(stderr, "fixture server did not start\n");
      return nullptr;
    }
    server->ports = pelto::Json::parse(std::string(line).substr(10));
    std::ifstream expect_file(server->ports["expect_file"].get<std::string>());
    std::stringstream buf;
    buf << expect_file.rdbuf();
    server->describe = pelto::Json::parse(buf.str());
    return server;
  }

  ~FixtureServer() {
    if (pid <= 0) return;
    close(stdin_fd);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
};

}  // namespace
