#include "support/electrum_fixture.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "rpc/tls.h"

extern char** environ;

namespace pelto::test {
namespace {

// One certificate folder per test process: made by the first server, reused by the others.
const std::string& cert_dir() {
  static const std::string dir = [] {
    std::string templ = (std::filesystem::temp_directory_path() / "pelto-test-certs-XXXXXX").string();
    return std::string(::mkdtemp(templ.data()));
  }();
  return dir;
}

}  // namespace

std::unique_ptr<ElectrumFixture> ElectrumFixture::start(const std::string& scenario, std::vector<std::string> options) {
  const std::string script = std::string(PELTO_SOURCE_DIR) + "/tests/fixtures/electrum-server.js";
  std::vector<std::string> args = {"node", script, "--scenario", scenario, "--cert-dir", cert_dir()};
  args.insert(args.end(), options.begin(), options.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int in_pipe[2], out_pipe[2];
  if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe failed";
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  auto fixture = std::unique_ptr<ElectrumFixture>(new ElectrumFixture());
  int rc = ::posix_spawnp(&fixture->pid_, "node", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  fixture->stdin_fd_ = in_pipe[1];
  if (rc != 0) {
    ::close(out_pipe[0]);
    ADD_FAILURE() << "cannot start node: " << rc;
    return nullptr;
  }
  FILE* out = ::fdopen(out_pipe[0], "r");
  char* line = nullptr;
  size_t cap = 0;
  ssize_t n = ::getline(&line, &cap, out);
  std::string text = n > 0 ? std::string(line, static_cast<size_t>(n)) : std::string();
  ::free(line);
  ::fclose(out);
  const std::string prefix = "LISTENING ";
  if (text.rfind(prefix, 0) != 0) {
    ADD_FAILURE() << "fixture server for scenario " << scenario << " did not start (run npm ci in tests/fixtures)";
    return nullptr;
  }
  Json ports = Json::parse(text.substr(prefix.size()));
  fixture->tcp = ports["tcp"].get<uint16_t>();
  fixture->tls = ports["tls"].get<uint16_t>();
  fixture->tls_self_signed = ports["tls_self_signed"].get<uint16_t>();
  fixture->tls_wrong_name = ports["tls_wrong_name"].get<uint16_t>();
  std::ifstream expect(ports["expect_file"].get<std::string>());
  std::stringstream buf;
  buf << expect.rdbuf();
  fixture->describe = Json::parse(buf.str());
  fixture->ca_file = ports["ca_file"].get<std::string>();
  rpc::install_tls_provider_with_extra_roots(fixture->ca_file);
  return fixture;
}

ElectrumFixture::~ElectrumFixture() {
  if (stdin_fd_ >= 0) ::close(stdin_fd_);
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

Json ElectrumFixture::control(const std::string& method) const {
  auto client = rpc::ElectrumClient::connect(plain(), std::chrono::seconds(60), 0);
  if (!client) {
    ADD_FAILURE() << client.error();
    return Json();
  }
  auto answer = (*client)->call(method);
  if (!answer) ADD_FAILURE() << answer.error();
  return answer ? *answer : Json();
}

Json ElectrumFixture::wallet_requests() const {
  const Json stats = control("fixture.stats");
  Json methods = Json::object();
  for (const auto& [method, count] : stats["counts"].items()) {
    if (method.rfind("blockchain.scripthash.", 0) == 0 || method.rfind("blockchain.transaction.", 0) == 0)
      methods[method] = count;
  }
  return {{"methods", methods}, {"histories", stats["histories"].size()}};
}

}  // namespace pelto::test
