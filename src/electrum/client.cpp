#include "electrum/client.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "bitcoin/secret_screen.h"
#include "rpc/tls.h"
#include "util/json_read.h"

namespace pelto::rpc {

namespace {

using Clock = std::chrono::steady_clock;

// The server as messages name it: a host holding what looks like a key is not repeated.
std::string endpoint(const ElectrumServer& s) { return bitcoin::quote_input(s.host + ":" + std::to_string(s.port)); }

std::string size_text(size_t bytes) {
  return bytes % (size_t{1} << 20) == 0 ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes) + " bytes";
}

// A wait as messages give it: "10 s", "700 ms".
std::string duration_text(std::chrono::milliseconds timeout) {
  const auto ms = timeout.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// The largest TCP segment either side sends: an Ethernet frame's, under IPv4 and IPv6 alike, so no
// ordinary path changes. Loopback would otherwise carry segments of up to 64 KiB, which a traffic
// shaper with a smaller burst drops every time they are sent again: a black hole that no ICMP answer
// ever reports, so the connection stalls until our timeout, and again on every new connection.
constexpr int kMaxSegment = 1440;

// What an honest answer holds in JSON values beside the entries of its list: the envelope (the object,
// "jsonrpc", the id, the result or error) and at most a merkle proof of a 64-hash branch.
constexpr size_t kValuesBesideList = 128;
// The most values an honest list entry holds: an unspent output is an object of four numbers and texts.
constexpr size_t kValuesPerEntry = 5;

// The values that `answers` honest answers with `entries` list entries in all may hold, saturated.
size_t values_for(size_t entries, size_t answers) {
  size_t in_entries = 0, beside = 0, sum = 0;
  if (__builtin_mul_overflow(entries, kValuesPerEntry, &in_entries) ||
      __builtin_mul_overflow(answers, kValuesBesideList, &beside) || __builtin_add_overflow(in_entries, beside, &sum))
    return SIZE_MAX;
  return sum;
}

std::string ssl_error_text() {
  unsigned long e = ERR_get_error();
  ERR_clear_error();
  if (e == 0) return "TLS failure";
  char buf[256];
  ERR_error_string_n(e, buf, sizeof buf);
  return buf;
}

// Waits until `fd` is ready for `events` or the timeout passes; false on timeout or failure.
bool wait_for(int fd, short events, std::chrono::milliseconds timeout) {
  pollfd p{fd, events, 0};
  for (;;) {
    int r = ::poll(&p, 1, static_cast<int>(std::max<int64_t>(0, timeout.count())));
    if (r < 0 && errno == EINTR) continue;
    return r > 0;
  }
}

}  // namespace

bool names_wallet_data(std::string_view method) {
  for (std::string_view family : {"blockchain.scripthash.", "blockchain.address.", "blockchain.transaction."}) {
    if (method.starts_with(family)) return true;
  }
  return false;
}

// One socket, plain or wrapped in TLS, in non-blocking mode.
class ElectrumSocket {
 public:
  ~ElectrumSocket() {
    if (ssl_) SSL_free(ssl_);
    if (fd_ >= 0) ::close(fd_);
  }

  static Result<std::unique_ptr<ElectrumSocket>> open(const ElectrumServer& server, std::chrono::milliseconds timeout) {
    auto conn = std::unique_ptr<ElectrumSocket>(new ElectrumSocket());
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    std::string port = std::to_string(server.port);
    int gai = ::getaddrinfo(server.host.c_str(), port.c_str(), &hints, &list);
    if (gai != 0) return fail("cannot resolve " + bitcoin::quote_input(server.host) + ": " + ::gai_strerror(gai));
    std::string last = "no address for " + bitcoin::quote_input(server.host);
    const auto deadline = Clock::now() + timeout;
    for (addrinfo* a = list; a; a = a->ai_next) {
      int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
      if (fd < 0) continue;
      // Set before connecting, so that the server's segments are held to it too (it is announced).
      int segment = kMaxSegment;
      ::setsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof segment);
      int r = ::connect(fd, a->ai_addr, a->ai_addrlen);
      if (r != 0 && errno == EINPROGRESS) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (!wait_for(fd, POLLOUT, left)) {
          ::close(fd);
          last = "connection to " + endpoint(server) + " timed out";
          break;
        }
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        r = err == 0 ? 0 : -1;
        errno = err;
      }
      if (r != 0) {
        last = "cannot connect to " + endpoint(server) + ": " + std::strerror(errno);
        ::close(fd);
        continue;
      }
      conn->fd_ = fd;
      break;
    }
    ::freeaddrinfo(list);
    if (conn->fd_ < 0) return fail(last);
    int one = 1;
    ::setsockopt(conn->fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (server.use_tls) PELTO_CHECK(conn->handshake(server, timeout));
    return conn;
  }

