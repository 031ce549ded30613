// The part of the WHATWG URL Standard that server addresses need: absolute URLs, their scheme,
// credentials, host (domain, IPv4 or IPv6), port and path, serialised as the standard does.
//
// A domain beyond ASCII is mapped through IDNA (libidn2) and kept in its punycode form. Query and
// fragment contents are not kept; only whether each was present, even empty.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace pelto {

struct Url {
  enum class HostKind { None, Domain, Ipv4, Ipv6, Opaque };

  std::string scheme;      // lower-case, without ":"
  std::string username;    // percent-encoded as in the serialisation
  std::string password;    // likewise; empty when none
  HostKind host_kind = HostKind::None;
  std::string host;        // serialised: lower-case domain, dotted IPv4, "[...]" IPv6
  std::optional<uint16_t> port;  // none when absent or the scheme's default
  std::string path;        // serialised path ("/" for a bare special URL); opaque path for others
  bool has_query = false;
  bool has_fragment = false;

  bool special() const;
  // The serialisation without query and fragment.
  std::string href_without_query() const;
};

// Parses an absolute URL; fails with "not a valid URL".
Result<Url> parse_url(std::string_view input);

// The scheme's default port (80 for http and ws, 443 for https and wss, 21 for ftp), if any.
std::optional<uint16_t> default_port(std::string_view scheme);

// "%" and two hexadecimal digits become that byte; any other "%" stays as it is.
std::string percent_decode(std::string_view text);
// The same, repeated until no escape is left: an escape that decoding makes ("%2535" becomes "%35") is
// decoded in turn, so "%2535" becomes "5". One pass, linear in the text.
std::string percent_decode_fully(std::string_view text);

}  // namespace pelto
