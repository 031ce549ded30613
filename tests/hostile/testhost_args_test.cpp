// The hostile argument table through the test host's HTTP bridge: a real pelto-testhost process on a fresh
// data folder, every command, every probe. The process stays up, answers each in bounded time, and no
// refusal repeats what was sent.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "bitcoin/secret_screen.h"
#include "dispatch/dispatcher.h"
#include "rpc/http_client.h"
#include "support/hostile_args.h"
#include "support/temp_dir.h"
#include "util/json_read.h"

extern char** environ;

namespace pelto {
namespace {

using testing::kAnswerBound;
using testing::kSecretMarker;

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

  int port() const { return port_; }
  const std::string& token() const { return token_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string token_;
};

// A raw connection to the host: what a client that misbehaves at the HTTP level sends and gets.
class RawConnection {
 public:
  explicit RawConnection(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
      throw std::runtime_error("could not connect to the test host");
    // Only a guard against hanging forever: every wait below ends on what the host does.
    timeval guard{60, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
  }
  ~RawConnection() { ::close(fd_); }
  void send(const std::string& data) { ASSERT_EQ(::send(fd_, data.data(), data.size(), MSG_NOSIGNAL), ssize_t(data.size())); }
  // Everything the host sends until it closes the connection, and whether it did close it.
  std::pair<std::string, bool> read_until_closed() {
    std::string got;
    char buf[4096];
    for (;;) {
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n == 0) return {got, true};
      if (n < 0) return {got, errno == ECONNRESET};
      got.append(buf, static_cast<size_t>(n));
    }
  }

 private:
  int fd_ = -1;
};

TEST(TestHostHttp, ARequestIsRefusedOnItsHeadBeforeItsBodyIsRead) {
  testing::TempDir home;
  TestHostProcess host(home.path());
  const std::string origin = "127.0.0.1:" + std::to_string(host.port());
  struct Case {
    const char* name;
    std::string headers;
  } cases[] = {
      {"wrong token", "Host: " + origin + "\r\nX-Pelto-Token: 0123\r\n"},
      {"no token", "Host: " + origin + "\r\n"},
      {"right token, foreign host", "Host: example.com\r\nX-Pelto-Token: " + host.token() + "\r\n"},
  };
  for (const auto& c : cases) {
    RawConnection conn(host.port());
    // A body of 60 MB is announced and never sent: the refusal must come without it.
    conn.send("POST /__invoke/vault_status HTTP/1.1\r\n" + c.headers + "Content-Length: 60000000\r\n\r\n");
    auto [got, closed] = conn.read_until_closed();
    EXPECT_EQ(got.rfind("HTTP/1.1 403 ", 0), 0u) << c.name << ": " << got;
    EXPECT_TRUE(closed) << c.name;
  }
  EXPECT_EQ(host.invoke("vault_status", "{}").first, 200);
}

TEST(TestHostHttp, AConnectionThatGoesQuietIsClosed) {
  testing::TempDir home;
  setenv("PELTO_TESTHOST_IDLE_SECONDS", "1", 1);
  TestHostProcess host(home.path());
  unsetenv("PELTO_TESTHOST_IDLE_SECONDS");
  const std::string origin = "127.0.0.1:" + std::to_string(host.port());
  const std::string sent[] = {
      "",
      "POST /__invoke/vault_status HTTP/1.1\r\nHost: " + origin + "\r\n",
      "POST /__invoke/vault_status HTTP/1.1\r\nHost: " + origin + "\r\nX-Pelto-Token: " + host.token() +
          "\r\nContent-Length: 10\r\n\r\n{",
  };
  for (const auto& text : sent) {
    RawConnection conn(host.port());
    if (!text.empty()) conn.send(text);
    auto [got, closed] = conn.read_until_closed();
    EXPECT_TRUE(closed) << "after sending " << text.size() << " bytes";
    EXPECT_EQ(got.find("200 OK"), std::string::npos) << got;
  }
  // A request sent promptly is answered as ever.
  auto [status, answer] = host.invoke("vault_status", "{}");
  EXPECT_EQ(status, 200);
  EXPECT_TRUE(answer.contains("ok")) << answer.dump();
}

TEST(TestHostHttp, AnUnknownCommandIsNamedOnlyWhenItIsNoSecret) {
  testing::TempDir home;
  TestHostProcess host(home.path());
  const std::string wif = "5HueCGU8rMjxEXxiPuD5BDku4MkFqeZyd4dZ1jvhTVqvbTLvyTJ";
  const std::string long_name(200, 'n');
  // Only a plain name is named, and then only when it is no secret: a name that is not plain is not echoed.
  const std::pair<std::string, std::string> cases[] = {
      {wif, "unknown command"},
      {"xprv" + std::string(30, 'a'), std::string("unknown command: ") + bitcoin::kNotShownInput},
      {"key%3A" + wif, "unknown command"},
      {wif.substr(0, 20) + "%42" + wif.substr(21), "unknown command"},
      {"%2535" + wif.substr(1), "unknown command"},
      {"key" + wif, "unknown command"},
      {"no-such-command", "unknown command"},
      {long_name, "unknown command: " + std::string(64, 'n') + "\u2026"},
      {"no_such_command", "unknown command: no_such_command"},
  };
  for (const auto& [name, message] : cases) {
    auto [status, answer] = host.invoke(name, "{}");
    EXPECT_EQ(status, 200);
    EXPECT_EQ(answer, (Json{{"err", message}})) << name;
  }
}

TEST(TestHostArgs, HostileArgumentsToEveryCommandAnswerInBoundedTimeWithoutQuotingThem) {
  testing::TempDir home;
  TestHostProcess host(home.path());
  for (const auto& probe : testing::hostile_args()) {
    bool readable = probe.text.size() <= kMaxArgsBytes && read_json(probe.text).ok();
    for (const auto& entry : command_table()) {
      auto started = std::chrono::steady_clock::now();
      auto [status, answer] = host.invoke(entry.name, probe.text);
      auto took = std::chrono::steady_clock::now() - started;
      ASSERT_EQ(status, 200) << probe.name << " to " << entry.name << ": " << answer.dump();
      EXPECT_LT(took, kAnswerBound) << probe.name << " to " << entry.name << " took "
                                    << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
      ASSERT_TRUE(answer.is_object() && (answer.contains("ok") || answer.contains("err"))) << answer.dump();
      // A success may read back what an earlier probe stored; a refusal never repeats the arguments.
      if (answer.contains("err")) {
        std::string e = answer["err"].get<std::string>();
        EXPECT_EQ(e.find(kSecretMarker), std::string::npos) << probe.name << " to " << entry.name;
        EXPECT_LT(e.size(), 1000u) << probe.name << " to " << entry.name;
      }
      if (!readable) {
        ASSERT_TRUE(answer.contains("err")) << probe.name << " to " << entry.name;
        std::string expected = "invalid args for command `" + std::string(entry.name) + "`: ";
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
