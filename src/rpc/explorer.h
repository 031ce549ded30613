// The block explorer: presets, server-address rules, where the API token may travel, the one GET
// every explorer request goes through, and the dialects' documents (address figures, tip height, fees).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rpc/http_client.h"
#include "util/json.h"
#include "util/result.h"

namespace pelto::rpc {

enum class ExplorerPreset { Mempool, Esplora, Blockcypher, Custom };

// Exactly "mempool", "esplora", "blockcypher" or "custom".
std::optional<ExplorerPreset> parse_explorer_preset(std::string_view name);
const char* explorer_preset_name(ExplorerPreset preset);
// The built-in https address of a public preset; empty for custom.
const char* explorer_preset_base_url(ExplorerPreset preset);

struct ExplorerSettings {
  bool enabled = false;
  ExplorerPreset preset = ExplorerPreset::Mempool;
  std::string base_url;
  std::optional<std::string> token;         // opened token, only when asked for and the explorer is on
  std::optional<std::string> token_origin;  // the origin the saved token belongs to
};

// The explorer's error texts.
namespace explorer_error {
inline Error disabled() { return fail("public explorer is disabled"); }
inline Error invalid_url(const std::string& reason) { return fail("invalid explorer URL: " + reason); }
inline Error bad_address() { return fail("that doesn't look like a Bitcoin address"); }
inline Error unreachable(const std::string& reason) { return fail("explorer unreachable: " + reason); }
inline Error unexpected(const std::string& reason) { return fail("unexpected explorer response: " + reason); }
}  // namespace explorer_error

// The normalised server address (scheme and host lower-cased, default port dropped, trailing "/"
// removed), or an "invalid explorer URL: ..." error.
Result<std::string> check_explorer_url(std::string_view text);
// A token travels only over https, or over http to this computer (localhost, 127.0.0.0/8, ::1).
Status check_token_transport(std::string_view address);
// The web origin of an address ("https://host" or "https://host:port"), none when it does not parse.
std::optional<std::string> url_origin(std::string_view address);
// The token saved for `saved_origin` may be sent to `address`.
Status check_token_origin(std::string_view address, const std::optional<std::string>& saved_origin);
// The gate before every request: on, a valid address, and a token that belongs to it. Answers the
// normalised address.
Result<std::string> validate_explorer_settings(const ExplorerSettings& settings);

// The HTTP limits of an explorer request: 3 redirects, 8 s to the head and 8 s for the body, 4 MiB.
HttpLimits explorer_limits();

// GET base + path on a thread of its own, with the token where the preset wants it (a Bearer header
// that never leaves the server's origin, or blockcypher's "token" query parameter, percent-encoded).
// A failure or a 4xx/5xx status is "explorer unreachable: ..."; the body is decoded as UTF-8 with
// invalid sequences replaced.
Result<std::string> explorer_get(const ExplorerSettings& settings, const std::string& base, const std::string& path,
                                 const HttpLimits& limits = explorer_limits());

struct AddressStats {
  std::string address;
  int64_t confirmed_sats = 0;
  int64_t unconfirmed_sats = 0;
  uint64_t total_received_sats = 0;
  uint64_t tx_count = 0;
};
Json address_stats_json(const AddressStats& stats);

// One address's figures; the address is trimmed, at most 100 bytes and must be a Bitcoin address.
Result<AddressStats> fetch_address_stats(const ExplorerSettings& settings, std::string_view address,
                                         const HttpLimits& limits = explorer_limits());
// The chain tip height.
Result<uint64_t> fetch_tip_height(const ExplorerSettings& settings, const HttpLimits& limits = explorer_limits());

// The explorer's published fee rates in sat/vB.
struct PublicFeeEstimate {
  double fastest_fee = 0;
  double half_hour_fee = 0;
  double hour_fee = 0;
  double economy_fee = 0;
  double minimum_fee = 0;
};
Json public_fee_estimate_json(const PublicFeeEstimate& estimate);
// The rate of the first numeric target at least `target`, else of the largest; none when no key is a
// decimal number that fits 32 bits.
std::optional<double> pick_esplora_rate(const Json& table, uint32_t target);
// Asks the preset's fee source at an already validated address.
Result<PublicFeeEstimate> fetch_public_fees(const ExplorerSettings& settings, const std::string& base,
                                            const HttpLimits& limits = explorer_limits());

}  // namespace pelto::rpc