  // Sends what it can of `data`; answers the bytes written (0 when the socket is full).
  Result<size_t> send_some(const char* data, size_t size) {
    if (ssl_) {
      size_t written = 0;
      int r = SSL_write_ex(ssl_, data, size, &written);
      if (r == 1) return written;
      int e = SSL_get_error(ssl_, r);
      if (e == SSL_ERROR_WANT_WRITE || e == SSL_ERROR_WANT_READ) return size_t{0};
      return fail("TLS write failed: " + ssl_error_text());
    }
    ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return size_t{0};
    return fail(std::string("write failed: ") + std::strerror(errno));
  }

  // Reads what is there into `buf`; answers the bytes read (0 when nothing is ready). A closed
  // connection is a failure.
  Result<size_t> recv_some(char* buf, size_t size) {
    if (ssl_) {
      size_t got = 0;
      int r = SSL_read_ex(ssl_, buf, size, &got);
      if (r == 1) return got;
      int e = SSL_get_error(ssl_, r);
      if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) return size_t{0};
      if (e == SSL_ERROR_ZERO_RETURN) return fail("the server closed the connection");
      if (e == SSL_ERROR_SYSCALL && ERR_peek_error() == 0) return fail("the server closed the connection");
      return fail("TLS read failed: " + ssl_error_text());
    }
    ssize_t n = ::recv(fd_, buf, size, 0);
    if (n > 0) return static_cast<size_t>(n);
    if (n == 0) return fail("the server closed the connection");
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return size_t{0};
    return fail(std::string("read failed: ") + std::strerror(errno));
  }

  int fd() const { return fd_; }

 private:
  ElectrumSocket() = default;

  Status handshake(const ElectrumServer& server, std::chrono::milliseconds timeout) {
    ssl_ = SSL_new(tls_client_context());
    if (!ssl_) return fail("TLS set-up failed: " + ssl_error_text());
    if (!tls_expect_host(ssl_, server.host))
      return fail("TLS set-up failed for host " + bitcoin::quote_input(server.host));
    SSL_set_fd(ssl_, fd_);
    const auto deadline = Clock::now() + timeout;
    for (;;) {
      int r = SSL_connect(ssl_);
      if (r == 1) return {};
      int e = SSL_get_error(ssl_, r);
      short events = e == SSL_ERROR_WANT_READ ? POLLIN : e == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
      if (events == 0) {
        long verify = SSL_get_verify_result(ssl_);
        if (verify != X509_V_OK) {
          ERR_clear_error();
          return fail("TLS certificate of " + endpoint(server) + " refused: " +
                      X509_verify_cert_error_string(verify));
        }
        return fail("TLS handshake with " + endpoint(server) + " failed: " + ssl_error_text());
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0 || !wait_for(fd_, events, left)) {
        return fail("TLS handshake with " + endpoint(server) + " timed out");
      }
    }
  }

  int fd_ = -1;
  SSL* ssl_ = nullptr;
};

Result<std::unique_ptr<ElectrumClient>> ElectrumClient::connect(const ElectrumServer& server,
                                                                std::chrono::milliseconds timeout, int retries,
                                                                size_t answer_bytes) {
  auto client =
      std::unique_ptr<ElectrumClient>(new ElectrumClient(server, timeout, retries > 0 ? 1 : 0, answer_bytes));
  PELTO_CHECK(client->open());
  return client;
}

