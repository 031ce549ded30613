/*
 * Decides whether an Electrum host is local and keeps the user's agreements to use non-local ones
 * in db_meta. check_public_server lets local hosts through and otherwise looks up the key that
 * acknowledge_public_electrum writes; both build it with public_electrum_ack_key, so case and
 * surrounding white space do not split one server into two keys. choose_gated_electrum_server puts
 * the configured default server through the same gate.
 */
#include "features/sync/public_server.h"

#include <arpa/inet.h>

#include <array>
#include <chrono>

#include "db/meta.h"
#include "features/nodes/store.h"
#include "util/time.h"
#include "util/unicode.h"

namespace pelto {

bool host_is_local(std::string_view raw) {
  // Brackets of an IPv6 literal and trailing dots are stripped: "[::1]" becomes "::1" and
  // "router.lan." becomes "router.lan".
  std::string_view h = trim_white_space(raw);
  while (!h.empty() && h.front() == '[') h.remove_prefix(1);
  while (!h.empty() && h.back() == ']') h.remove_suffix(1);
  while (!h.empty() && h.back() == '.') h.remove_suffix(1);
  if (h.empty()) return false;
  const std::string host = ascii_lower(h);
  std::array<unsigned char, 16> a{};
  if (inet_pton(AF_INET, host.c_str(), a.data()) == 1) {
    return a[0] == 10 || a[0] == 127 || (a[0] == 169 && a[1] == 254) || (a[0] == 172 && a[1] >= 16 && a[1] <= 31) ||
           (a[0] == 192 && a[1] == 168) || (a[0] == 100 && a[1] >= 64 && a[1] <= 127);
  }
  if (inet_pton(AF_INET6, host.c_str(), a.data()) == 1) {
    static constexpr std::array<unsigned char, 16> kLoopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    // Loopback ::1, fc00::/7 (first byte fc or fd) and fe80::/10.
    return a == kLoopback || (a[0] & 0xfe) == 0xfc || (a[0] == 0xfe && (a[1] & 0xc0) == 0x80);
  }
  // A name with no dot, such as "nas", counts as local.
  if (host.find('.') == std::string::npos) return true;
  for (const char* suffix : {".local", ".lan", ".home", ".home.arpa", ".internal", ".localdomain", ".localhost"}) {
    if (host.ends_with(suffix)) return true;
  }
  return false;
}

std::string public_electrum_ack_key(std::string_view host, uint16_t port) {
  return "public_electrum_ack:" + ascii_lower(trim_white_space(host)) + ":" + std::to_string(port);
}

Status check_public_server(db::Connection& conn, const rpc::ElectrumServer& server) {
  if (host_is_local(server.host)) return {};
  // A database read error is returned instead of a refusal.
  auto acknowledged = PELTO_TRY(db::get_db_meta(conn, public_electrum_ack_key(server.host, server.port)));
  if (acknowledged) return {};
  // The host is kept as configured, not lower-cased, so the front end can send it back to be
  // acknowledged.
  return fail(std::string(kPublicServerNotAcknowledged) + "|" + server.host + "|" + std::to_string(server.port));
}

Result<rpc::ElectrumServer> choose_gated_electrum_server(db::Connection& conn, std::string_view no_server_text) {
  auto chosen = PELTO_TRY(default_electrum_server(conn));
  if (!chosen) return fail(std::string(no_server_text));
  PELTO_CHECK(check_public_server(conn, *chosen));
  return *chosen;
}

Status acknowledge_public_electrum(db::Connection& conn, std::string_view host, uint16_t port) {
  if (port == 0 || trim_white_space(host).empty()) return fail("no server to acknowledge");
  // The stored value is the current UTC time cut to whole seconds.
  return db::set_db_meta(conn, public_electrum_ack_key(host, port), rfc3339_utc(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())));
}

}  // namespace pelto
