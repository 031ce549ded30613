#include "util/url.h"

#include <array>
#include <cstdio>
#include <memory>
#include <vector>

#include <idn2.h>

namespace pelto {
namespace {

Error invalid() { return fail("not a valid URL"); }

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hex_value(char c) { return is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool special_scheme(std::string_view s) {
  return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

void percent_encode_byte(std::string& out, unsigned char b) {
  static const char* kHex = "0123456789ABCDEF";
  out += '%';
  out += kHex[b >> 4];
  out += kHex[b & 0xF];
}

// The C0 control percent-encode set and, for paths, the path set on top of it.
bool in_c0_control_set(unsigned char b) { return b < 0x20 || b > 0x7E; }
bool in_path_set(unsigned char b) {
  return in_c0_control_set(b) || b == ' ' || b == '"' || b == '#' || b == '<' || b == '>' || b == '?' ||
         b == '`' || b == '{' || b == '}';
}
bool in_userinfo_set(unsigned char b) {
  return in_path_set(b) || b == '/' || b == ':' || b == ';' || b == '=' || b == '@' || (b >= '[' && b <= ']') ||
         b == '|';
}

template <class Pred>
std::string encode(std::string_view in, Pred in_set) {
  std::string out;
  for (char c : in) {
    auto b = static_cast<unsigned char>(c);
    if (in_set(b)) percent_encode_byte(out, b); else out += c;
  }
  return out;
}


bool forbidden_host_code_point(unsigned char c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '#' || c == '/' || c == ':' || c == '<' ||
         c == '>' || c == '?' || c == '@' || c == '[' || c == '\\' || c == ']' || c == '^' || c == '|';
}
bool forbidden_domain_code_point(unsigned char c) {
  return forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// An IPv4 number: decimal, 0x-hex or 0-octal. Answers none on failure; `big` when above 2^32 - 1.
std::optional<uint64_t> ipv4_number(std::string_view in) {
  if (in.empty()) return std::nullopt;
  int radix = 10;
  if (in.size() >= 2 && in[0] == '0' && (in[1] == 'x' || in[1] == 'X')) {
    radix = 16;
    in.remove_prefix(2);
  } else if (in.size() >= 2 && in[0] == '0') {
    radix = 8;
    in.remove_prefix(1);
  }
  if (in.empty()) return 0;
  uint64_t value = 0;
  for (char c : in) {
    int d;
    if (radix == 16 && is_hex(c)) d = hex_value(c);
    else if (radix == 10 && is_digit(c)) d = c - '0';
    else if (radix == 8 && c >= '0' && c <= '7') d = c - '0';
    else return std::nullopt;
    value = value * static_cast<uint64_t>(radix) + static_cast<uint64_t>(d);
    if (value > (uint64_t{1} << 40)) value = uint64_t{1} << 40;  // saturate: far above any valid part
  }
  return value;
}

std::vector<std::string_view> split_dots(std::string_view in) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= in.size(); ++i) {
    if (i == in.size() || in[i] == '.') {
      parts.push_back(in.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

bool ends_in_a_number(std::string_view domain) {
  auto parts = split_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty()) {
    bool digits = true;
    for (char c : last) digits = digits && is_digit(c);
    if (digits) return true;
  }
  return ipv4_number(last).has_value();
}

Result<std::string> parse_ipv4(std::string_view domain) {
  auto parts = split_dots(domain);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return invalid();
  std::vector<uint64_t> numbers;
  for (auto p : parts) {
    auto n = ipv4_number(p);
    if (!n) return invalid();
    numbers.push_back(*n);
  }
  for (size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return invalid();
  }
  uint64_t limit = uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return invalid();
  uint64_t address = numbers.back();
  for (size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  char buf[16];
  std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", static_cast<unsigned>((address >> 24) & 0xFF),
                static_cast<unsigned>((address >> 16) & 0xFF), static_cast<unsigned>((address >> 8) & 0xFF),
                static_cast<unsigned>(address & 0xFF));
  return std::string(buf);
}

Result<std::array<uint16_t, 8>> parse_ipv6(std::string_view in) {
  std::array<uint16_t, 8> address{};
  int piece = 0;
  int compress = -1;
  size_t p = 0;
  auto at = [&](size_t i) -> char { return i < in.size() ? in[i] : '\0'; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return invalid();
    p += 2;
    compress = ++piece;
  }
  while (p < in.size()) {
    if (piece == 8) return invalid();
    if (at(p) == ':') {
      if (compress != -1) return invalid();
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && p < in.size() && is_hex(at(p))) {
      value = value * 16 + static_cast<unsigned>(hex_value(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return invalid();
      p -= static_cast<size_t>(length);
      if (piece > 6) return invalid();
      int numbers_seen = 0;
      while (p < in.size()) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) ++p;
          else return invalid();
        }
        if (!is_digit(at(p))) return invalid();
        while (is_digit(at(p))) {
          int number = at(p) - '0';
          if (ipv4_piece == -1) ipv4_piece = number;
          else if (ipv4_piece == 0) return invalid();
          else ipv4_piece = ipv4_piece * 10 + number;
          if (ipv4_piece > 255) return invalid();
          ++p;
        }
        address[piece] = static_cast<uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return invalid();
      break;
    } else if (at(p) == ':') {
      ++p;
      if (p >= in.size()) return invalid();
    } else if (p < in.size()) {
      return invalid();
    }
    address[piece] = static_cast<uint16_t>(value);
    ++piece;
  }
  if (compress != -1) {
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return invalid();
  }
  return address;
}

std::string serialise_ipv6(const std::array<uint16_t, 8>& a) {
  int best_start = -1, best_len = 1;
  for (int i = 0; i < 8;) {
    if (a[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && a[j] == 0) ++j;
    if (j - i > best_len) {
      best_start = i;
      best_len = j - i;
    }
    i = j;
  }
  std::string out = "[";
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && a[i] == 0) continue;
    ignore0 = false;
    if (best_start == i) {
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    char buf[8];
    std::snprintf(buf, sizeof buf, "%x", a[i]);
    out += buf;
    if (i != 7) out += ':';
  }
  return out + "]";
}

// A domain that is ASCII and has no punycode label ("xn--" at the start of a label, any case) only needs
// lower-casing; any other goes through IDNA.
bool needs_idna(std::string_view domain) {
  for (char c : domain) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  for (std::string_view label : split_dots(domain)) {
    if (label.size() >= 4 && lower(label[0]) == 'x' && lower(label[1]) == 'n' && label[2] == '-' && label[3] == '-')
      return true;
  }
  return false;
}

// The domain in its ASCII form: UTS #46 non-transitional mapping without the STD3 rules, each non-ASCII
// label written as punycode and punycode labels checked. libidn2 also applies the IDNA2008 rules, so a few
// hosts browsers accept (symbols, a hyphen at either end of a label, some right-to-left labels) are
// refused here.
Result<std::string> domain_to_ascii(const std::string& domain) {
  if (!needs_idna(domain)) {
    std::string out = domain;
    for (char& c : out) c = lower(c);
    return out;
  }
  // A NUL would end the C string early; it is a forbidden code point anyway.
  if (domain.find('\0') != std::string::npos) return invalid();
  char* raw = nullptr;
  if (idn2_to_ascii_8z(domain.c_str(), &raw, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT) != IDN2_OK) return invalid();
  std::unique_ptr<char, decltype(&idn2_free)> ascii(raw, &idn2_free);
  return std::string(ascii.get());
}

Status parse_host(std::string_view input, bool special, Url& url) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']') return invalid();
    auto a = parse_ipv6(input.substr(1, input.size() - 2));
    if (!a.ok()) return a.take_error();
    url.host_kind = Url::HostKind::Ipv6;
    url.host = serialise_ipv6(*a);
    return {};
  }
  if (!special) {
    for (char c : input) {
      if (forbidden_host_code_point(static_cast<unsigned char>(c))) return invalid();
    }
    url.host_kind = Url::HostKind::Opaque;
    url.host = encode(input, in_c0_control_set);
    return {};
  }
  const std::string domain = PELTO_TRY(domain_to_ascii(percent_decode(input)));
  if (domain.empty()) return invalid();
  for (char c : domain) {
    if (forbidden_domain_code_point(static_cast<unsigned char>(c))) return invalid();
  }
  if (ends_in_a_number(domain)) {
    auto v4 = parse_ipv4(domain);
    if (!v4.ok()) return v4.take_error();
    url.host_kind = Url::HostKind::Ipv4;
    url.host = *v4;
    return {};
  }
  url.host_kind = Url::HostKind::Domain;
  url.host = domain;
  return {};
}

bool single_dot(std::string_view s) { return s == "." || s == "%2e" || s == "%2E"; }
bool double_dot(std::string_view s) {
  if (s.size() == 2) return s == "..";
  if (s.size() == 4) return (s[0] == '.' && single_dot(s.substr(1))) || (single_dot(s.substr(0, 3)) && s[3] == '.');
  if (s.size() == 6) return single_dot(s.substr(0, 3)) && single_dot(s.substr(3));
  return false;
}

}  // namespace

bool Url::special() const { return special_scheme(scheme); }

std::optional<uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

std::string Url::href_without_query() const {
  std::string out = scheme + ":";
  if (host_kind != HostKind::None) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) {
        out += ':';
        out += password;
      }
      out += "@";
    }
    out += host;
    if (port) {
      out += ':';
      out += std::to_string(*port);
    }
  }
  return out + path;
}