ElectrumClient::ElectrumClient(ElectrumServer server, std::chrono::milliseconds timeout, int retries,
                               size_t answer_bytes)
    : server_(std::move(server)), timeout_(timeout), retries_(retries), answer_bytes_(answer_bytes) {}

ElectrumClient::~ElectrumClient() = default;

Status ElectrumClient::open() {
  conn_.reset();
  conn_ = PELTO_TRY(ElectrumSocket::open(server_, timeout_));
  ++stats_.connections;
  chain_checked_ = false;  // whoever answers now has shown nothing yet
  // The greeting goes out with the first batch; its answer is read and dropped.
  Json hello = {{"jsonrpc", "2.0"}, {"id", 0}, {"method", "server.version"}, {"params", {"pelto", "1.4"}}};
  hello_ = hello.dump() + "\n";
  return {};
}

// What the answers of one batch have brought so far. It outlives the connection they came on, so that a
// repeat asks only for what is still missing and the batch's bounds count every connection's answers.
struct BatchProgress {
  explicit BatchProgress(size_t requests) : got(requests) {}
  std::vector<std::optional<ElectrumAnswer>> got;  // by request
  size_t held = 0;     // bytes of the lines that brought answers
  size_t values = 0;   // JSON values of those lines
  size_t entries = 0;  // entries of the answers' result lists
};

// A request asked on one connection, and where its answer goes.
struct PendingRequest {
  const ElectrumRequest* request;
  std::optional<ElectrumAnswer>* answer;
};

Result<std::vector<ElectrumAnswer>> ElectrumClient::batch(const std::vector<ElectrumRequest>& requests,
                                                          const std::function<void()>& while_waiting,
                                                          const ListCap& lists) {
  const bool wallet_data = std::any_of(requests.begin(), requests.end(),
                                       [](const ElectrumRequest& r) { return names_wallet_data(r.method); });
  return run(requests, wallet_data, while_waiting, lists);
}

void ElectrumClient::set_chain_check(ChainCheck check) {
  chain_check_ = std::move(check);
  chain_checked_ = false;
}

Status ElectrumClient::check_chain() {
  auto none = run({}, true, {}, {});
  if (!none) return none.take_error();
  return {};
}

Result<std::vector<ElectrumAnswer>> ElectrumClient::run(const std::vector<ElectrumRequest>& requests, bool wallet_data,
                                                        const std::function<void()>& while_waiting,
                                                        const ListCap& lists) {
  other_chain_ = false;
  if (wallet_data && !chain_check_)
    return fail("a wallet's scripts and transactions go only to a server whose chain has been checked");
  if (requests.empty() && !wallet_data) return std::vector<ElectrumAnswer>{};
  BatchProgress progress(requests.size());
  const std::function<void()>* idle = while_waiting ? &while_waiting : nullptr;
  for (int attempt = 0;; ++attempt) {
    if (!conn_) {
      Status reopened = open();
      if (!reopened) return reopened.take_error();
    }
    bool fatal = false;
    Status done = wallet_data && !chain_checked_ ? pass_chain_check(requests, progress, fatal, idle, lists) : Status{};
    if (done) {
      std::vector<PendingRequest> asked;
      for (size_t i = 0; i < requests.size(); ++i) {
        if (!progress.got[i]) asked.push_back({&requests[i], &progress.got[i]});
      }
      done = exchange(asked, progress, fatal, idle, lists);
    }
    if (done) break;
    conn_.reset();
    if (fatal || attempt >= retries_) return done.take_error();
  }
  std::vector<ElectrumAnswer> answers;
  answers.reserve(requests.size());
  for (auto& g : progress.got) answers.push_back(std::move(*g));
  return answers;
}

