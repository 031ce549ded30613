/*
 * Picks the Electrum server that other features use from node_configs: the primary enabled row,
 * else the oldest one. It checks the stored port before narrowing it.
 */
#include "features/nodes/store.h"

#include <string>

namespace pelto {
namespace {

constexpr const char* kChooseServerSql =
    "SELECT host, port, use_tls FROM node_configs WHERE kind = 'electrum' AND enabled = 1 "
    "ORDER BY is_default DESC, created_at ASC LIMIT 1";

}  // namespace

Result<std::optional<rpc::ElectrumServer>> default_electrum_server(db::Connection& conn) {
  auto stmt = PELTO_TRY(conn.prepare(kChooseServerSql));
  // When no row matches, the answer is a successful empty optional, not a failure.
  if (!PELTO_TRY(stmt.step())) return std::optional<rpc::ElectrumServer>{};
  int64_t port = stmt.column_int(1);
  // For example, a stored 70000 fails here instead of wrapping in the `uint16_t` cast.
  if (port < 0 || port > 65535) return fail("stored port " + std::to_string(port) + " is out of range");
  return std::optional<rpc::ElectrumServer>(
      rpc::ElectrumServer{stmt.column_text(0), static_cast<uint16_t>(port), stmt.column_int(2) != 0});
}

}  // namespace pelto
