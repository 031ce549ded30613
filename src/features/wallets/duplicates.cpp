// Whether a wallet is already stored, by its key text or by its key origin (the packet import asks).
#include "features/wallets/wallet.h"

namespace pelto {
namespace {

constexpr const char* kArchivedByKey = "SELECT archived FROM wallets WHERE descriptor = ?1 OR xpub = ?1 LIMIT 1";
constexpr const char* kArchivedByOrigin =
    "SELECT archived FROM wallets WHERE master_fingerprint = ?1 AND derivation_path = ?2 AND network = ?3 LIMIT 1";

Result<std::optional<bool>> first_archived_flag(db::Statement& stmt) {
  if (!PELTO_TRY(stmt.step())) return std::optional<bool>();
  return std::optional<bool>(stmt.column_int(0) != 0);
}

}  // namespace

Result<std::optional<bool>> find_wallet_by_key(db::Connection& conn, std::string_view key) {
  auto stmt = PELTO_TRY(conn.prepare(kArchivedByKey));
  stmt.bind_all(key);
  return first_archived_flag(stmt);
}

Result<std::optional<bool>> find_wallet_by_origin(db::Connection& conn, std::string_view fingerprint,
                                                  std::string_view path, std::string_view network) {
  auto stmt = PELTO_TRY(conn.prepare(kArchivedByOrigin));
  stmt.bind_all(fingerprint, path, network);
  return first_archived_flag(stmt);
}

}  // namespace pelto
