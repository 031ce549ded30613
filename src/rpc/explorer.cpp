/*
 * Reads address balances, the chain tip height and fee rates from a public block explorer over
 * HTTP, in several API dialects chosen by a preset. Every fetcher first validates the settings:
 * the base URL is trimmed and normalised, and a token is allowed only over https or to this
 * computer, and only for the origin it was saved with. explorer_get then runs one bounded exchange
 * on its own thread, attaches the token as a query parameter or a bearer header, and maps HTTP
 * failures to unreachable errors. The answer text is parsed by read_document with strict field
 * readers that throw DocError, and every failure becomes an unexpected-response error.
 */
#include "rpc/explorer.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <thread>
#include <vector>

#include "bitcoin/address.h"
#include "util/json_read.h"
#include "util/text_decode.h"
#include "util/url.h"

namespace pelto::rpc {
namespace {

std::string_view trim_white_space(std::string_view s) { return trim_unicode_white_space(s); }

// Only "localhost", any 127.x.x.x address and the IPv6 loopback count; other names that resolve to
// this machine do not.
bool host_is_this_computer(const Url& url) {
  switch (url.host_kind) {
    case Url::HostKind::Domain: return url.host == "localhost";
    case Url::HostKind::Ipv4: return url.host.rfind("127.", 0) == 0;
    case Url::HostKind::Ipv6: return url.host == "[::1]";
    default: return false;
  }
}

// Keeps only the RFC 3986 unreserved characters and writes every other byte as %XX in upper-case
// hex. For example "a b+" becomes "a%20b%2B".
std::string percent_encode_component(std::string_view in) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (char ch : in) {
    auto c = static_cast<unsigned char>(ch);
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

// The JSON reader's message without the library's bracketed prefix.
std::string json_message(const std::exception& e) {
  // Drops a leading "[...] " tag, so "[json.exception.type_error.302] type must be number" becomes
  // "type must be number". A message without "] " is kept whole.
  std::string m = e.what();
  if (!m.empty() && m[0] == '[') {
    size_t close = m.find("] ");
    if (close != std::string::npos) m = m.substr(close + 2);
  }
  return m;
}

// Strict field readers over an explorer document; they throw with the reader's message.
struct DocError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// Unlike the node readers, a present null value is returned here, so the typed readers below
// reject it as the wrong type instead of treating it as missing.
const Json& field(const Json& obj, const char* key) {
  if (!obj.is_object()) throw DocError("invalid type: expected an object");
  auto it = obj.find(key);
  if (it == obj.end()) throw DocError(std::string("missing field `") + key + "`");
  return *it;
}
uint64_t u64_field(const Json& obj, const char* key) {
  const Json& v = field(obj, key);
  if (!v.is_number_unsigned()) throw DocError(std::string("invalid type for `") + key + "`: expected u64");
  return v.get<uint64_t>();
}
// Accepts any signed integer, or an unsigned one up to INT64_MAX; fractions and larger values
// throw.
int64_t i64_field(const Json& obj, const char* key) {
  const Json& v = field(obj, key);
  if (v.is_number_unsigned() && v.get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX)) return v.get<int64_t>();
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<int64_t>();
  throw DocError(std::string("invalid type for `") + key + "`: expected i64");
}
double number_field(const Json& obj, const char* key) {
  const Json& v = field(obj, key);
  if (!v.is_number()) throw DocError(std::string("invalid type for `") + key + "`: expected a number");
  return v.get<double>();
}

// Parses a document and reads it; any failure is an unexpected response with the reader's message.
template <class T, class Read>
Result<T> read_document(const std::string& body, Read read) {
  auto doc = read_json(body);
  if (!doc) return explorer_error::unexpected(doc.error());
  try {
    // Besides DocError, any other exception from reading, such as a library type error, is caught
    // and reported with its tag removed.
    return read(*doc);
  } catch (const DocError& e) {
    return explorer_error::unexpected(e.what());
  } catch (const std::exception& e) {
    return explorer_error::unexpected(json_message(e));
  }
}

bool uses_blockcypher(const ExplorerSettings& s) { return s.preset == ExplorerPreset::Blockcypher; }

Json finite_or_null(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

}  // namespace

std::optional<ExplorerPreset> parse_explorer_preset(std::string_view name) {
  if (name == "mempool") return ExplorerPreset::Mempool;
  if (name == "esplora") return ExplorerPreset::Esplora;
  if (name == "blockcypher") return ExplorerPreset::Blockcypher;
  if (name == "custom") return ExplorerPreset::Custom;
  return std::nullopt;
}

const char* explorer_preset_name(ExplorerPreset preset) {
  switch (preset) {
    case ExplorerPreset::Mempool: return "mempool";
    case ExplorerPreset::Esplora: return "esplora";
    case ExplorerPreset::Blockcypher: return "blockcypher";
    case ExplorerPreset::Custom: return "custom";
  }
  // Reached only for a value outside the enum.
  return "mempool";
}

const char* explorer_preset_base_url(ExplorerPreset preset) {
  switch (preset) {
    case ExplorerPreset::Mempool: return "https://mempool.space";
    case ExplorerPreset::Esplora: return "https://blockstream.info";
    case ExplorerPreset::Blockcypher: return "https://api.blockcypher.com/v1/btc/main";
    case ExplorerPreset::Custom: return "";
  }
  return "";
}

Result<std::string> check_explorer_url(std::string_view text) {
  // Leading and trailing Unicode white space is removed before parsing, so pasted addresses with
  // spaces or line breaks still work.
  std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return explorer_error::invalid_url("enter a server address");
  auto parsed = parse_url(trimmed);
  if (!parsed.ok()) return explorer_error::invalid_url("not a valid URL");
  const Url& url = *parsed;
  if (url.scheme != "http" && url.scheme != "https") {
    return explorer_error::invalid_url("must start with http:// or https://");
  }
  if (url.host_kind == Url::HostKind::None) return explorer_error::invalid_url("missing host");
  if (!url.username.empty() || !url.password.empty()) {
    return explorer_error::invalid_url("don't put credentials in the URL; use the API token field");
  }
  if (url.has_query || url.has_fragment) return explorer_error::invalid_url("leave off ?query and #fragment parts");
  std::string normalised = url.href_without_query();
  while (!normalised.empty() && normalised.back() == '/') normalised.pop_back();
  return normalised;
}

Status check_token_transport(std::string_view address) {
  auto parsed = parse_url(trim_white_space(address));
  if (!parsed.ok()) return explorer_error::invalid_url("not a valid URL");
  if (parsed->scheme == "https") return {};
  if (parsed->scheme == "http" && host_is_this_computer(*parsed)) return {};
  return fail(
      "an API token is only sent over https (or to this computer). Use an https:// server address, or remove the "
      "token");
}

std::optional<std::string> url_origin(std::string_view address) {
  auto parsed = parse_url(trim_white_space(address));
  if (!parsed.ok() || parsed->host_kind == Url::HostKind::None || parsed->host.empty()) return std::nullopt;
  std::string origin = parsed->scheme + "://" + parsed->host;
  if (parsed->port) {
    origin += ':';
    origin += std::to_string(*parsed->port);
  }
  return origin;
}

// The transport rule is checked first. A token saved without an origin is always refused, and an
// address with no origin never matches a saved one.
Status check_token_origin(std::string_view address, const std::optional<std::string>& saved_origin) {
  PELTO_CHECK(check_token_transport(address));
  if (!saved_origin) {
    return fail(
        "the saved API token isn't tied to a server (it was saved by an older version). Enter it again for this "
        "server, or remove it");
  }
  if (url_origin(address) == saved_origin) return {};
  return fail("the saved API token belongs to " + *saved_origin +
              ", not this server. Enter a token for this server, or remove the token");
}

// A disabled explorer fails before anything else. The token checks run only for a non-empty token.
// The normalised address returned here is the base that the fetchers use.
Result<std::string> validate_explorer_settings(const ExplorerSettings& settings) {
  if (!settings.enabled) return explorer_error::disabled();
  std::string address = PELTO_TRY(check_explorer_url(settings.base_url));
  if (settings.token && !settings.token->empty()) PELTO_CHECK(check_token_origin(address, settings.token_origin));
  return address;
}

// Head and body have 8 seconds each; at most 3 redirects are followed and the body is capped at 4
// MiB.
HttpLimits explorer_limits() {
  HttpLimits limits;
  limits.head = std::chrono::seconds(8);
  limits.body = std::chrono::seconds(8);
  limits.max_redirects = 3;
  limits.max_body = 4 * 1024 * 1024;
  return limits;
}

Result<std::string> explorer_get(const ExplorerSettings& settings, const std::string& base, const std::string& path,
                                 const HttpLimits& limits) {
  HttpRequest request;
  request.url = base + path;
  // An empty token counts as no token: it is neither checked nor sent.
  const bool has_token = settings.token && !settings.token->empty();
  // Saving refuses such tokens; one read from a damaged database must not split the request's header.
  if (has_token && std::any_of(settings.token->begin(), settings.token->end(),
                               [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
    return fail("the saved API token contains control characters. Enter it again, or remove it");
  }
  // The Blockcypher preset takes the token as a percent-encoded "token" query parameter, joined
  // with "&" when the path already has a query. Every other preset sends it as a bearer
  // Authorization header.
  if (has_token && uses_blockcypher(settings)) {
    request.url += request.url.find('?') == std::string::npos ? "?token=" : "&token=";
    request.url += percent_encode_component(*settings.token);
  } else if (has_token) {
    request.origin_header = "Authorization: Bearer " + *settings.token;
  }
  // The exchange blocks; it runs on a thread of its own so that no runtime worker waits inside curl.
  Result<HttpResponse> answer = fail("the request thread failed");
  try {
    std::thread worker([&] {
      try {
        answer = http_exchange(request, limits);
      } catch (...) {
        answer = fail("the request thread failed");
      }
    });
    // The caller still waits for the exchange to finish; only the blocking happens on the new
    // thread. If the thread cannot be created, std::thread throws system_error, which is caught
    // below.
    worker.join();
  } catch (const std::system_error&) {
    return explorer_error::unreachable("the request thread failed");
  }
  if (!answer.ok()) return explorer_error::unreachable(answer.error());
  // Only statuses 400 to 599 count as failures. Other statuses, such as a redirect beyond the
  // limit, pass through with their body.
  if (answer->status >= 400 && answer->status <= 599) {
    std::string reason = "HTTP status " + std::to_string(answer->status);
    if (!answer->reason.empty()) reason += " " + answer->reason;
    return explorer_error::unreachable(reason);
  }
  // The body is converted to valid UTF-8 before any parsing; bytes that are not valid UTF-8 are
  // replaced rather than rejected.
  return utf8_lossy(answer->body);
}

Json address_stats_json(const AddressStats& s) {
  Json j = Json::object();
  j["address"] = s.address;
  j["confirmed_sats"] = s.confirmed_sats;
  j["unconfirmed_sats"] = s.unconfirmed_sats;
  j["total_received_sats"] = s.total_received_sats;
  j["tx_count"] = s.tx_count;
  return j;
}

Result<AddressStats> fetch_address_stats(const ExplorerSettings& settings, std::string_view address,
                                         const HttpLimits& limits) {
  std::string base = PELTO_TRY(validate_explorer_settings(settings));
  std::string text(trim_white_space(address));
  // The address is trimmed, must be 1 to 100 characters long and must decode as a Bitcoin address
  // before any request is made.
  if (text.empty() || text.size() > 100 || !bitcoin::decode_address(text).ok()) return explorer_error::bad_address();
  const bool blockcypher = uses_blockcypher(settings);
  std::string path = blockcypher ? "/addrs/" + text + "/balance" : "/api/address/" + text;
  std::string body = PELTO_TRY(explorer_get(settings, base, path, limits));
  return read_document<AddressStats>(body, [&](const Json& doc) {
    AddressStats s;
    s.address = text;
    if (blockcypher) {
      s.confirmed_sats = i64_field(doc, "balance");
      s.unconfirmed_sats = i64_field(doc, "unconfirmed_balance");
      s.total_received_sats = u64_field(doc, "total_received");
      s.tx_count = u64_field(doc, "n_tx");
      return s;
    }
    const Json& chain = field(doc, "chain_stats");
    const Json& mempool = field(doc, "mempool_stats");
    uint64_t chain_funded = u64_field(chain, "funded_txo_sum");
    uint64_t chain_spent = u64_field(chain, "spent_txo_sum");
    uint64_t chain_txs = u64_field(chain, "tx_count");
    uint64_t pool_funded = u64_field(mempool, "funded_txo_sum");
    uint64_t pool_spent = u64_field(mempool, "spent_txo_sum");
    uint64_t pool_txs = u64_field(mempool, "tx_count");
    // Differences in two's complement, read as signed: a mempool spending more than it funds is negative.
    s.confirmed_sats = static_cast<int64_t>(chain_funded - chain_spent);
    s.unconfirmed_sats = static_cast<int64_t>(pool_funded - pool_spent);
    s.total_received_sats = chain_funded;
    s.tx_count = chain_txs + pool_txs;
    return s;
  });
}

Result<uint64_t> fetch_tip_height(const ExplorerSettings& settings, const HttpLimits& limits) {
  std::string base = PELTO_TRY(validate_explorer_settings(settings));
  // This preset reads the height from the JSON document at the base URL itself; the others return
  // the height as plain text.
  if (uses_blockcypher(settings)) {
    std::string body = PELTO_TRY(explorer_get(settings, base, "", limits));
    return read_document<uint64_t>(body, [](const Json& doc) { return u64_field(doc, "height"); });
  }
  std::string body = PELTO_TRY(explorer_get(settings, base, "/api/blocks/tip/height", limits));
  std::string_view digits = trim_white_space(body);
  // Surrounding white space and one leading '+' are accepted, so " +812345\n" reads as 812345.
  // Empty text, any other character, or a value above UINT64_MAX is rejected.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  const Error not_a_number = explorer_error::unexpected("tip height wasn't a number");
  if (digits.empty()) return not_a_number;
  uint64_t height = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return not_a_number;
    uint64_t d = static_cast<uint64_t>(c - '0');
    // Rejects before multiplying whenever height * 10 + d would exceed UINT64_MAX.
    if (height > (UINT64_MAX - d) / 10) return not_a_number;
    height = height * 10 + d;
  }
  return height;
}

Json public_fee_estimate_json(const PublicFeeEstimate& e) {
  Json j = Json::object();
  j["fastest_fee"] = finite_or_null(e.fastest_fee);
  j["half_hour_fee"] = finite_or_null(e.half_hour_fee);
  j["hour_fee"] = finite_or_null(e.hour_fee);
  j["economy_fee"] = finite_or_null(e.economy_fee);
  j["minimum_fee"] = finite_or_null(e.minimum_fee);
  return j;
}

// Only keys of decimal digits (after an optional '+', at most 10 characters, at most UINT32_MAX)
// with numeric values count. The rate of the smallest key at or above the target is picked, or
// else the rate of the largest key. With {"1":20,"3":15,"144":2}, a target of 2 gives 15 and a
// target of 1008 gives 2.
std::optional<double> pick_esplora_rate(const Json& table, uint32_t target) {
  std::vector<std::pair<uint32_t, double>> entries;
  for (auto it = table.begin(); it != table.end(); ++it) {
    std::string_view key = it.key();
    if (!key.empty() && key.front() == '+') key.remove_prefix(1);
    if (key.empty() || key.size() > 10 || !it->is_number()) continue;
    uint64_t n = 0;
    bool digits = true;
    for (char c : key) {
      digits = digits && c >= '0' && c <= '9';
      if (digits) n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    if (!digits || n > UINT32_MAX) continue;
    entries.emplace_back(static_cast<uint32_t>(n), it->get<double>());
  }
  if (entries.empty()) return std::nullopt;
  // The stable sort keeps the table's own order among equal keys, such as "3", "03" and "+3", and
  // the first of them is the one picked.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [n, rate] : entries) {
    if (n >= target) return rate;
  }
  return entries.back().second;
}

// Uses base as given; unlike the other fetchers, this function does not call
// validate_explorer_settings.
Result<PublicFeeEstimate> fetch_public_fees(const ExplorerSettings& settings, const std::string& base,
                                            const HttpLimits& limits) {
  switch (settings.preset) {
    case ExplorerPreset::Blockcypher: {
      std::string body = PELTO_TRY(explorer_get(settings, base, "", limits));
      return read_document<PublicFeeEstimate>(body, [](const Json& doc) {
        // Per-kilobyte rates are divided by 1000 to get a per-byte rate, so 25000 becomes 25. The
        // low rate fills the economy and minimum fields as well.
        double high = number_field(doc, "high_fee_per_kb") / 1000;
        double medium = number_field(doc, "medium_fee_per_kb") / 1000;
        double low = number_field(doc, "low_fee_per_kb") / 1000;
        return PublicFeeEstimate{high, medium, low, low, low};
      });
    }
    case ExplorerPreset::Esplora: {
      std::string body = PELTO_TRY(explorer_get(settings, base, "/api/fee-estimates", limits));
      auto parsed = read_json(body);
      if (!parsed) return explorer_error::unexpected(parsed.error());
      const Json& table = *parsed;
      if (!table.is_object()) return explorer_error::unexpected("invalid type: expected a map of fee rates");
      // Any non-number value fails the whole table, including under a key that pick_esplora_rate
      // would skip.
      for (const auto& v : table) {
        if (!v.is_number()) return explorer_error::unexpected("invalid type: expected a number as fee rate");
      }
      auto economy = pick_esplora_rate(table, 144);
      // If the economy pick succeeds, the table has at least one usable entry, so the other four
      // picks also return a value.
      if (!economy) return explorer_error::unexpected("empty fee table");
      // Targets 1, 3, 6, 144 and 1008 fill the fastest, half-hour, hour, economy and minimum
      // fields, in that order.
      return PublicFeeEstimate{*pick_esplora_rate(table, 1), *pick_esplora_rate(table, 3),
                               *pick_esplora_rate(table, 6), *economy, *pick_esplora_rate(table, 1008)};
    }
    case ExplorerPreset::Mempool:
    // A custom server is read with the same API path and field names as the Mempool preset.
    case ExplorerPreset::Custom: {
      std::string body = PELTO_TRY(explorer_get(settings, base, "/api/v1/fees/recommended", limits));
      return read_document<PublicFeeEstimate>(body, [](const Json& doc) {
        return PublicFeeEstimate{number_field(doc, "fastestFee"), number_field(doc, "halfHourFee"),
                                 number_field(doc, "hourFee"), number_field(doc, "economyFee"),
                                 number_field(doc, "minimumFee")};
      });
    }
  }
  return explorer_error::unexpected("unknown preset");
}

}  // namespace pelto::rpc
