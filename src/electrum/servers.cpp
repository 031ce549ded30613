#include "electrum/servers.h"

#include <arpa/inet.h>

#include <array>
#include <ctime>

#include "db/meta.h"
#include "db/pool.h"
#include "rpc/tls.h"
#include "util/unicode.h"

namespace pelto::rpc {
namespace {

constexpr const char* kChooseServerSql =
    "SELECT host, port, use_tls FROM node_configs WHERE kind = 'electrum' AND enabled = 1 "
    "ORDER BY is_default DESC, created_at ASC LIMIT 1";

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string utc_now_rfc3339() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S+00:00", &tm);
  return buf;
}

}  // namespace

Result<std::unique_ptr<ElectrumClient>> connect_electrum(const ElectrumServer& server, uint8_t timeout_secs,
                                                         bool no_retry) {
  return connect_electrum(server, std::chrono::seconds(timeout_secs), no_retry);
}

Result<std::unique_ptr<ElectrumClient>> connect_electrum(const ElectrumServer& server,
                                                         std::chrono::milliseconds timeout, bool no_retry) {
  install_tls_provider();
  return ElectrumClient::connect(server, timeout, no_retry ? 0 : 1);
}

Result<std::optional<ElectrumServer>> default_electrum_server(db::Connection& conn) {
  auto stmt = PELTO_TRY(conn.prepare(kChooseServerSql));
  if (!PELTO_TRY(stmt.step())) return std::optional<ElectrumServer>{};
  int64_t port = stmt.column_int(1);
  if (port < 0 || port > 65535) return fail("stored port " + std::to_string(port) + " is out of range");
  return std::optional<ElectrumServer>(
      ElectrumServer{stmt.column_text(0), static_cast<uint16_t>(port), stmt.column_int(2) != 0});
}

bool host_is_local(std::string_view raw) {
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
    return a == kLoopback || (a[0] & 0xfe) == 0xfc || (a[0] == 0xfe && (a[1] & 0xc0) == 0x80);
  }
  if (host.find('.') == std::string::npos) return true;
  for (const char* suffix : {".local", ".lan", ".home", ".home.arpa", ".internal", ".localdomain", ".localhost"}) {
    if (ends_with(host, suffix)) return true;
  }
  return false;
}

std::string public_electrum_ack_key(std::string_view host, uint16_t port) {
  return "public_electrum_ack:" + ascii_lower(trim_white_space(host)) + ":" + std::to_string(port);
}

Status check_public_server(db::Connection& conn, const ElectrumServer& server) {
  if (host_is_local(server.host)) return {};
  auto acknowledged = PELTO_TRY(db::get_db_meta(conn, public_electrum_ack_key(server.host, server.port)));
  if (acknowledged) return {};
  return fail(std::string(kPublicServerNotAcknowledged) + "|" + server.host + "|" + std::to_string(server.port));
}

Result<ElectrumServer> choose_gated_electrum_server(db::Connection& conn, std::string_view no_server_text) {
  auto chosen = PELTO_TRY(default_electrum_server(conn));
  if (!chosen) return fail(std::string(no_server_text));
  PELTO_CHECK(check_public_server(conn, *chosen));
  return *chosen;
}

Status acknowledge_public_electrum(db::Connection& conn, std::string_view host, uint16_t port) {
  if (port == 0 || trim_white_space(host).empty()) return fail("no server to acknowledge");
  return db::set_db_meta(conn, public_electrum_ack_key(host, port), utc_now_rfc3339());
}

bool host_text_is_clean(std::string_view host) {
  for (size_t i = 0; i < host.size(); ++i) {
    auto c = static_cast<unsigned char>(host[i]);
    if (c < 0x20 || c == 0x7f || c == '|') return false;
    if (c == 0xc2 && i + 1 < host.size() && static_cast<unsigned char>(host[i + 1]) < 0xa0) return false;  // C1 controls
  }
  return trim_white_space(host).size() == host.size() && split_white_space(host).size() <= 1;
}

std::string electrum_error_text(std::string_view client_text) { return "electrum error: " + std::string(client_text); }

Result<std::chrono::milliseconds> ping_electrum(const std::string& host, uint16_t port, bool use_tls) {
  const auto start = std::chrono::steady_clock::now();
  auto client = connect_electrum(ElectrumServer{host, port, use_tls}, 10, false);
  if (!client) return fail(electrum_error_text(client.error()));
  auto pong = (*client)->call("server.ping");
  if (!pong) return fail(electrum_error_text(pong.error()));
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

}  // namespace pelto::rpc
