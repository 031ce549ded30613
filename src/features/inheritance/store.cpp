/*
 * Stores and loads inheritance planning rows: one config per wallet plus a global config with a
 * NULL wallet_id, recovery contacts tied to a config through a link table, sealed instructions and
 * review notes, and wallet snapshots. Each sealed value is kept as a ciphertext column followed by
 * its nonce column. The bind_sealed and sealed_columns helpers keep that pairing, so writes and
 * reads agree on the column order. get_or_create_inheritance_config and insert_recovery_contact
 * run the config look-up and insert inside a write transaction, so a config is created at most
 * once per look-up.
 */
#include "features/inheritance/store.h"

#include "db/row_reader.h"
#include "util/uuid.h"

namespace pelto {
namespace {

// IS rather than = lets a NULL owner match the global row, which = never matches.
constexpr const char* kFindConfig = "SELECT id FROM inheritance_configs WHERE wallet_id IS ?1";
constexpr const char* kInsertConfig = "INSERT INTO inheritance_configs (id, wallet_id) VALUES (?1, ?2)";
// has_instructions is computed in SQL, so loading a config never reads the ciphertext.
constexpr const char* kSelectConfig =
    "SELECT id, wallet_id, instructions_encrypted IS NOT NULL AS has_instructions, last_tested_at, test_status, "
    "updated_at FROM inheritance_configs WHERE id = ?1";
constexpr const char* kSelectLinkedContacts =
    "SELECT rc.* FROM recovery_contacts rc JOIN inheritance_contact_links l ON l.contact_id = rc.id "
    "WHERE l.inheritance_id = ?1";
constexpr const char* kSelectInstructions =
    "SELECT instructions_encrypted, instructions_nonce FROM inheritance_configs WHERE id = ?1";
constexpr const char* kFindInstructions =
    "SELECT instructions_encrypted, instructions_nonce FROM inheritance_configs WHERE wallet_id IS ?1";
constexpr const char* kUpdateInstructions =
    "UPDATE inheritance_configs SET instructions_encrypted = ?1, instructions_nonce = ?2, "
    "updated_at = strftime('%Y-%m-%dT%H:%M:%fZ','now') WHERE id = ?3";
constexpr const char* kUpdateDrill =
    "UPDATE inheritance_configs SET test_status = ?1, last_tested_at = strftime('%Y-%m-%dT%H:%M:%fZ','now'), "
    "updated_at = strftime('%Y-%m-%dT%H:%M:%fZ','now') WHERE id = ?2";
constexpr const char* kInsertContact =
    "INSERT INTO recovery_contacts (id, name, relationship, contact_method, has_key_share, notes_encrypted, "
    "notes_nonce) VALUES (?1,?2,?3,?4,?5,?6,?7)";
constexpr const char* kInsertLink =
    "INSERT INTO inheritance_contact_links (id, inheritance_id, contact_id) VALUES (?1,?2,?3)";
constexpr const char* kSelectContact = "SELECT * FROM recovery_contacts WHERE id = ?1";
// The review reminder lives only on the global config, the row whose wallet_id is NULL.
constexpr const char* kSelectReviewBy = "SELECT review_by FROM inheritance_configs WHERE wallet_id IS NULL";
constexpr const char* kSelectReviewNote =
    "SELECT review_note_encrypted, review_note_nonce FROM inheritance_configs WHERE wallet_id IS NULL";
constexpr const char* kUpdateReminder =
    "UPDATE inheritance_configs SET review_by = ?1, review_note_encrypted = ?2, review_note_nonce = ?3, "
    "updated_at = strftime('%Y-%m-%dT%H:%M:%fZ','now') WHERE id = ?4";
constexpr const char* kInsertSnapshot =
    "INSERT INTO wallet_snapshots (wallet_id, balance_sats, utxo_count, as_of) VALUES (?1,?2,?3,?4)";
// The IS NULL guard keeps existing instructions; the caller learns whether anything was written
// from the changed-row count.
constexpr const char* kStoreInstructionsIfNone =
    "UPDATE inheritance_configs SET instructions_encrypted = ?1, instructions_nonce = ?2, "
    "updated_at = strftime('%Y-%m-%dT%H:%M:%fZ','now') WHERE id = ?3 AND instructions_encrypted IS NULL";
constexpr const char* kSelectSnapshot =
    "SELECT balance_sats, utxo_count, as_of FROM wallet_snapshots WHERE wallet_id = ?1";

// Runs one write statement with its values bound.
template <class... A>
Status run_write(db::Connection& conn, const char* sql, A&&... values) {
  auto stmt = PELTO_TRY(conn.prepare(sql));
  stmt.bind_all(std::forward<A>(values)...);
  return stmt.run();
}

// The ciphertext goes at ciphertext_index and the nonce at the next index, matching the column
// order in every statement here. For example, index 6 in the contact insert fills notes_encrypted
// (?6) and notes_nonce (?7). An absent blob writes NULL to both columns.
void bind_sealed(db::Statement& stmt, int ciphertext_index, const std::optional<SealedBlob>& sealed) {
  if (sealed) {
    stmt.bind_blob(ciphertext_index, sealed->ciphertext.data(), sealed->ciphertext.size());
    stmt.bind_blob(ciphertext_index + 1, sealed->nonce.data(), sealed->nonce.size());
  } else {
    stmt.bind(ciphertext_index, nullptr);
    stmt.bind(ciphertext_index + 1, nullptr);
  }
}

// Columns 0 and 1 of the current row as a sealed pair; none when either is NULL.
std::optional<SealedBlob> sealed_columns(const db::Statement& row) {
  if (row.is_null(0) || row.is_null(1)) return std::nullopt;
  // The queries select the ciphertext first and the nonce second; the blob is built from column 1
  // first, then column 0.
  return SealedBlob{row.column_blob(1), row.column_blob(0)};
}

// Reads the first row's sealed pair of a query; none when there is no row or a column is NULL.
Result<std::optional<SealedBlob>> first_sealed_pair(db::Connection& conn, const char* sql,
                                                    const std::optional<std::string>& param, bool has_param) {
  auto stmt = PELTO_TRY(conn.prepare(sql));
  // has_param is false only for the review note query, which has no placeholder.
  if (has_param) stmt.bind(1, param);
  // No row is not an error; it yields an empty optional.
  if (!PELTO_TRY(stmt.step())) return std::optional<SealedBlob>();
  return sealed_columns(stmt);
}

// The look-up and insert of get_or_create, for a caller that already holds a write transaction.
Result<std::string> find_or_insert_config(db::Connection& conn, const ConfigOwner& owner) {
  {
    // The inner scope ends the look-up statement before the insert runs.
    auto find = PELTO_TRY(conn.prepare(kFindConfig));
    find.bind(1, owner);
    if (PELTO_TRY(find.step())) return find.column_text(0);
  }
  std::string id = new_uuid_v4();
  PELTO_CHECK(run_write(conn, kInsertConfig, id, owner));
  return id;
}

Result<RecoveryContact> map_recovery_contact_row(const db::Statement& row) {
  db::RowReader r(row);
  RecoveryContact c;
  c.id = PELTO_TRY(r.text("id"));
  c.name = PELTO_TRY(r.text("name"));
  c.relationship = PELTO_TRY(r.opt_text("relationship"));
  c.contact_method = PELTO_TRY(r.opt_text("contact_method"));
  c.has_key_share = PELTO_TRY(r.integer("has_key_share")) != 0;
  // has_notes is true only when the column exists in the row and is not NULL; the ciphertext
  // itself is never read.
  const int notes = row.column_index("notes_encrypted");
  c.has_notes = notes >= 0 && !row.is_null(notes);
  c.created_at = PELTO_TRY(r.text("created_at"));
  return c;
}

}  // namespace

Result<std::string> get_or_create_inheritance_config(db::Connection& conn, const ConfigOwner& owner) {
  // A caller inside its own transaction (the packet import) already holds the write lock.
  if (!sqlite3_get_autocommit(conn.raw())) return find_or_insert_config(conn, owner);
  auto tx = PELTO_TRY(db::Transaction::begin(conn, db::Transaction::Kind::Immediate));
  std::string id = PELTO_TRY(find_or_insert_config(conn, owner));
  PELTO_CHECK(tx->commit());
  return id;
}

Result<InheritanceConfig> load_inheritance_config(db::Connection& conn, const std::string& id) {
  InheritanceConfig config;
  {
    auto stmt = PELTO_TRY(conn.prepare(kSelectConfig));
    stmt.bind(1, id);
    // A missing config is reported as db::kNoRows rather than an empty config.
    if (!PELTO_TRY(stmt.step())) return fail(db::kNoRows);
    db::RowReader r(stmt);
    config.id = PELTO_TRY(r.text("id"));
    config.wallet_id = PELTO_TRY(r.opt_text("wallet_id"));
    config.has_instructions = PELTO_TRY(r.integer("has_instructions")) != 0;
    config.last_tested_at = PELTO_TRY(r.opt_text("last_tested_at"));
    config.test_status = PELTO_TRY(r.text("test_status"));
    config.updated_at = PELTO_TRY(r.text("updated_at"));
  }
  auto contacts = PELTO_TRY(conn.prepare(kSelectLinkedContacts));
  contacts.bind(1, id);
  while (PELTO_TRY(contacts.step())) config.contacts.push_back(PELTO_TRY(map_recovery_contact_row(contacts)));
  return config;
}

Result<std::optional<SealedBlob>> load_sealed_instructions(db::Connection& conn, const std::string& id) {
  return first_sealed_pair(conn, kSelectInstructions, id, true);
}

std::optional<SealedBlob> find_sealed_instructions(db::Connection& conn, const ConfigOwner& owner) {
  auto found = first_sealed_pair(conn, kFindInstructions, owner, true);
  // Query errors collapse to none, the same as an unsealed config.
  return found.ok() ? std::move(*found) : std::nullopt;
}

Status store_sealed_instructions(db::Connection& conn, const std::string& id, const SealedBlob& sealed) {
  auto stmt = PELTO_TRY(conn.prepare(kUpdateInstructions));
  bind_sealed(stmt, 1, sealed);
  stmt.bind(3, id);
  return stmt.run();
}

Status store_drill_result(db::Connection& conn, const std::string& id, bool passed) {
  // The drill result is kept as one of two status strings and stamps both last_tested_at and
  // updated_at.
  return run_write(conn, kUpdateDrill, passed ? "tested_pass" : "tested_fail", id);
}

Result<RecoveryContact> insert_recovery_contact(db::Connection& conn, const NewContactRow& contact,
                                                const ConfigOwner& owner) {
  const std::string id = new_uuid_v4();
  // The contact, the config it hangs on, and the link are written in one transaction.
  // find_or_insert_config is called directly because this transaction already holds the lock.
  auto tx = PELTO_TRY(db::Transaction::begin(conn, db::Transaction::Kind::Immediate));
  {
    auto stmt = PELTO_TRY(conn.prepare(kInsertContact));
    stmt.bind_all(id, contact.name, contact.relationship, contact.contact_method, contact.has_key_share);
    bind_sealed(stmt, 6, contact.notes);
    PELTO_CHECK(stmt.run());
  }
  const std::string config_id = PELTO_TRY(find_or_insert_config(conn, owner));
  PELTO_CHECK(run_write(conn, kInsertLink, new_uuid_v4(), config_id, id));
  PELTO_CHECK(tx->commit());
  // created_at is not part of the insert, so the stored row is read back to return its value.
  return load_recovery_contact(conn, id);
}

Result<RecoveryContact> load_recovery_contact(db::Connection& conn, const std::string& id) {
  auto stmt = PELTO_TRY(conn.prepare(kSelectContact));
  stmt.bind(1, id);
  if (!PELTO_TRY(stmt.step())) return fail(db::kNoRows);
  return map_recovery_contact_row(stmt);
}

// A failed prepare, a failed step, no global row, or a NULL review_by all give none.
std::optional<std::string> load_review_by(db::Connection& conn) {
  auto stmt = conn.prepare(kSelectReviewBy);
  if (!stmt) return std::nullopt;
  auto row = stmt->step();
  if (!row || !*row) return std::nullopt;
  return stmt->column_opt_text(0);
}

std::optional<SealedBlob> load_sealed_review_note(db::Connection& conn) {
  auto found = first_sealed_pair(conn, kSelectReviewNote, std::nullopt, false);
  return found.ok() ? std::move(*found) : std::nullopt;
}

Status store_review_reminder(db::Connection& conn, const std::string& id, const std::optional<std::string>& review_by,
                             const std::optional<SealedBlob>& note) {
  auto stmt = PELTO_TRY(conn.prepare(kUpdateReminder));
  stmt.bind(1, review_by);
  // The note fills ?2 and ?3; passing no note clears both columns, while review_by is bound at ?1
  // and the id at ?4.
  bind_sealed(stmt, 2, note);
  stmt.bind(4, id);
  return stmt.run();
}

std::optional<WalletSnapshot> load_wallet_snapshot(db::Connection& conn, const std::string& wallet_id) {
  auto stmt = conn.prepare(kSelectSnapshot);
  if (!stmt) return std::nullopt;
  stmt->bind(1, wallet_id);
  auto row = stmt->step();
  if (!row || !*row) return std::nullopt;
  db::RowReader r(*stmt);
  auto balance = r.integer("balance_sats");
  auto count = r.integer("utxo_count");
  auto as_of = r.text("as_of");
  // A row with an unreadable balance, count or timestamp is treated as no snapshot.
  if (!balance || !count || !as_of) return std::nullopt;
  return WalletSnapshot{*balance, *count, *as_of};
}

// Optional fields become JSON null. The notes themselves never appear, only whether they exist.
Json write_recovery_contact(const RecoveryContact& c) {
  Json j = Json::object();
  j["id"] = c.id;
  j["name"] = c.name;
  j["relationship"] = json_or_null(c.relationship);
  j["contact_method"] = json_or_null(c.contact_method);
  j["has_key_share"] = c.has_key_share;
  j["has_notes"] = c.has_notes;
  j["created_at"] = c.created_at;
  return j;
}

Json write_inheritance_config(const InheritanceConfig& config) {
  Json contacts = Json::array();
  for (const auto& c : config.contacts) contacts.push_back(write_recovery_contact(c));
  Json j = Json::object();
  j["id"] = config.id;
  j["wallet_id"] = json_or_null(config.wallet_id);
  j["has_instructions"] = config.has_instructions;
  j["last_tested_at"] = json_or_null(config.last_tested_at);
  j["test_status"] = config.test_status;
  j["updated_at"] = config.updated_at;
  j["contacts"] = std::move(contacts);
  return j;
}

Status insert_wallet_snapshot(db::Connection& conn, const std::string& wallet_id, const WalletSnapshot& snapshot) {
  return run_write(conn, kInsertSnapshot, wallet_id, snapshot.balance_sats, snapshot.utxo_count, snapshot.as_of);
}

Result<bool> store_instructions_if_none(db::Connection& conn, const std::string& id, const SealedBlob& sealed) {
  auto stmt = PELTO_TRY(conn.prepare(kStoreInstructionsIfNone));
  bind_sealed(stmt, 1, sealed);
  stmt.bind(3, id);
  PELTO_CHECK(stmt.run());
  // changes() counts the rows changed by the last statement, so the result is false when the
  // config already had instructions or the id matched no row.
  return conn.changes() > 0;
}

}  // namespace pelto
