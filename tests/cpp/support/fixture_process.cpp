#include "support/fixture_process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "rpc/http_client.h"

extern char** environ;

namespace pelto::testing {

FixtureProcess::FixtureProcess(const std::string& script, std::vector<std::string> args) {
  int in_pipe[2];
  int out_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
  std::string path = std::string(PELTO_SOURCE_DIR) + "/tests/fixtures/" + script;
  std::vector<std::string> argv_s = {"node", path};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  argv_s.push_back("--exit-with-stdin");
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_addclose(&actions, in_pipe[1]);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  int rc = posix_spawnp(&pid_, "node", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in_pipe[0]);
  close(out_pipe[1]);
  if (rc != 0) throw std::runtime_error("could not start node");
  stdin_fd_ = in_pipe[1];

  std::string line;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  while (line.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{out_pipe[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[4096];
    ssize_t n = read(out_pipe[0], buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, static_cast<size_t>(n));
  }
  close(out_pipe[0]);
  if (line.rfind("PORTS ", 0) != 0) throw std::runtime_error("fixture did not start: " + line);
  ports_ = Json::parse(line.substr(6, line.find('\n') - 6));
}

FixtureProcess::~FixtureProcess() {
  if (stdin_fd_ >= 0) close(stdin_fd_);
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

Json fetch_json(const std::string& url) {
  rpc::HttpRequest request;
  request.url = url;
  auto r = rpc::http_exchange(request, rpc::HttpLimits{});
  if (!r.ok()) throw std::runtime_error(r.error());
  return Json::parse(r->body);
}

}  // namespace pelto::testing
