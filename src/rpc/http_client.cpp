/*
 * Runs one HTTP exchange and follows its redirects by hand. http_exchange builds a fresh curl easy
 * handle for each hop and attaches a Transfer, which the header, body and progress callbacks fill
 * in. It runs the handle through perform, which polls a multi handle so that the head and body
 * windows are checked at least every 100 ms. The header callback decides when the final head has
 * arrived; that starts the body window and lets the body callback keep bytes. Each hop then either
 * returns the answer or resolves Location and goes round again, with comparable_origin deciding
 * whether the origin header still goes along.
 */
#include "rpc/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

#include "rpc/tls.h"

namespace pelto::rpc {
namespace {

using Clock = std::chrono::steady_clock;

// curl_global_init must not run concurrently with other curl calls, so call_once runs it exactly
// once, on the first exchange from any thread.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// These deleters let unique_ptr free curl's objects on every return path of a hop, the early
// failures included.
struct CurlDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using CurlPtr = std::unique_ptr<CURL, CurlDeleter>;
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;
using UrlPtr = std::unique_ptr<CURLU, UrlDeleter>;

// What one hop of the exchange saw, and the limits it enforces from curl's callbacks.
struct Transfer {
  // Points at the caller's limits, which http_exchange holds by reference for the whole exchange.
  const HttpLimits* limits = nullptr;
  // One deadline for all hops, copied in from http_exchange.
  Clock::time_point head_deadline;
  // Unset until the final head ends; until then no body window is running.
  std::optional<Clock::time_point> body_deadline;
  long status = 0;
  std::string reason;
  std::optional<std::string> location;
  // Set once a blank line ends a head that is neither interim nor a redirect about to be followed;
  // from then on the body is kept.
  bool final_head = false;
  std::string body;
  std::string failure;  // our own reason for aborting, when we abort
};

// 304 is not listed, so a 304 comes back as an ordinary answer.
bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Header lines arrive with their CR LF, which this strips along with spaces.
std::string trim(std::string s) {
  auto not_space = [](unsigned char c) { return !std::isspace(c); };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), not_space));
  s.erase(std::find_if(s.rbegin(), s.rend(), not_space).base(), s.end());
  return s;
}

// curl calls this once per header line of every head, 1xx heads included, and also for the status
// line and the blank line that ends a head. Returning the full length keeps the transfer going.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string line(data, size * count);
  // Reset so that a Location from an earlier interim or redirect head does not carry into this
  // one. For example, "HTTP/1.1 302 Found" gives status 302 and reason "Found".
  if (line.rfind("HTTP/", 0) == 0) {
    // A new status line: an interim answer, a redirect or the final one.
    t->location.reset();
    t->reason.clear();
    size_t sp = line.find(' ');
    if (sp != std::string::npos) {
      t->status = std::strtol(line.c_str() + sp + 1, nullptr, 10);
      size_t sp2 = line.find(' ', sp + 1);
      if (sp2 != std::string::npos) t->reason = trim(line.substr(sp2 + 1));
    }
  } else if (line == "\r\n" || line == "\n") {
    // With max_redirects 0, even a 302 with a Location is final, so its body is kept and returned
    // as the answer.
    bool interim = t->status >= 100 && t->status < 200;
    bool hop = is_redirect(t->status) && t->location && t->limits->max_redirects > 0;
    if (!interim && !hop) {
      t->final_head = true;
      t->body_deadline = Clock::now() + t->limits->body;
    }
  } else {
    // Header names are case-insensitive, so "LOCATION: /v1" is matched too and gives "/v1".
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string name = line.substr(0, colon);
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
      if (name == "location") t->location = trim(line.substr(colon + 1));
    }
  }
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  // A redirect body is dropped here, and it does not count toward max_body either.
  if (!t->final_head) return n;  // the body of a redirect is not kept
  // Returning 0 instead of n makes curl abort with a write error. The text set here is what
  // http_exchange reports instead of curl's. For example, with the 4 MiB default the message says
  // "larger than 4 MiB".
  if (t->body.size() + n > t->limits->max_body) {
    t->failure = "the answer is larger than " + std::to_string(t->limits->max_body / (1024 * 1024)) + " MiB";
    return 0;
  }
  t->body.append(data, n);
  return n;
}