Result<Url> parse_url(std::string_view raw) {
  // Leading and trailing C0 controls and spaces go; tabs and newlines go everywhere.
  size_t b = 0, e = raw.size();
  while (b < e && static_cast<unsigned char>(raw[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(raw[e - 1]) <= 0x20) --e;
  std::string in;
  for (size_t i = b; i < e; ++i) {
    if (raw[i] != '\t' && raw[i] != '\n' && raw[i] != '\r') in += raw[i];
  }

  Url url;
  size_t p = 0;
  if (in.empty() || !is_alpha(in[0])) return invalid();
  while (p < in.size() && (is_alpha(in[p]) || is_digit(in[p]) || in[p] == '+' || in[p] == '-' || in[p] == '.')) {
    url.scheme += lower(in[p]);
    ++p;
  }
  if (p >= in.size() || in[p] != ':') return invalid();
  ++p;
  const bool special = special_scheme(url.scheme);
  if (url.scheme == "file") {
    // Not a server address; accepted as a URL so that callers can refuse its scheme.
    url.path.assign(1, '/');
    return url;
  }
  auto is_slash = [&](char c) { return c == '/' || (special && c == '\\'); };
  bool has_authority;
  if (special) {
    while (p < in.size() && (in[p] == '/' || in[p] == '\\')) ++p;
    has_authority = true;
  } else {
    has_authority = in.compare(p, 2, "//") == 0;
    if (has_authority) p += 2;
  }

  if (has_authority) {
    size_t end = p;
    while (end < in.size() && !is_slash(in[end]) && in[end] != '?' && in[end] != '#') ++end;
    std::string_view authority(in.data() + p, end - p);
    size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
      std::string_view credentials = authority.substr(0, at);
      size_t colon = credentials.find(':');
      std::string_view user = credentials.substr(0, colon);
      url.username = encode(user, in_userinfo_set);
      // Earlier "@" signs belong to the credentials and are encoded with them.
      if (colon != std::string_view::npos) url.password = encode(credentials.substr(colon + 1), in_userinfo_set);
      authority.remove_prefix(at + 1);
      if (authority.empty()) return invalid();
    }
    // Host, then an optional port after a colon outside brackets.
    bool in_brackets = false;
    size_t colon = std::string_view::npos;
    for (size_t i = 0; i < authority.size(); ++i) {
      if (authority[i] == '[') in_brackets = true;
      if (authority[i] == ']') in_brackets = false;
      if (authority[i] == ':' && !in_brackets) {
        colon = i;
        break;
      }
    }
    std::string_view host = authority.substr(0, colon);
    if (host.empty()) {
      if (special || colon != std::string_view::npos || at != std::string_view::npos) return invalid();
      url.host_kind = Url::HostKind::Opaque;  // empty host of a non-special URL
    } else {
      PELTO_CHECK(parse_host(host, special, url));
    }
    if (colon != std::string_view::npos) {
      std::string_view digits = authority.substr(colon + 1);
      uint32_t port = 0;
      for (char c : digits) {
        if (!is_digit(c)) return invalid();
        port = port * 10 + static_cast<uint32_t>(c - '0');
        if (port > 65535) return invalid();
      }
      if (!digits.empty() && default_port(url.scheme) != port) url.port = static_cast<uint16_t>(port);
    }
    p = end;
  }

  if (special || has_authority) {
    // A hierarchical path of segments, with "." and ".." resolved.
    std::vector<std::string> segments;
    if (p < in.size() && is_slash(in[p])) ++p;
    else if (!special && (p >= in.size() || in[p] == '?' || in[p] == '#')) goto query;
    while (true) {
      size_t end = p;
      while (end < in.size() && !is_slash(in[end]) && in[end] != '?' && in[end] != '#') ++end;
      std::string segment = encode(std::string_view(in.data() + p, end - p), in_path_set);
      bool at_slash = end < in.size() && is_slash(in[end]);
      if (double_dot(segment)) {
        if (!segments.empty()) segments.pop_back();
        if (!at_slash) segments.emplace_back();
      } else if (single_dot(segment)) {
        if (!at_slash) segments.emplace_back();
      } else {
        segments.push_back(segment);
      }
      p = end;
      if (!at_slash) break;
      ++p;
    }
    for (const auto& s : segments) {
      url.path += '/';
      url.path += s;
    }
  } else {
    size_t end = p;
    while (end < in.size() && in[end] != '?' && in[end] != '#') ++end;
    url.path = encode(std::string_view(in.data() + p, end - p), in_c0_control_set);
    p = end;
  }
query:
  if (p < in.size() && in[p] == '?') {
    url.has_query = true;
    p = in.find('#', p);
    if (p == std::string::npos) p = in.size();
  }
  if (p < in.size() && in[p] == '#') url.has_fragment = true;
  return url;
}

std::string percent_decode(std::string_view in) {
  std::string out;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%' && i + 2 < in.size() && is_hex(in[i + 1]) && is_hex(in[i + 2])) {
      out += static_cast<char>(hex_value(in[i + 1]) * 16 + hex_value(in[i + 2]));
      i += 2;
    } else {
      out += in[i];
    }
  }
  return out;
}

std::string percent_decode_fully(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (char c : in) {
    out.push_back(c);
    // Each decoding shortens the text by two, so the whole stays linear.
    while (out.size() >= 3 && out[out.size() - 3] == '%' && is_hex(out[out.size() - 2]) && is_hex(out.back())) {
      const char decoded = static_cast<char>(hex_value(out[out.size() - 2]) * 16 + hex_value(out.back()));
      out.resize(out.size() - 3);
      out.push_back(decoded);
    }
  }
  return out;
}

}  // namespace pelto
