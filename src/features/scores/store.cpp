/*
 * Writes and reads security_config rows: a wallet's row made with its multisig flag, one row read
 * out as JSON, and a patch applied to a wallet's row or to the global row. update_security_config
 * does all its work in one immediate transaction. It finds the row, inserts one if there is none,
 * runs one UPDATE for each present field through set, and stamps the test time when the patch
 * marks the backup tested. After the commit it reads the row back.
 */
#include "features/scores/store.h"

#include "util/uuid.h"

namespace pelto::scores {
namespace {

// The query uses IS rather than =, so a bound NULL (no wallet_id) matches the global row whose
// wallet_id is NULL. If several rows match, rowid order picks the oldest.
constexpr std::string_view kFindRow = "SELECT id FROM security_config WHERE wallet_id IS ?1 ORDER BY rowid LIMIT 1";
// Only id and wallet_id are written here; the update statements that follow fill in the patch's
// fields.
constexpr std::string_view kInsertRow = "INSERT INTO security_config (id, wallet_id) VALUES (?1, ?2)";
constexpr std::string_view kInsertWalletRow =
    "INSERT INTO security_config (id, wallet_id, is_multisig) VALUES (?1, ?2, ?3)";
constexpr std::string_view kReadRow = "SELECT * FROM security_config WHERE id = ?1";
// Each setter also refreshes updated_at to the current UTC time in the form
// YYYY-MM-DDTHH:MM:SS.SSSZ, milliseconds included.
constexpr std::string_view kSetModel =
    "UPDATE security_config SET hardware_wallet_model = ?1, updated_at = strftime('%Y-%m-%dT%H:%M:%fZ','now') "
    "WHERE id = ?2";
constexpr std::string_view kSetFirmware =
    "UPDATE security_config SET firmware_up_to_date = ?1, updated_at = strftime('%Y-%m-%dT%H:%M:%fZ','now') "
    "WHERE id = ?2";
constexpr std::string_view kSetPassphrase =
    "UPDATE security_config SET passphrase_enabled = ?1, updated_at = strftime('%Y-%m-%dT%H:%M:%fZ','now') "
    "WHERE id = ?2";
constexpr std::string_view kSetLocations =
    "UPDATE security_config SET geographic_redundancy_locations = ?1, updated_at = "
    "strftime('%Y-%m-%dT%H:%M:%fZ','now') WHERE id = ?2";
constexpr std::string_view kSetTested =
    "UPDATE security_config SET backup_tested = ?1, updated_at = strftime('%Y-%m-%dT%H:%M:%fZ','now') WHERE id = ?2";
constexpr std::string_view kSetTwoFactor =
    "UPDATE security_config SET exchange_2fa_type = ?1, updated_at = strftime('%Y-%m-%dT%H:%M:%fZ','now') "
    "WHERE id = ?2";
// This statement leaves updated_at alone; the kSetTested update in the same patch has already
// refreshed it.
constexpr std::string_view kStampTested =
    "UPDATE security_config SET backup_tested_at = strftime('%Y-%m-%dT%H:%M:%fZ','now') WHERE id = ?1";

// Binds the value to ?1 and the row id to ?2. A prepare failure is passed up; otherwise the run's
// Status is returned.
template <class T>
Status set(db::Connection& conn, std::string_view sql, const T& value, const std::string& id) {
  auto stmt = PELTO_TRY(conn.prepare(sql));
  return stmt.bind_all(value, id).run();
}

}  // namespace

// There is no lookup and no transaction of its own, so the caller decides whether a row for this
// wallet already exists.
Status create_wallet_security_config(db::Connection& conn, const std::string& wallet_id, bool is_multisig) {
  auto stmt = PELTO_TRY(conn.prepare(kInsertWalletRow));
  return stmt.bind_all(new_uuid_v4(), wallet_id, is_multisig).run();
}

Result<Json> read_security_config(db::Connection& conn, const std::string& id) {
  auto stmt = PELTO_TRY(conn.prepare(kReadRow));
  stmt.bind(1, id);
  // An unknown id fails with db::kNoRows instead of returning an empty object.
  if (!PELTO_TRY(stmt.step())) return fail(db::kNoRows);
  auto col = [&](std::string_view name) { return stmt.column_index(name); };
  auto flag = [&](std::string_view name) { return stmt.column_int(col(name)) != 0; };
  auto opt_text = [&](std::string_view name) { return json_or_null(stmt.column_opt_text(col(name))); };
  // Firmware state has three values: NULL becomes JSON null, 0 becomes false, and any other number
  // becomes true.
  auto firmware = stmt.column_opt_int(col("firmware_up_to_date"));
  return Json{{"id", stmt.column_text(col("id"))},
              {"wallet_id", opt_text("wallet_id")},
              {"hardware_wallet_model", opt_text("hardware_wallet_model")},
              {"firmware_up_to_date", firmware ? Json(*firmware != 0) : Json(nullptr)},
              {"passphrase_enabled", flag("passphrase_enabled")},
              {"is_multisig", flag("is_multisig")},
              {"geographic_redundancy_locations", stmt.column_int(col("geographic_redundancy_locations"))},
              {"backup_tested", flag("backup_tested")},
              {"backup_tested_at", opt_text("backup_tested_at")},
              {"exchange_2fa_type", opt_text("exchange_2fa_type")},
              {"updated_at", stmt.column_text(col("updated_at"))}};
}

Result<Json> update_security_config(db::Connection& conn, const SecurityConfigPatch& patch) {
  // IMMEDIATE takes the write lock at BEGIN. Another writer therefore cannot insert a row for the
  // same wallet between the find and the insert.
  auto tx = PELTO_TRY(db::Transaction::begin(conn, db::Transaction::Kind::Immediate));
  std::string id;
  {
    auto find = PELTO_TRY(conn.prepare(kFindRow));
    find.bind(1, patch.wallet_id);
    // Ids are UUIDs, so an empty id afterwards means no row was found.
    if (PELTO_TRY(find.step())) id = find.column_text(0);
  }
  if (id.empty()) {
    id = new_uuid_v4();
    auto insert = PELTO_TRY(conn.prepare(kInsertRow));
    PELTO_CHECK(insert.bind_all(id, patch.wallet_id).run());
  }
  if (patch.hardware_wallet_model) PELTO_CHECK(set(conn, kSetModel, *patch.hardware_wallet_model, id));
  if (patch.firmware_up_to_date) PELTO_CHECK(set(conn, kSetFirmware, *patch.firmware_up_to_date, id));
  if (patch.passphrase_enabled) PELTO_CHECK(set(conn, kSetPassphrase, *patch.passphrase_enabled, id));
  if (patch.geographic_redundancy_locations)
    PELTO_CHECK(set(conn, kSetLocations, *patch.geographic_redundancy_locations, id));
  if (patch.backup_tested) PELTO_CHECK(set(conn, kSetTested, *patch.backup_tested, id));
  if (patch.exchange_2fa_type) PELTO_CHECK(set(conn, kSetTwoFactor, *patch.exchange_2fa_type, id));
  // The stamp is set only when the patch sets the flag to true. A patch with false, or without the
  // field, keeps the earlier backup_tested_at.
  if (patch.backup_tested.value_or(false)) {
    auto stamp = PELTO_TRY(conn.prepare(kStampTested));
    PELTO_CHECK(stamp.bind(1, id).run());
  }
  PELTO_CHECK(tx->commit());
  // The read runs after the commit, so it shows the stored row, including the defaults the insert
  // left.
  return read_security_config(conn, id);
}

}  // namespace pelto::scores