// Whether one of the two windows has closed; sets the reason when it has.
bool window_closed(Transfer* t) {
  // Once total is set, CURLOPT_TIMEOUT_MS alone limits the exchange.
  if (t->limits->total) return false;  // curl's own timeout applies
  auto now = Clock::now();
  // Rounds up to whole seconds: 8000 ms gives "8" and 1500 ms gives "2".
  auto seconds = [](std::chrono::milliseconds ms) { return std::to_string((ms.count() + 999) / 1000); };
  if (!t->final_head && now >= t->head_deadline) {
    t->failure = "no answer within " + seconds(t->limits->head) + " seconds";
    return true;
  }
  if (t->body_deadline && now >= *t->body_deadline) {
    t->failure = "the answer's body took longer than " + seconds(t->limits->body) + " seconds";
    return true;
  }
  return false;
}

// A non-zero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK; window_closed has already
// set the reason.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return window_closed(static_cast<Transfer*>(user)) ? 1 : 0;
}

struct MultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

// Runs the transfer, waking at least every 100 ms so that the windows close on time (curl's own
// progress callback may be a second late on an idle connection).
CURLcode perform(CURL* c, Transfer* t) {
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  // Without a multi handle, this falls back to a blocking perform, where only the progress
  // callback and CURLOPT_TIMEOUT_MS guard the windows.
  if (!multi || curl_multi_add_handle(multi.get(), c) != CURLM_OK) return curl_easy_perform(c);
  CURLcode result = CURLE_OK;
  int running = 1;
  while (running) {
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    if (!running) break;
    if (window_closed(t)) {
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    // Sleeps at most 100 ms waiting for socket activity, then goes round to check the windows
    // again.
    curl_multi_poll(multi.get(), nullptr, 0, 100, nullptr);
  }
  int left = 0;
  // When the transfer finished, its DONE message carries curl's own result. When a window closed
  // first, there is no such message and the abort code stays.
  while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left)) {
    if (msg->msg == CURLMSG_DONE && msg->easy_handle == c) result = msg->data.result;
  }
  // Detached before the multi handle is cleaned up, so that CurlPtr can still free the easy handle
  // afterwards.
  curl_multi_remove_handle(multi.get(), c);
  return result;
}

// The process-wide TLS set-up applied to a curl handle: its versions, suites, groups and roots.
void apply_tls_policy(CURL* h, const HttpLimits& limits) {
  const TlsSettings& tls = tls_settings();
  curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(h, CURLOPT_TLS13_CIPHERS, tls.tls13_suites);
  curl_easy_setopt(h, CURLOPT_SSL_CIPHER_LIST, tls.tls12_ciphers);
  curl_easy_setopt(h, CURLOPT_SSL_EC_CURVES, tls.groups);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // A ca_file replaces the system roots for this handle; it is not added to them.
  if (!limits.ca_file.empty()) {
    curl_easy_setopt(h, CURLOPT_CAINFO, limits.ca_file.c_str());
  } else {
    curl_easy_setopt(h, CURLOPT_CAINFO, tls.roots_file);
    curl_easy_setopt(h, CURLOPT_CAPATH, tls.roots_dir);
  }
}

