// Serving the embedded front end: file lookup, content types, the content-security policy and the
// per-load nonces written into the page. Shared by the desktop host and the test host.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelto::shell {

// Content type by file extension ("application/octet-stream" for anything unknown).
std::string_view mime_type(std::string_view path);

// The embedded file at `path` ("/" is the page, "/index.html"), decompressed; none when not embedded.
// A query or fragment after the path is ignored.
std::optional<std::string> embedded_file(std::string_view path);

// The nonces of one page load: one for the page's script elements, one for its style elements.
struct CspNonces {
  std::string script;
  std::string style;
};

// Two fresh nonces from the system's random generator (16 bytes each, base64).
CspNonces make_nonces();

// The policy under which the page runs, with the load's nonces.
std::string content_security_policy(const CspNonces& nonces);

// Writes the nonces into the page: every script element gets the script nonce, every style element the
// style nonce; an element that already carries a nonce attribute (the "csp-nonce" style element with its
// placeholder) has its value replaced.
std::string apply_nonces(std::string_view html, const CspNonces& nonces);

struct AssetResponse {
  int status = 200;  // 200, or 404 for a path that is not embedded
  std::string content_type;
  std::string body;
  std::string csp;  // the Content-Security-Policy header value
};

// Answers a request for the front end. The page gets fresh nonces; `head_injection` (markup) is placed first
// in its head before the nonces are applied.
AssetResponse serve_asset(std::string_view request_path, std::string_view head_injection = {});

}  // namespace pelto::shell
