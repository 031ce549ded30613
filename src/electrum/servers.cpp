#include "electrum/servers.h"

#include "rpc/tls.h"
#include "util/unicode.h"

namespace pelto::rpc {

Result<std::unique_ptr<ElectrumClient>> connect_electrum(const ElectrumServer& server, uint8_t timeout_secs,
                                                         bool no_retry) {
  return connect_electrum(server, std::chrono::seconds(timeout_secs), no_retry);
}

Result<std::unique_ptr<ElectrumClient>> connect_electrum(const ElectrumServer& server,
                                                         std::chrono::milliseconds timeout, bool no_retry) {
  install_tls_provider();
  return ElectrumClient::connect(server, timeout, no_retry ? 0 : 1);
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
