// The hostile argument table through the test host's HTTP bridge: a real pelto-testhost process on a fresh
// data folder, every command, every probe. The process stays up, answers each in bounded time, and no
// refusal repeats what was sent.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "dispatch/dispatcher.h"
#include "rpc/http_client.h"
#include "support/hostile_args.h"
#include "support/temp_dir.h"
#include "util/json_read.h"

extern char** environ;

namespace pelto {
namespace {

using testing::kSecretMarker;

// What one answer may take: far above what any command needs, even on a loaded machine, so that only a
// hang or work that grows out of proportion with the input shows (speed is for the benchmarks).
constexpr auto kAnswerBound = std::chrono::seconds(10);

class TestHostProcess {
 public:
  explicit TestHostProcess(const std::filesystem::path& home) {
    const char* bin = std::getenv("PELTO_TESTHOST");
    if (!bin) throw std::runtime_error("PELTO_TESTHOST is not set");
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>(bin), nullptr};
    int rc = posix_spawn(&pid_, bin, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) throw std::runtime_error("could not start the test host");
    FILE* f = fdopen(out[0], "r");
    char line[256] = {0};
    if (!f || !std::fgets(line, sizeof line, f)) throw std::runtime_error("the test host printed nothing");
    char token[128] = {0};
    if (std::sscanf(line, "LISTENING %d %127s", &port_, token) != 2) throw std::runtime_error(line);
    token_ = token;
    std::fclose(f);
  }
  ~TestHostProcess() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  bool running() const {
    int status = 0;
    return waitpid(pid_, &status, WNOHANG) == 0;
  }

  // POST /__invoke/<command> with the raw body; the HTTP status and the answer object.
  std::pair<long, Json> invoke(std::string_view command, const std::string& body) const {
    rpc::HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(port_) + "/__invoke/" + std::string(command);
    request.method = "POST";
    request.body = body;
    request.headers = {"X-Pelto-Token: " + token_, "Content-Type: application/json"};
    rpc::HttpLimits limits;
    // Longer than the bound below, so that a slow answer is measured rather than cut off.
    limits.head = 3 * kAnswerBound;
    limits.body = 3 * kAnswerBound;
    auto r = rpc::http_exchange(request, limits);
    if (!r.ok()) return {0, Json(r.error())};
    auto answer = read_json(r->body);
    return {r->status, answer.ok() ? *answer : Json(r->body)};
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string token_;
};

TEST(TestHostArgs, HostileArgumentsToEveryCommandAnswerInBoundedTimeWithoutQuotingThem) {
  testing::TempDir home;
  TestHostProcess host(home.path());
  for (const auto& probe : testing::hostile_args()) {
    bool readable = probe.text.size() <= kMaxArgsBytes && read_json(probe.text).ok();
    for (const auto& spec : command_table()) {
      auto started = std::chrono::steady_clock::now();
      auto [status, answer] = host.invoke(spec.name, probe.text);
      auto took = std::chrono::steady_clock::now() - started;
      ASSERT_EQ(status, 200) << probe.name << " to " << spec.name << ": " << answer.dump();
      EXPECT_LT(took, kAnswerBound) << probe.name << " to " << spec.name << " took "
                                    << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
      ASSERT_TRUE(answer.is_object() && (answer.contains("ok") || answer.contains("err"))) << answer.dump();
      // A success may read back what an earlier probe stored; a refusal never repeats the arguments.
      if (answer.contains("err")) {
        std::string e = answer["err"].get<std::string>();
        EXPECT_EQ(e.find(kSecretMarker), std::string::npos) << probe.name << " to " << spec.name;
        EXPECT_LT(e.size(), 1000u) << probe.name << " to " << spec.name;
      }
      if (!readable) {
        ASSERT_TRUE(answer.contains("err")) << probe.name << " to " << spec.name;
        std::string expected = "invalid args for command `" + std::string(spec.name) + "`: ";
        EXPECT_EQ(answer["err"].get<std::string>().rfind(expected, 0), 0u) << answer["err"];
      }
    }
    ASSERT_TRUE(host.running()) << "the test host ended after " << probe.name;
  }
  auto [status, answer] = host.invoke("vault_status", "{}");
  EXPECT_EQ(status, 200);
  EXPECT_TRUE(answer.contains("ok")) << answer.dump();
}

}  // namespace
}  // namespace pelto
