/*
 * Records sync results for wallets: it stamps a wallet's last sync time and stores its addresses,
 * either watched addresses given as text or addresses found by scanning a keychain. Both
 * find-or-add paths first look the address up by wallet and text, so a repeated address reuses its
 * stored row, and StoredAddress's flag is true only when a row was added. A scanned address that
 * is already stored is also marked used. Each lookup and its insert are two separate statements,
 * with no savepoint here.
 */
#include "features/wallets/store.h"

#include <optional>

#include "util/uuid.h"

namespace pelto {
namespace {

// Once last_synced_at is set, balances.cpp no longer falls back to the wallet's imported snapshot.
constexpr const char* kStampSynced =
    "UPDATE wallets SET last_synced_at = strftime('%Y-%m-%dT%H:%M:%fZ','now') WHERE id = ?1";
constexpr const char* kFindAddress = "SELECT id FROM addresses WHERE wallet_id = ?1 AND address = ?2";
// A watched address is stored with keychain 'n/a', no derivation path or index, and is_used 0.
constexpr const char* kInsertWatchedAddress =
    "INSERT INTO addresses (id, wallet_id, address, keychain, is_used) VALUES (?1,?2,?3,'n/a',0)";
constexpr const char* kMarkAddressUsed =
    "UPDATE addresses SET is_used = 1, last_seen_at = strftime('%Y-%m-%dT%H:%M:%fZ','now') WHERE id = ?1";
constexpr const char* kInsertScannedAddress =
    "INSERT INTO addresses (id, wallet_id, address, derivation_path, keychain, address_index, is_used, "
    "first_seen_at, last_seen_at) VALUES (?1,?2,?3,?4,?5,?6,1,"
    "strftime('%Y-%m-%dT%H:%M:%fZ','now'),strftime('%Y-%m-%dT%H:%M:%fZ','now'))";

Result<std::optional<std::string>> find_address_id(db::Connection& conn, std::string_view wallet_id,
                                                   std::string_view address) {
  auto find = PELTO_TRY(conn.prepare(kFindAddress));
  find.bind_all(wallet_id, address);
  if (!PELTO_TRY(find.step())) return std::optional<std::string>{};
  return std::optional<std::string>(find.column_text(0));
}

Status insert_watched_address(db::Connection& conn, const std::string& id, std::string_view wallet_id,
                              std::string_view address) {
  auto insert = PELTO_TRY(conn.prepare(kInsertWatchedAddress));
  insert.bind_all(id, wallet_id, address);
  return insert.run();
}

}  // namespace

Status mark_wallet_synced(db::Connection& conn, std::string_view wallet_id) {
  auto stamp = PELTO_TRY(conn.prepare(kStampSynced));
  stamp.bind(1, wallet_id);
  return stamp.run();
}

// Unlike find_or_add_watched_address, this inserts without looking for an existing row first.
Status add_watched_address(db::Connection& conn, std::string_view wallet_id, std::string_view address) {
  return insert_watched_address(conn, new_uuid_v4(), wallet_id, address);
}

Result<StoredAddress> find_or_add_watched_address(db::Connection& conn, std::string_view wallet_id,
                                                  std::string_view address) {
  if (auto found = PELTO_TRY(find_address_id(conn, wallet_id, address))) return StoredAddress{*found, false};
  StoredAddress added{new_uuid_v4(), true};
  PELTO_CHECK(insert_watched_address(conn, added.id, wallet_id, address));
  return added;
}

Result<StoredAddress> store_scanned_address(db::Connection& conn, std::string_view wallet_id, std::string_view address,
                                            int keychain, uint32_t index) {
  if (auto found = PELTO_TRY(find_address_id(conn, wallet_id, address))) {
    PELTO_CHECK(mark_address_used(conn, *found));
    return StoredAddress{*found, false};
  }
  StoredAddress added{new_uuid_v4(), true};
  // Keychain 1 is the internal (change) chain, and any other value is treated as external. For
  // example, keychain 1 with index 7 stores the path "1/7", keychain "internal" and address_index
  // 7.
  const bool change = keychain == 1;
  const std::string path = std::to_string(change ? 1 : 0) + "/" + std::to_string(index);
  auto insert = PELTO_TRY(conn.prepare(kInsertScannedAddress));
  insert.bind_all(added.id, wallet_id, address, path, change ? "internal" : "external", static_cast<int64_t>(index));
  PELTO_CHECK(insert.run());
  return added;
}

Status mark_address_used(db::Connection& conn, std::string_view address_id) {
  auto mark = PELTO_TRY(conn.prepare(kMarkAddressUsed));
  mark.bind(1, address_id);
  return mark.run();
}

}  // namespace pelto
