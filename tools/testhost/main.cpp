// pelto-testhost: the back end and the embedded front end on a loopback HTTP port, for browser tests.
// Never installed. Prints "LISTENING <port> <token>" once ready and serves until SIGTERM, SIGINT or SIGHUP,
// then closes its database as the desktop does.
#include <openssl/rand.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <iostream>
#include <list>
#include <mutex>
#include <thread>

#include "bitcoin/secret_screen.h"
#include "dispatch/dispatcher.h"
#include "features/backup/files.h"
#include "features/scores/snapshots.h"
#include "http.h"
#include "runtime/runtime.h"
#include "runtime/working_files.h"
#include "shell/assets.h"
#include "shell/bridge.h"
#include "rpc/tls.h"
#include "host/scripted_dialogs.h"
#include "shell/setup.h"
#include "state.h"
#include "util/json_read.h"
#include "util/url.h"

namespace pelto::testhost {
namespace {

constexpr const char* kBridgePath = "/__bridge.js";
constexpr const char* kTokenCookie = "pelto_token";
// How long a connection may stay silent while its request is read: generous, so that a busy machine never
// trips it. PELTO_TESTHOST_IDLE_SECONDS sets another (the host's own tests use a short one).
constexpr std::chrono::seconds kIdle{30};

std::chrono::seconds idle_time() {
  const char* given = std::getenv("PELTO_TESTHOST_IDLE_SECONDS");
  if (!given) return kIdle;
  char* end = nullptr;
  long seconds = std::strtol(given, &end, 10);
  return *given && !*end && seconds > 0 && seconds <= 3600 ? std::chrono::seconds(seconds) : kIdle;
}

// PELTO_TESTHOST_HOLD_AT names a step of work in progress (a backup step of features/backup/files.h, or
// "renaming <file name>" of runtime/working_files.h): the thread that reaches it prints "HELD <step>" to
// stderr and stops there for good, so that a test can end the host under that work.
void hold_at_named_step(std::string_view step) {
  static const char* const held = std::getenv("PELTO_TESTHOST_HOLD_AT");
  if (!held || step != held) return;
  std::cerr << "HELD " << step << std::endl;
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// A test endpoint's JSON body through the same bounded reader as everything from outside; unreadable
// text reads as a discarded value.
Json read_body(const std::string& body) {
  auto parsed = read_json(body);
  return parsed.ok() ? std::move(parsed).value() : Json(Json::value_t::discarded);
}

// Longer than any command's name, short enough to keep a message on one line.
constexpr size_t kMaxPlainName = 256;

// What an unknown command's answer says: a plain name (lower-case letters, digits and underscores, as every
// command's is) is named unless it looks like a secret; any other name, which may be a secret written
// another way, is not echoed at all.
std::string unknown_command_text(std::string_view name) {
  const bool plain = !name.empty() && name.size() <= kMaxPlainName &&
                     std::all_of(name.begin(), name.end(), [](char c) {
                       return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
                     });
  return plain ? "unknown command: " + bitcoin::quote_input(name) : "unknown command";
}

std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

Response json_response(const Json& value, int status = 200) {
  Response r;
  r.status = status;
  r.body = dump(value);
  return r;
}

std::string random_token() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("the system's random generator failed");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

// Open /__events streams; each event goes to all of them, and a stream whose peer left is dropped.
class EventHub {
 public:
  void add(std::shared_ptr<Stream> stream) {
    std::lock_guard<std::mutex> guard(mu_);
    streams_.push_back(std::move(stream));
  }
  void broadcast(const std::string& event, const Json& payload) {
    std::string frame = "event: " + event + "\ndata: " + dump(payload) + "\n\n";
    std::lock_guard<std::mutex> guard(mu_);
    for (auto it = streams_.begin(); it != streams_.end();) {
      it = (*it)->send(frame) ? std::next(it) : streams_.erase(it);
    }
  }

 private:
  std::mutex mu_;
  std::list<std::shared_ptr<Stream>> streams_;
};

// The one answer of an invocation; a reply dropped without an answer still settles it.
class PendingAnswer {
 public:
  ~PendingAnswer() {
    if (!answered_.exchange(true)) promise_.set_value(fail("the command ended without an answer"));
  }
  void settle(Outcome outcome) {
    if (!answered_.exchange(true)) promise_.set_value(std::move(outcome));
  }
  std::future<Outcome> future() { return promise_.get_future(); }

 private:
  std::promise<Outcome> promise_;
  std::atomic<bool> answered_{false};
};

class TestHost {
 public:
  TestHost(int port, std::string token, std::shared_ptr<ScriptedDialogs> dialogs, std::shared_ptr<EventHub> events,
           AppState& state)
      : port_(port), token_(std::move(token)), dialogs_(std::move(dialogs)), events_(std::move(events)), state_(state) {}

  // A request is served when its Host names this host and it proves it comes from the host's own page or
  // a test. The token in the header or the query proves it: no other page knows it. The cookie does only
  // for reading, or with an Origin that is the host's own: the browser adds it to a request from any page
  // of 127.0.0.1 whatever its port (SameSite does not look at ports), and a page of another origin may
  // still send a plain POST, even though it cannot read the answer.
  bool allowed(const Request& req) const {
    std::string host = req.header("host");
    std::string port = ":" + std::to_string(port_);
    if (host != "127.0.0.1" + port && host != "localhost" + port) return false;
    for (const std::string& presented : {req.header("x-pelto-token"), req.query_param("token")}) {
      if (!presented.empty()) return presented == token_;
    }
    if (req.cookie(kTokenCookie) != token_) return false;
    return req.method == "GET" || req.header("origin") == "http://" + host;
  }

  bool stream(const Request& req, std::shared_ptr<Stream> stream) {
    if (req.path != "/__events" || req.method != "GET" || !allowed(req)) return false;
    if (!stream->send("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
                      "Connection: keep-alive\r\n\r\n: connected\n\n"))
      return true;
    events_->add(std::move(stream));
    return true;
  }

  Response respond(const Request& req) {
    if (!allowed(req)) return text_response(403, "forbidden");
    const std::string& p = req.path;
    if (p.rfind("/__invoke/", 0) == 0) return only(req, "POST", [&] { return invoke(p.substr(10), req.body); });
    if (p == "/__host/ask") return only(req, "POST", [&] { return ask(req.body); });
    if (p == "/__host/open") return only(req, "POST", [&] { return open_file(req.body); });
    if (p == "/__test/dialog") return only(req, "POST", [&] { return queue_dialog(req.body); });
    if (p == "/__test/event") return only(req, "POST", [&] { return send_event(req.body); });
    if (p == "/__test/dialogs") return only(req, "GET", [&] { return json_response(dialogs_->asked_json()); });
    if (p == "/__test/links") return only(req, "GET", [&] { return json_response(links()); });
    // Work a command started and left running after its answer, which a journey waits out before it
    // checks that the work did nothing.
    if (p == "/__test/background") {
      return only(req, "GET", [&] { return json_response(Json{{"daily_snapshot", scores::daily_snapshot_running()}}); });
    }
    if (p == kBridgePath) {
      return only(req, "GET", [&] {
        Response r = text_response(200, shell::testhost_bridge_script());
        r.content_type = "text/javascript; charset=utf-8";
        return r;
      });
    }
    if (p.rfind("/__", 0) == 0) return text_response(404, "not found");
    return only(req, "GET", [&] { return asset(req); });
  }

  Status open_link(const std::string& url) {
    std::lock_guard<std::mutex> guard(mu_);
    links_.push_back(url);
    return {};
  }

 private:
  template <class F>
  Response only(const Request& req, const char* method, F&& answer) {
    if (req.method != method) {
      Response r = text_response(405, "method not allowed");
      r.headers["Allow"] = method;
      return r;
    }
    return answer();
  }

  Response invoke(const std::string& command, const std::string& body) {
    auto pending = std::make_shared<PendingAnswer>();
    std::future<Outcome> answer = pending->future();
    std::string args = body.empty() ? "{}" : body;
    // Commands start on one thread, as on the desktop's main loop; asynchronous ones move to the runtime.
    main_loop().post([this, command, args, pending]() mutable {
      Reply reply = [pending](Outcome outcome) { pending->settle(std::move(outcome)); };
      // The name is judged as the caller meant it: an encoded key is still a key.
      if (!dispatch_command(state_, command, std::string_view(args), reply))
        reply(fail(unknown_command_text(percent_decode(command))));
      pending.reset();
    });
    Outcome outcome = answer.get();
    return json_response(outcome.ok() ? Json{{"ok", outcome.value()}} : Json{{"err", outcome.error()}});
  }

  Response ask(const std::string& body) {
    Json req = read_body(body);
    if (!req.is_object()) return text_response(400, "expected a JSON object");
    auto text_of = [&](const char* key) { return req.contains(key) && req[key].is_string() ? req[key].get<std::string>() : ""; };
    std::promise<bool> promise;
    auto answer = promise.get_future();
    auto shared = std::make_shared<std::promise<bool>>(std::move(promise));
    dialogs_->ask_yes_no(text_of("title"), text_of("message"), [shared](bool yes) { shared->set_value(yes); });
    return json_response(Json{{"ok", answer.get()}});
  }

  // The page's open-file dialog: {title, filter_name, extensions, show_hidden} -> {"ok": path or null}.
  Response open_file(const std::string& body) {
    Json req = read_body(body);
    if (!req.is_object()) return text_response(400, "expected a JSON object");
    DialogRequest request = shell::page_open_request(req);
    // A dialog that can never answer drops `done`; the shared promise then settles as closed.
    struct Settle {
      std::promise<Json> promise;
      bool settled = false;
      ~Settle() {
        if (!settled) promise.set_value(nullptr);
      }
    };
    auto settle = std::make_shared<Settle>();
    auto answer = settle->promise.get_future();
    dialogs_->show_file_dialog(request, [settle](DialogOutcome outcome) {
      settle->settled = true;
      settle->promise.set_value(outcome ? Json(outcome->value) : Json(nullptr));
    });
    settle.reset();
    return json_response(Json{{"ok", answer.get()}});
  }

  Response queue_dialog(const std::string& body) {
    Json answer = read_body(body);
    if (answer.is_discarded() || !dialogs_->queue_json(answer)) return text_response(400, "answer with a path, null or a boolean");
    return json_response(Json{{"ok", nullptr}});
  }

  // Sends an event to the page as the back end would: {"event": name, "payload": value}.
  Response send_event(const std::string& body) {
    Json req = read_body(body);
    if (!req.is_object() || !req.contains("event") || !req["event"].is_string())
      return text_response(400, "expected {\"event\": name, \"payload\": value}");
    state_.host().emit(req["event"].get<std::string>(), req.value("payload", Json()));
    return json_response(Json{{"ok", nullptr}});
  }

  Json links() {
    std::lock_guard<std::mutex> guard(mu_);
    return Json(links_);
  }

  Response asset(const Request& req) {
    shell::AssetResponse a =
        shell::serve_asset(req.path, std::string("<script src=\"") + kBridgePath + "\"></script>");
    Response r;
    r.status = a.status;
    r.content_type = a.content_type;
    r.body = std::move(a.body);
    // No page of another origin may frame the host's pages: the cookie would let a click inside the frame run
    // commands as the host's own page.
    r.headers["Content-Security-Policy"] = a.csp + "; frame-ancestors 'none'";
    r.headers["X-Frame-Options"] = "DENY";
    if (req.query_param("token") == token_)
      r.headers["Set-Cookie"] = std::string(kTokenCookie) + "=" + token_ + "; Path=/; HttpOnly; SameSite=Strict";
    return r;
  }

  static TaskPool& main_loop() {
    static TaskPool* loop = new TaskPool(1);
    return *loop;
  }

  int port_;
  std::string token_;
  std::shared_ptr<ScriptedDialogs> dialogs_;
  std::shared_ptr<EventHub> events_;
  AppState& state_;
  std::mutex mu_;
  std::vector<std::string> links_;
};

int run() {
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);  // every thread inherits the mask
  signal(SIGPIPE, SIG_IGN);

  rpc::install_tls_provider();
  if (std::getenv("PELTO_TESTHOST_HOLD_AT")) {
    backup::set_step_hook(hold_at_named_step);
    working_file_registry().set_step_hook(hold_at_named_step);
  }
  int port = 0;
  int listen_fd = listen_loopback(port);
  if (listen_fd < 0) {
    std::perror("pelto-testhost: listen on 127.0.0.1");
    return 1;
  }
  auto dialogs = std::make_shared<ScriptedDialogs>();
  auto events = std::make_shared<EventHub>();
  TestHost* host_ptr = nullptr;
  HostServices services;
  services.dialogs = dialogs;
  services.emit = [events](const std::string& event, const Json& payload) { events->broadcast(event, payload); };
  services.open_link = [&host_ptr](const std::string& url) { return host_ptr->open_link(url); };
  static AppState state(services);
  const std::string token = random_token();
  static TestHost host(port, token, dialogs, events, state);
  host_ptr = &host;

  if (Status s = shell::setup_app_state(state); !s.ok()) {
    std::cerr << shell::setup_failure_text(s.error()) << std::endl;
    return 101;
  }

  spawn_thread("testhost-http", [listen_fd] {
    serve(listen_fd,
          Handlers{[](const Request& r) { return host.allowed(r); }, [](const Request& r) { return host.respond(r); },
                   [](const Request& r, std::shared_ptr<Stream> s) { return host.stream(r, std::move(s)); }},
          idle_time());
  });
  std::cout << "LISTENING " << port << " " << token << std::endl;

  int sig = 0;
  sigwait(&stop_signals, &sig);
  shell::close_app_state(state);
  std::fflush(nullptr);
  _exit(0);
}

}  // namespace
}  // namespace pelto::testhost

int main() { return pelto::testhost::run(); }
