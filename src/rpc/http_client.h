// One blocking HTTP exchange over libcurl, shared by the Bitcoin Core RPC client and the block explorer.
// Every exchange builds its own handle: no connection reuse, no cookies, no proxy from the environment
// (an RPC password or API token must never reach a proxy), http and https only.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "util/result.h"

namespace pelto::rpc {

struct HttpRequest {
  std::string url;
  std::string method = "GET";               // "GET" or "POST"
  std::string body;                         // POST only
  std::vector<std::string> headers;         // "Name: value", sent on every hop
  // A header sent only while the request stays on the first URL's origin (scheme, host and port):
  // never after a redirect to another origin, so never from https to http either.
  std::optional<std::string> origin_header;
  // HTTP basic authentication, sent to the first URL only (the RPC client follows no redirects).
  std::optional<std::string> basic_user;
  std::optional<std::string> basic_password;
};

struct HttpLimits {
  // Whole exchange, connecting included (the RPC transport timeout); unset = the two windows below.
  std::optional<std::chrono::milliseconds> total;
  // From the start (connecting included) to the final answer's head, across redirects.
  std::chrono::milliseconds head = std::chrono::seconds(8);
  // From the final head to the end of the body.
  std::chrono::milliseconds body = std::chrono::seconds(8);
  int max_redirects = 0;
  size_t max_body = 4 * 1024 * 1024;
  // Extra certificate authority file trusted in place of the system's roots (tests only).
  std::string ca_file;
};

struct HttpResponse {
  long status = 0;
  std::string reason;  // the status line's reason phrase, when the server sent one
  std::string body;
};

// Runs the exchange on the calling thread. Fails with a description of the failure (connection,
// TLS, timeout, too many redirects, body too large); any HTTP status is an answer here.
Result<HttpResponse> http_exchange(const HttpRequest& request, const HttpLimits& limits);

// The origin of an absolute http(s) URL as "scheme://host:port" with the default port filled in, for
// comparing two URLs; none when the URL does not parse.
std::optional<std::string> comparable_origin(const std::string& url);

}  // namespace pelto::rpc