Status ElectrumClient::pass_chain_check(const std::vector<ElectrumRequest>& requests, BatchProgress& progress,
                                        bool& fatal, const std::function<void()>*& while_waiting,
                                        const ListCap& lists) {
  std::optional<ElectrumAnswer> shown;
  std::vector<PendingRequest> asked{{&chain_check_->request, &shown}};
  for (size_t i = 0; i < requests.size(); ++i) {
    if (!progress.got[i] && !names_wallet_data(requests[i].method)) asked.push_back({&requests[i], &progress.got[i]});
  }
  PELTO_CHECK(exchange(asked, progress, fatal, while_waiting, lists));
  bool other_chain = false;
  Status passed = chain_check_->accept(*shown, other_chain);
  if (!passed) {
    fatal = true;
    other_chain_ = other_chain;
    return passed;
  }
  chain_checked_ = true;
  return {};
}

Result<Json> ElectrumClient::call(const std::string& method, Json params) {
  auto answers = PELTO_TRY(batch({ElectrumRequest{method, std::move(params)}}));
  return std::move(answers.front());
}

Status ElectrumClient::exchange(const std::vector<PendingRequest>& asked, BatchProgress& progress, bool& fatal,
                                const std::function<void()>*& while_waiting, const ListCap& lists) {
  // Positions below count in `asked`.
  if (asked.empty()) return {};
  ++stats_.round_trips;
  stats_.requests += asked.size();
  std::string out = std::move(hello_);  // bytes waiting to be written
  hello_.clear();
  size_t sent = 0;                        // bytes of `out` written
  std::unordered_map<uint64_t, size_t> slot;  // request id -> position
  slot.reserve(asked.size());
  std::vector<uint64_t> ids(asked.size());
  for (size_t at = 0; at < asked.size(); ++at) {
    ids[at] = next_id_++;
    slot.emplace(ids[at], at);
  }
  size_t missing = asked.size();
  // Requests go out in a sliding window. The server is silent while no answer of ours comes: the answer
  // of the oldest open request is due within the timeout of its going out or of the last answer to
  // arrive, whichever is later, and at the latest some timeouts after its going out. Answers queued
  // behind earlier ones on a slow link so never count as silence; notifications, answers to nothing
  // asked and the bytes of a line not yet whole are no answer and never extend it.
  size_t queued = 0;  // requests put into `out`
  size_t oldest = 0;  // first request without an answer
  std::vector<Clock::time_point> went_out(asked.size());
  Clock::time_point last_answer{};  // when the last answer to a request of this batch was read
  const auto longest_wait = kAnswerWithinTimeouts * timeout_;
  auto deadline = [&] {
    return std::min(std::max(went_out[oldest], last_answer) + timeout_, went_out[oldest] + longest_wait);
  };
  auto queue_more = [&] {
    const auto now = Clock::now();
    const size_t answered = asked.size() - missing;
    while (queued < asked.size() && queued - answered < kMaxInFlight) {
      const auto& r = *asked[queued].request;
      Json line = {{"jsonrpc", "2.0"}, {"id", ids[queued]}, {"method", r.method}, {"params", r.params}};
      out += line.dump();
      out += '\n';
      went_out[queued++] = now;
    }
  };
  queue_more();
  std::string in;
  size_t scanned = 0;  // bytes of `in` known to hold no line break
  size_t& held = progress.held;
  size_t& values = progress.values;
  size_t& entries = progress.entries;
  const size_t answer_values = values_for(lists.per_answer, 1);
  const size_t batch_values = values_for(lists.per_batch, progress.got.size() + 1);  // + a chain check's
  std::vector<char> buf(256 * 1024);
  const std::string where = endpoint(server_);

  auto take = [&](const Json& msg) -> Status {
    if (!msg.is_object()) return fail("unexpected message from " + where);
    auto id_it = msg.find("id");
    if (id_it == msg.end() || id_it->is_null()) return {};  // a notification
    if (!id_it->is_number_unsigned()) return {};
    auto it = slot.find(id_it->get<uint64_t>());
    // The greeting, a stray answer, or one to a request not sent yet.
    if (it == slot.end() || it->second >= queued || *asked[it->second].answer) return {};
    auto& answer = *asked[it->second].answer;
    auto err = msg.find("error");
    if (err != msg.end() && !err->is_null()) {
      std::string text = err->is_object() && err->contains("message") && (*err)["message"].is_string()
                             ? (*err)["message"].get<std::string>()
                             : err->dump();
      answer.emplace(fail(std::move(text)));
    } else {
      auto res = msg.find("result");
      if (res != msg.end() && res->is_array() &&
          (res->size() > lists.per_answer || (entries += res->size()) > lists.per_batch)) {
        fatal = true;
        return fail(lists.refusal);
      }
      answer.emplace(res == msg.end() ? Json() : *res);
    }
    --missing;
    last_answer = Clock::now();
    return {};
  };

  while (missing > 0) {
    bool progress = false;
    queue_more();
    if (sent < out.size()) {
      size_t n = PELTO_TRY(conn_->send_some(out.data() + sent, out.size() - sent));
      sent += n;
      stats_.bytes_sent += n;
      progress |= n > 0;
      if (sent == out.size()) {
        out.clear();
        sent = 0;
      }
    }
    for (;;) {
      size_t n = PELTO_TRY(conn_->recv_some(buf.data(), buf.size()));
      if (n == 0) break;
      progress = true;
      stats_.bytes_received += n;
      in.append(buf.data(), n);
      size_t start = 0;
      for (;;) {
        size_t nl = in.find('\n', scanned);
        if (nl == std::string::npos) break;
        std::string_view line(in.data() + start, nl - start);
        if (line.size() > kMaxResponseLine) {
          fatal = true;
          return fail("a response line from " + where + " is longer than 64 MiB");
        }
        if (line.find_first_not_of(" \t\r") != std::string_view::npos) {
          JsonValueBudget budget{std::min(answer_values, batch_values - values)};
          auto msg = read_json(line, kMaxJsonDepth, nullptr, &budget);
          if (!msg) {
            fatal = true;
            if (budget.exceeded()) return fail(lists.refusal);
            return fail("invalid JSON from " + where + ": " + msg.error());
          }
          const size_t missing_before = missing;
          if (msg->is_array()) {
            for (const auto& m : *msg) PELTO_CHECK(take(m));
          } else {
            PELTO_CHECK(take(*msg));
          }
          if (missing < missing_before) {
            values += budget.used;
            if ((held += line.size()) > answer_bytes_) {
              fatal = true;
              return fail("the answers from " + where + " to one batch take more than " + size_text(answer_bytes_));
            }
          }
        }
        start = nl + 1;
        scanned = start;
      }
      if (start > 0) {
        in.erase(0, start);
        scanned = 0;
      }
      scanned = in.size();
      if (in.size() > kMaxResponseLine) {
        fatal = true;
        return fail("a response line from " + where + " is longer than 64 MiB");
      }
      while (oldest < queued && *asked[oldest].answer) ++oldest;
      // A flood must not keep this loop reading past the deadline.
      if (missing == 0 || (oldest < queued && Clock::now() >= deadline())) break;
    }
    if (missing == 0) break;
    if (sent == out.size() && while_waiting) {
      (*while_waiting)();
      while_waiting = nullptr;
      continue;
    }
    queue_more();
    while (oldest < queued && *asked[oldest].answer) ++oldest;
    const auto now = Clock::now();
    const auto due = deadline();
    if (now >= due) {
      if (now >= went_out[oldest] + longest_wait)
        return fail("request to " + where + " timed out (no answer within " + duration_text(longest_wait) +
                    " of the request)");
      return fail("request to " + where + " timed out (no answer within " + duration_text(timeout_) + ")");
    }
    if (progress) continue;
    short events = POLLIN | (sent < out.size() ? POLLOUT : 0);
    wait_for(conn_->fd(), events, std::chrono::ceil<std::chrono::milliseconds>(due - now));
  }
  return {};
}

}  // namespace pelto::rpc