// Resolves a Location header against the URL that answered it; only http and https targets count.
std::optional<std::string> resolve_location(const std::string& base, const std::string& location) {
  // The Location is parsed on top of the current URL, so a relative "/v1" keeps that URL's scheme,
  // host and port.
  UrlPtr u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return std::nullopt;
  if (curl_url_set(u.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK) return std::nullopt;
  char* scheme = nullptr;
  if (curl_url_get(u.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return std::nullopt;
  std::string s(scheme);
  curl_free(scheme);
  if (s != "http" && s != "https") return std::nullopt;
  char* out = nullptr;
  if (curl_url_get(u.get(), CURLUPART_URL, &out, 0) != CURLUE_OK) return std::nullopt;
  std::string resolved(out);
  curl_free(out);
  return resolved;
}

}  // namespace

std::optional<std::string> comparable_origin(const std::string& url) {
  UrlPtr u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  auto part = [&](CURLUPart which, unsigned flags) -> std::optional<std::string> {
    char* v = nullptr;
    if (curl_url_get(u.get(), which, &v, flags) != CURLUE_OK) return std::nullopt;
    std::string s(v);
    curl_free(v);
    return s;
  };
  auto scheme = part(CURLUPART_SCHEME, 0);
  auto host = part(CURLUPART_HOST, 0);
  auto port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port) return std::nullopt;
  std::string h = *host;
  std::transform(h.begin(), h.end(), h.begin(), [](unsigned char c) { return std::tolower(c); });
  return *scheme + "://" + h + ":" + *port;
}

Result<HttpResponse> http_exchange(const HttpRequest& request, const HttpLimits& limits) {
  global_init();
  // Fixed before the loop. When request.url does not parse, same_origin is false on every hop and
  // origin_header is never sent.
  const auto first_origin = comparable_origin(request.url);
  std::string url = request.url;
  // One deadline for the whole chain: with head at 8 s, a redirect answered at 5 s leaves the next
  // hop 3 s to reach its head.
  const auto head_deadline = Clock::now() + limits.head;
  for (int hop = 0;; ++hop) {
    CurlPtr h(curl_easy_init());
    if (!h) return fail("could not set up the HTTP client");
    char errbuf[CURL_ERROR_SIZE] = {0};
    Transfer t;
    t.limits = &limits;
    t.head_deadline = head_deadline;

    // Checked on each hop against the first URL's origin. A move to another host, port or scheme
    // drops the header, and a later redirect back to the first origin sends it again.
    const bool same_origin = first_origin && comparable_origin(url) == first_origin;
    SlistPtr headers;
    // curl_slist_append returns the list's head, which can be the pointer already owned. Releasing
    // first keeps reset from freeing the list it is about to store. A null return leaves the list
    // as it was, without that line.
    auto add_header = [&](const std::string& line) {
      curl_slist* next = curl_slist_append(headers.get(), line.c_str());
      if (next) {
        (void)headers.release();
        headers.reset(next);
      }
    };
    for (const auto& line : request.headers) add_header(line);
    if (request.origin_header && same_origin) add_header(*request.origin_header);
    // Keep curl from adding "Expect: 100-continue" to POST bodies.
    if (request.method == "POST") add_header("Expect:");

    CURL* c = h.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // Redirects are followed by this loop rather than by curl, so headers and basic authentication
    // are decided per hop. An empty proxy and NOPROXY "*" keep proxies from the environment out.
    // NOSIGNAL keeps curl's timeouts from using signals.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    // The transfer-info callback is only called when progress is turned on.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    if (request.method == "POST") {
      curl_easy_setopt(c, CURLOPT_POST, 1L);
      // curl does not copy POSTFIELDS, so request.body must stay alive through perform. The
      // explicit size sends bodies with NUL bytes whole.
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.c_str());
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    // Only hop 0 carries the credentials; a redirected hop goes without them.
    if (request.basic_user && hop == 0) {
      curl_easy_setopt(c, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
      curl_easy_setopt(c, CURLOPT_USERNAME, request.basic_user->c_str());
      curl_easy_setopt(c, CURLOPT_PASSWORD, request.basic_password ? request.basic_password->c_str() : "");
    }
    if (limits.total) {
      curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total->count()));
    } else {
      // A hard stop behind the two windows that the progress callback watches.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(head_deadline - Clock::now());
      // CURLOPT_TIMEOUT_MS of 0 would mean no limit, hence the floor of 1. For example, with 6 s
      // left of the head window and an 8 s body window, the limit is 6000 + 8000 + 1000 = 15000
      // ms.
      curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, left.count() + limits.body.count() + 1000)));
    }
    apply_tls_policy(c, limits);

    CURLcode rc = perform(c, &t);
    // Checked before curl's code, which would only say the transfer was aborted or the write
    // failed.
    if (!t.failure.empty()) return fail(t.failure);
    if (rc != CURLE_OK) {
      std::string text = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      return fail(text);
    }
    // Returns the answer when the head was final or the redirect cannot be followed (no Location,
    // not a redirect status, or no redirects allowed).
    if (t.final_head || !t.location || !is_redirect(t.status) || limits.max_redirects <= 0) {
      return HttpResponse{t.status, t.reason, std::move(t.body)};
    }
    // Hops count from 0: with max_redirects 3, the redirects from hops 0, 1 and 2 are followed,
    // and a fourth redirect fails here.
    if (hop >= limits.max_redirects) {
      return fail("too many redirects (more than " + std::to_string(limits.max_redirects) + ")");
    }
    // Resolved against the URL of this hop, not the first one.
    auto next = resolve_location(url, *t.location);
    if (!next) return fail("the server redirected to an address that is not http or https");
    url = *next;
  }
}

}  // namespace pelto::rpc
