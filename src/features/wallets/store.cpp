#include "features/wallets/store.h"

#include <string>

namespace pelto {
namespace {

constexpr const char* kStampSynced =
    "UPDATE wallets SET last_synced_at = strftime('%Y-%m-%dT%H:%M:%fZ','now') WHERE id = ?1";

}  // namespace

Status mark_wallet_synced(db::Connection& conn, std::string_view wallet_id) {
  auto stamp = PELTO_TRY(conn.prepare(kStampSynced));
  stamp.bind(1, std::string(wallet_id));
  return stamp.run();
}

}  // namespace pelto
