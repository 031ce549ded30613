/*
 * Screens SQLite database files for private key material. database_holds_key_material first scans
 * the raw bytes for key-like text. Only on a match does it VACUUM the file into a working copy,
 * which keeps just the live rows. It refuses when a key-like window of the original bytes is
 * missing from that copy, and otherwise judges every text or blob value of the copy.
 * database_holds_secret_text walks every table of the file itself and adds the spending-secret
 * screen for text values. locate_key_material checks a fixed list of columns through a pooled
 * connection so that the refusal can name the fields involved.
 */
#include "features/backup/key_screen.h"

#include <set>
#include <vector>

#include "bitcoin/secret_screen.h"
#include "crypto/key_material.h"
#include "features/backup/files.h"
#include "util/text_decode.h"

namespace pelto::backup {
namespace {

// Collects the kKeyMaterialWindow bytes at every offset where find_extended_private_key matches.
// Restarting the search at at + 1 also finds overlapping matches, and the set keeps equal windows
// only once.
std::set<std::string> key_like_windows(std::span<const uint8_t> bytes) {
  std::set<std::string> out;
  for (size_t at = find_extended_private_key(bytes); at != std::string_view::npos;
       at = find_extended_private_key(bytes, at + 1)) {
    out.emplace(reinterpret_cast<const char*>(bytes.data() + at), kKeyMaterialWindow);
  }
  return out;
}

// A stored text that holds a spending secret.
bool holds_secret_text(std::string_view text) { return is_valid_utf8(text) && bitcoin::screen_note_text(text); }

// Every text or blob value of every table: true when one holds key material (or, with `secrets`, a text
// holds a spending secret), or when a table cannot be read (nothing can then be vouched for).
Result<bool> any_value_holds_key_material(db::Connection& conn, bool secrets = false) {
  // A failure to list the tables is passed on as the error rather than read as a verdict.
  const std::vector<std::string> tables = PELTO_TRY(db::table_names(conn));
  for (const auto& table : tables) {
    // Table names come from the file being judged.
    std::string sql = "SELECT * FROM " + db::quoted_identifier(table);
    sqlite3_stmt* raw = nullptr;
    // A table that cannot be prepared counts as holding key material, so unread content never
    // passes.
    if (sqlite3_prepare_v2(conn.raw(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
      sqlite3_finalize(raw);
      return true;
    }
    bool found = false;
    int rc;
    // Stepping stops at the first hit, and the remaining rows and columns are skipped.
    while (!found && (rc = sqlite3_step(raw)) == SQLITE_ROW) {
      int columns = sqlite3_column_count(raw);
      for (int c = 0; c < columns && !found; ++c) {
        int type = sqlite3_column_type(raw, c);
        if (type != SQLITE_TEXT && type != SQLITE_BLOB) continue;
        const void* data = type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_column_text(raw, c))
                                               : sqlite3_column_blob(raw, c);
        // The size is read after sqlite3_column_text or sqlite3_column_blob, because SQLite can
        // convert the value during those calls.
        size_t size = static_cast<size_t>(sqlite3_column_bytes(raw, c));
        // SQLite answers a null pointer for a zero-length blob, so such a value has nothing to
        // screen.
        if (!data) continue;
        if (bitcoin::holds_private_key_material(std::span(static_cast<const uint8_t*>(data), size))) found = true;
        if (secrets && type == SQLITE_TEXT && holds_secret_text({static_cast<const char*>(data), size})) found = true;
      }
    }
    // A step that ends in anything but SQLITE_DONE without a hit means the table was not read to
    // its end, and that counts as a refusal too.
    bool failed = !found && rc != SQLITE_DONE;
    sqlite3_finalize(raw);
    if (found || failed) return true;
  }
  return false;
}

}  // namespace

Result<bool> database_holds_key_material(const std::filesystem::path& file, std::span<const uint8_t> bytes,
                                         const std::filesystem::path& data_dir) {
  // A file with no key-like window anywhere in its bytes is never opened.
  if (!contains_extended_private_key(bytes)) return false;
  WorkingCopy compact = PELTO_TRY(WorkingCopy::make(data_dir, kCompactName));  // VACUUM INTO accepts an empty file
  {
    auto conn = PELTO_TRY(db::Connection::open(file.string()));
    static constexpr const char* kCompact = "VACUUM INTO ?1";
    auto stmt = PELTO_TRY(conn->prepare(kCompact));
    stmt.bind(1, compact.path().string());
    if (auto done = stmt.run(); !done.ok()) return db::sqlite_error(done.error());
  }
  // A window of the file that no live row holds stands in free pages: deleted text is refused too.
  {
    auto compact_bytes = PELTO_TRY(compact.read_all());
    auto live = key_like_windows(compact_bytes);
    // Suppose the original holds windows A and B and the compact copy holds only A. Then B stood
    // in deleted or free space, and the file is refused without judging any values.
    for (const auto& window : key_like_windows(bytes)) {
      if (!live.count(window)) return true;
    }
  }
  auto opened = PELTO_TRY(db::Connection::open(compact.path().string()));
  // Values are judged on the compact copy, so only live rows are read.
  return any_value_holds_key_material(*opened);
}

Result<bool> database_holds_secret_text(const std::filesystem::path& file) {
  auto opened = PELTO_TRY(db::Connection::open(file.string()));
  // The byte gate is skipped here, so every file is opened and all tables are walked with the
  // secret-text screen on.
  return any_value_holds_key_material(*opened, true);
}

namespace {

// One column to check by name. `editable` only adds a note to the refusal for fields the user
// cannot change.
struct KeyField {
  const char* table;
  const char* column;
  bool editable;
};

constexpr KeyField kKeyFields[] = {
    {"wallets", "name", true},
    {"wallets", "notes", true},
    {"wallets", "color", true},
    {"wallets", "master_fingerprint", false},
    {"wallets", "derivation_path", false},
    {"wallets", "descriptor", false},
    {"wallets", "change_descriptor", false},
    {"wallets", "xpub", false},
    {"multisig_cosigners", "label", false},
    {"multisig_cosigners", "hardware_model", false},
    {"multisig_cosigners", "xpub", false},
    {"multisig_cosigners", "fingerprint", false},
    {"multisig_cosigners", "derivation_path", false},
    {"recovery_contacts", "name", false},
    {"recovery_contacts", "relationship", false},
    {"recovery_contacts", "contact_method", false},
    {"utxos", "label", true},
    {"utxos", "acquisition_note", true},
    {"security_config", "hardware_wallet_model", true},
    {"node_configs", "label", true},
    {"node_configs", "host", true},
    {"node_configs", "rpc_user", true},
    {"node_configs", "cookie_path", true},
    {"wallet_snapshots", "as_of", false},
    {"health_score_snapshots", "details_json", false},
    {"backup_log", "file_path", false},
    {"db_meta", "value", true},
    {"receive_addresses", "label", true},
    {"address_lists", "name", true},
    {"saved_addresses", "label", true},
    {"addresses", "label", false},
    {"transactions", "label", false},
    {"transactions", "counterparty", false},
    {"labels", "label", false},
    {"alert_events", "message", false},
};

constexpr const char* kGeneralRefusal =
    "the backup was refused: the database file holds text that looks like a private key or seed phrase, and "
    "Pelto could not tell which field it is in";

// Answers false when the statement cannot be prepared, for example when the table or column is
// absent, so that field goes unnamed.
bool field_holds_key_material(db::Connection& conn, const KeyField& field) {
  // Names from the fixed list above, never from outside.
  std::string sql = std::string("SELECT ") + field.column + " FROM " + field.table + " WHERE " + field.column +
                    " IS NOT NULL";
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(conn.raw(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
    sqlite3_finalize(raw);
    return false;
  }
  bool found = false;
  while (!found && sqlite3_step(raw) == SQLITE_ROW) {
    if (sqlite3_column_type(raw, 0) != SQLITE_TEXT) continue;
    std::string_view text(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0)),
                          static_cast<size_t>(sqlite3_column_bytes(raw, 0)));
    // Text that is not valid UTF-8 is never judged by either screen.
    if (is_valid_utf8(text) && (bitcoin::holds_private_key_material(text) || holds_secret_text(text))) found = true;
  }
  sqlite3_finalize(raw);
  return found;
}

}  // namespace

std::string locate_key_material(db::DbPool& pool) {
  auto conn = pool.get();
  // With no connection, no field can be named, so the general refusal is given.
  if (!conn.ok()) return kGeneralRefusal;
  std::string labels;
  for (const auto& field : kKeyFields) {
    if (!field_holds_key_material(**conn, field)) continue;
    if (!labels.empty()) labels += ", ";
    labels += std::string(field.table) + "." + field.column;
    if (!field.editable) labels += " (can't be edited in Pelto)";
  }
  // If hits were found in wallets.notes and transactions.label, labels reads "wallets.notes,
  // transactions.label (can't be edited in Pelto)". If no field matched, the general refusal is
  // given instead.
  if (labels.empty()) return kGeneralRefusal;
  return "the backup was refused: text that looks like a private key or seed phrase is stored in " + labels +
         ". Pelto never stores private keys or seed phrases; edit or remove that text and try again";
}

}  // namespace pelto::backup
