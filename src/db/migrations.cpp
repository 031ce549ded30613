#include "db/migrations.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>

namespace pelto::db {
namespace {

// Step 1: the first seventeen tables.
constexpr std::string_view kStep1 = R"sql(PRAGMA foreign_keys = ON;

CREATE TABLE wallets (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  custody_type TEXT NOT NULL CHECK (custody_type IN ('cold_storage', 'multisig_vault', 'hot_wallet',
    'lightning', 'mining', 'exchange', 'etf', 'retirement', 'other')),
  risk_level TEXT NOT NULL DEFAULT 'medium' CHECK (risk_level IN ('low', 'medium', 'high')),
  source_type TEXT NOT NULL CHECK (source_type IN ('descriptor', 'xpub', 'ypub', 'zpub', 'address',
    'multisig_descriptor', 'manual')),
  descriptor TEXT,
  change_descriptor TEXT,
  xpub TEXT,
  network TEXT NOT NULL DEFAULT 'bitcoin' CHECK (network IN ('bitcoin', 'testnet', 'signet', 'regtest')),
  gap_limit INTEGER NOT NULL DEFAULT 20,
  is_watch_only INTEGER NOT NULL DEFAULT 1,
  manual_balance_sats INTEGER,
  manual_cost_basis_fiat REAL,
  color TEXT DEFAULT '#F7931A',
  icon TEXT,
  notes TEXT,
  archived INTEGER NOT NULL DEFAULT 0,
  last_synced_at TEXT,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')),
  updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now'))
);
CREATE INDEX idx_wallets_custody_type ON wallets(custody_type);

CREATE TABLE multisig_configs (
  id TEXT PRIMARY KEY,
  wallet_id TEXT NOT NULL REFERENCES wallets(id) ON DELETE CASCADE,
  threshold_m INTEGER NOT NULL,
  total_n INTEGER NOT NULL,
  script_type TEXT NOT NULL DEFAULT 'p2wsh' CHECK (script_type IN ('p2sh', 'p2sh-p2wsh', 'p2wsh', 'p2tr')),
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now'))
);

CREATE TABLE multisig_cosigners (
  id TEXT PRIMARY KEY,
  multisig_id TEXT NOT NULL REFERENCES multisig_configs(id) ON DELETE CASCADE,
  label TEXT NOT NULL,
  xpub TEXT NOT NULL,
  fingerprint TEXT,
  derivation_path TEXT,
  is_mine INTEGER NOT NULL DEFAULT 0,
  hardware_model TEXT,
  sort_order INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE addresses (
  id TEXT PRIMARY KEY,
  wallet_id TEXT NOT NULL REFERENCES wallets(id) ON DELETE CASCADE,
  address TEXT NOT NULL,
  derivation_path TEXT,
  keychain TEXT NOT NULL DEFAULT 'external' CHECK (keychain IN ('external', 'internal', 'n/a')),
  address_index INTEGER,
  is_used INTEGER NOT NULL DEFAULT 0,
  label TEXT,
  first_seen_at TEXT,
  last_seen_at TEXT,
  UNIQUE (wallet_id, address)
);
CREATE INDEX idx_addresses_wallet ON addresses(wallet_id);
CREATE INDEX idx_addresses_used ON addresses(is_used);

CREATE TABLE utxos (
  id TEXT PRIMARY KEY,
  wallet_id TEXT NOT NULL REFERENCES wallets(id) ON DELETE CASCADE,
  address_id TEXT REFERENCES addresses(id) ON DELETE SET NULL,
  txid TEXT NOT NULL,
  vout INTEGER NOT NULL,
  amount_sats INTEGER NOT NULL,
  confirmations INTEGER NOT NULL DEFAULT 0,
  block_height INTEGER,
  block_time TEXT,
  is_change INTEGER NOT NULL DEFAULT 0,
  is_frozen INTEGER NOT NULL DEFAULT 0,
  label TEXT,
  acquisition_cost_fiat REAL,
  acquisition_date TEXT,
  privacy_risk_score INTEGER,
  spent INTEGER NOT NULL DEFAULT 0,
  spent_txid TEXT,
  spent_at TEXT,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')),
  UNIQUE (wallet_id, txid, vout)
);
CREATE INDEX idx_utxos_wallet ON utxos(wallet_id);
CREATE INDEX idx_utxos_spent ON utxos(spent);
CREATE INDEX idx_utxos_frozen ON utxos(is_frozen);

CREATE TABLE transactions (
  id TEXT PRIMARY KEY,
  wallet_id TEXT NOT NULL REFERENCES wallets(id) ON DELETE CASCADE,
  txid TEXT NOT NULL,
  fee_sats INTEGER,
  block_height INTEGER,
  block_time TEXT,
  confirmations INTEGER NOT NULL DEFAULT 0,
  direction TEXT NOT NULL CHECK (direction IN ('incoming', 'outgoing', 'self')),
  amount_sats INTEGER NOT NULL,
  label TEXT,
  category TEXT CHECK (category IN ('kyc_withdrawal', 'kyc_deposit', 'internal_transfer', 'purchase',
    'consolidation', 'payment', 'mining_reward', 'lightning_swap', 'other')),
  counterparty TEXT,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')),
  UNIQUE (wallet_id, txid)
);
CREATE INDEX idx_transactions_wallet ON transactions(wallet_id);
CREATE INDEX idx_transactions_category ON transactions(category);

CREATE TABLE labels (
  id TEXT PRIMARY KEY,
  entity_type TEXT NOT NULL CHECK (entity_type IN ('utxo', 'address', 'transaction', 'wallet')),
  entity_id TEXT NOT NULL,
  label TEXT NOT NULL,
  color TEXT,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now'))
);
CREATE INDEX idx_labels_entity ON labels(entity_type, entity_id);

CREATE TABLE security_config (
  id TEXT PRIMARY KEY,
  wallet_id TEXT REFERENCES wallets(id) ON DELETE CASCADE,
  hardware_wallet_model TEXT,
  firmware_up_to_date INTEGER,
  passphrase_enabled INTEGER NOT NULL DEFAULT 0,
  is_multisig INTEGER NOT NULL DEFAULT 0,
  geographic_redundancy_locations INTEGER NOT NULL DEFAULT 0,
  backup_tested INTEGER NOT NULL DEFAULT 0,
  backup_tested_at TEXT,
  exchange_2fa_type TEXT CHECK (exchange_2fa_type IN ('none', 'sms', 'totp', 'hardware_key')),
  updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now'))
);
CREATE UNIQUE INDEX idx_security_config_wallet ON security_config(wallet_id);

CREATE TABLE recovery_contacts (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  relationship TEXT,
  contact_method TEXT,
  has_key_share INTEGER NOT NULL DEFAULT 0,
  notes_encrypted BLOB,
  notes_nonce BLOB,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now'))
);

CREATE TABLE inheritance_configs (
  id TEXT PRIMARY KEY,
  wallet_id TEXT REFERENCES wallets(id) ON DELETE CASCADE,
  instructions_encrypted BLOB,
  instructions_nonce BLOB,
  last_tested_at TEXT,
  test_status TEXT NOT NULL DEFAULT 'never_tested' CHECK (test_status IN ('never_tested', 'tested_pass',
    'tested_fail')),
  updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now'))
);
CREATE UNIQUE INDEX idx_inheritance_wallet ON inheritance_configs(wallet_id);

CREATE TABLE inheritance_contact_links (
  id TEXT PRIMARY KEY,
  inheritance_id TEXT NOT NULL REFERENCES inheritance_configs(id) ON DELETE CASCADE,
  contact_id TEXT NOT NULL REFERENCES recovery_contacts(id) ON DELETE CASCADE,
  role TEXT DEFAULT 'beneficiary'
);

CREATE TABLE health_score_snapshots (
  id TEXT PRIMARY KEY,
  taken_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')),
  security_score INTEGER NOT NULL,
  privacy_score INTEGER NOT NULL,
  liquidity_score INTEGER NOT NULL,
  inheritance_score INTEGER NOT NULL,
  redundancy_score INTEGER NOT NULL,
  node_health_score INTEGER,
  lightning_health_score INTEGER,
  tax_readiness_score INTEGER NOT NULL,
  composite_score INTEGER NOT NULL,
  details_json TEXT NOT NULL DEFAULT '{}'
);
CREATE INDEX idx_health_snapshots_taken_at ON health_score_snapshots(taken_at);

CREATE TABLE node_configs (
  id TEXT PRIMARY KEY,
  kind TEXT NOT NULL CHECK (kind IN ('bitcoin_core_rpc', 'electrum')),
  label TEXT NOT NULL,
  host TEXT NOT NULL,
  port INTEGER NOT NULL,
  rpc_user TEXT,
  rpc_password_encrypted BLOB,
  rpc_password_nonce BLOB,
  use_tls INTEGER NOT NULL DEFAULT 0,
  use_tor INTEGER NOT NULL DEFAULT 0,
  enabled INTEGER NOT NULL DEFAULT 1,
  is_default INTEGER NOT NULL DEFAULT 0,
  last_connected_at TEXT,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now'))
);

CREATE TABLE lightning_channels (
  id TEXT PRIMARY KEY,
  wallet_id TEXT REFERENCES wallets(id) ON DELETE CASCADE,
  channel_id TEXT,
  remote_alias TEXT,
  remote_pubkey TEXT,
  capacity_sats INTEGER NOT NULL,
  local_balance_sats INTEGER NOT NULL,
  remote_balance_sats INTEGER NOT NULL,
  is_active INTEGER NOT NULL DEFAULT 1,
  is_private INTEGER NOT NULL DEFAULT 0,
  uptime_pct REAL,
  updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now'))
);

CREATE TABLE preferences (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL,
  updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now'))
);

CREATE TABLE db_meta (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);

CREATE TABLE backup_log (
  id TEXT PRIMARY KEY,
  file_path TEXT NOT NULL,
  size_bytes INTEGER NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('automatic', 'manual', 'export')),
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now'))
);
)sql";

// Step 2: cookie-file authentication for Bitcoin Core.
constexpr std::string_view kStep2 = R"sql(
ALTER TABLE node_configs ADD COLUMN cookie_path TEXT;
)sql";

// Step 3: key origins of single-key wallets.
constexpr std::string_view kStep3 = R"sql(
ALTER TABLE wallets ADD COLUMN master_fingerprint TEXT;
ALTER TABLE wallets ADD COLUMN derivation_path TEXT;
)sql";

// Step 4: the review reminder on the global inheritance row.
constexpr std::string_view kStep4 = R"sql(
ALTER TABLE inheritance_configs ADD COLUMN review_by TEXT;
ALTER TABLE inheritance_configs ADD COLUMN review_note_encrypted BLOB;
ALTER TABLE inheritance_configs ADD COLUMN review_note_nonce BLOB;
)sql";

// Step 5: balances carried in an imported inheritance packet.
constexpr std::string_view kStep5 = R"sql(
CREATE TABLE wallet_snapshots (
  wallet_id TEXT PRIMARY KEY REFERENCES wallets(id) ON DELETE CASCADE,
  balance_sats INTEGER NOT NULL,
  utxo_count INTEGER NOT NULL DEFAULT 0,
  as_of TEXT NOT NULL
);
)sql";

// Step 6: a free-text note beside a coin's cost basis.
constexpr std::string_view kStep6 = R"sql(
ALTER TABLE utxos ADD COLUMN acquisition_note TEXT;
)sql";

// Step 7: Bitcoin Core RPC is plain HTTP, so a Core row never claims TLS.
constexpr std::string_view kStep7 = R"sql(
UPDATE node_configs SET use_tls = 0 WHERE kind = 'bitcoin_core_rpc' AND use_tls <> 0;
)sql";

// Step 8: when a scan first stopped reporting a live coin.
constexpr std::string_view kStep8 = R"sql(
ALTER TABLE utxos ADD COLUMN unseen_since TEXT;
)sql";

// Step 9: receiving, saved address lists and alerts.
constexpr std::string_view kStep9 = R"sql(
CREATE TABLE receive_addresses (
  id TEXT PRIMARY KEY,
  wallet_id TEXT NOT NULL REFERENCES wallets(id) ON DELETE CASCADE,
  address_index INTEGER NOT NULL CHECK (address_index >= 0),
  address TEXT NOT NULL,
  label TEXT,
  amount_sats INTEGER CHECK (amount_sats IS NULL OR amount_sats > 0),
  device_checked_at TEXT,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')),
  UNIQUE (wallet_id, address_index),
  UNIQUE (wallet_id, address)
);

CREATE TABLE address_lists (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  network TEXT NOT NULL DEFAULT 'bitcoin' CHECK (network IN ('bitcoin', 'testnet', 'signet', 'regtest')),
  low_at INTEGER NOT NULL DEFAULT 3 CHECK (low_at BETWEEN 0 AND 19),
  low_alerted INTEGER NOT NULL DEFAULT 0,
  last_checked_at TEXT,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now'))
);

CREATE TABLE saved_addresses (
  id TEXT PRIMARY KEY,
  list_id TEXT NOT NULL REFERENCES address_lists(id) ON DELETE CASCADE,
  address TEXT NOT NULL,
  label TEXT,
  position INTEGER NOT NULL,
  given_out_at TEXT,
  used_at TEXT,
  received_sats INTEGER,
  device_checked_at TEXT,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')),
  UNIQUE (list_id, address)
);
CREATE INDEX idx_saved_addresses_list ON saved_addresses(list_id);

CREATE TABLE balance_alerts (
  wallet_id TEXT PRIMARY KEY REFERENCES wallets(id) ON DELETE CASCADE,
  threshold_sats INTEGER NOT NULL CHECK (threshold_sats > 0),
  is_above INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now'))
);

CREATE TABLE alert_events (
  id TEXT PRIMARY KEY,
  kind TEXT NOT NULL CHECK (kind IN ('balance_over', 'receive_paid', 'saved_used', 'list_low')),
  wallet_id TEXT REFERENCES wallets(id) ON DELETE CASCADE,
  list_id TEXT REFERENCES address_lists(id) ON DELETE CASCADE,
  ref_id TEXT,
  message TEXT NOT NULL,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')),
  read_at TEXT,
  UNIQUE (kind, ref_id)
);
CREATE INDEX idx_alert_events_unread ON alert_events(read_at);
)sql";

// One statement's text on one line, for a failure message.
std::string one_line(std::string_view sql) {
  // Collapses each run of white space into one space and drops leading and trailing runs. A
  // leading run is dropped because space is only set once output exists, and a trailing run is
  // dropped because a pending space is written only before a following character, so "  ALTER\n
  // TABLE x " becomes "ALTER TABLE x".
  std::string out;
  bool space = false;
  for (char c : sql) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

// Runs a batch statement by statement, so that a failure can name the statement that failed.
Status run_step(Connection& conn, int number, std::string_view batch) {
  // sqlite3_prepare_v2 compiles only the first statement of rest and points tail at the text after
  // it, so each pass runs one statement and then moves rest to tail.
  const char* rest = batch.data();
  const char* end = batch.data() + batch.size();
  while (rest < end) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(conn.raw(), rest, static_cast<int>(end - rest), &stmt, &tail);
    // The text of the statement just compiled, or the whole remainder when tail is null. It runs
    // from rest up to and including the statement's semicolon.
    std::string_view text(rest, static_cast<size_t>((tail ? tail : end) - rest));
    // SQLITE_OK with a null stmt means the remaining text held only white space or comments, such
    // as the newline after a batch's last semicolon. Nothing is stepped, and the loop moves on.
    if (rc == SQLITE_OK && stmt) {
      do rc = sqlite3_step(stmt);
      while (rc == SQLITE_ROW);
      if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    // The connection's message is taken before the statement is finalized, while it still
    // describes this failure.
    std::string message = rc == SQLITE_OK ? "" : conn.last_error();
    // sqlite3_finalize on a null statement is a no-op, so every path can finalize here.
    sqlite3_finalize(stmt);
    if (rc != SQLITE_OK)
      return fail("step " + std::to_string(number) + " failed at `" + one_line(text) + "`: " + message);
    if (!tail) break;
    rest = tail;
  }
  return {};
}

// Creating SQL in a form that two texts of the same definition share: runs of white space outside quotes
// become one space, or none next to a parenthesis or comma, and letters outside quotes are lower case
// (keywords and names are case-blind in SQLite; quoted text keeps its case).
std::string normalised_sql(std::string_view sql) {
  // Characters next to which a space carries no meaning in SQL.
  auto tight = [](char c) { return c == '(' || c == ')' || c == ','; };
  std::string out;
  char closing = 0;  // the quote that ends the quoted run we are in
  bool space = false;
  for (char c : sql) {
    // Inside a quote, every character is kept as written, case and spacing included, until the
    // matching closing character. A doubled quote such as 'it''s' closes and at once reopens the
    // run, which gives the same output.
    if (closing != 0) {
      out += c;
      if (c == closing) closing = 0;
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c))) {
      space = true;
      continue;
    }
    // A pending space is written only between two characters that are neither parentheses nor
    // commas. For example, "CREATE TABLE t ( a INT , b )" becomes "create table t(a int,b)".
    if (space && !out.empty() && !tight(out.back()) && !tight(c)) out += ' ';
    space = false;
    if (c == '\'' || c == '"' || c == '`') closing = c;
    // A bracketed name opens with '[' but closes with ']', so that pair is set apart from the
    // three self-closing quotes.
    if (c == '[') closing = ']';
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// Every object of the main schema as "type name on table: sql", sorted.
Result<std::vector<std::string>> schema_objects(Connection& conn) {
  // The type column is kept as SQLite stores it, while the name, table and SQL are normalised. An
  // entry then reads, for example, "index idx_wallets_custody_type on wallets: create index
  // idx_wallets_custody_type on wallets(custody_type)".
  auto stmt = PELTO_TRY(conn.prepare("SELECT type, name, tbl_name, sql FROM main.sqlite_master"));
  std::vector<std::string> out;
  while (PELTO_TRY(stmt.step())) {
    out.push_back(stmt.column_text(0) + " " + normalised_sql(stmt.column_text(1)) + " on " +
                  normalised_sql(stmt.column_text(2)) + ": " + normalised_sql(stmt.column_text(3)));
  }
  // Sorted because check_schema_at diffs the two lists with std::set_difference, which needs
  // sorted ranges.
  std::sort(out.begin(), out.end());
  return out;
}

// The objects of a new database brought to each version by the steps, made once: entry v is version v.
const Result<std::vector<std::vector<std::string>>>& reference_schemas() {
  // As a function-local static, the list is built on the first call, with the language guarding
  // concurrent first calls. A build failure is kept too, and every later call answers that same
  // failure.
  static const Result<std::vector<std::vector<std::string>>> reference =
      []() -> Result<std::vector<std::vector<std::string>>> {
    // A private in-memory database, so building the reference never touches the file under check.
    auto conn = PELTO_TRY(Connection::open(":memory:"));
    std::vector<std::vector<std::string>> out;
    // Entry 0 is read before any step has run, an empty schema. Each later migrate call finds the
    // database at version - 1 and runs just one more step.
    for (int version = 0; version <= kSchemaVersion; ++version) {
      PELTO_CHECK(migrate(*conn, version));
      out.push_back(PELTO_TRY(schema_objects(*conn)));
    }
    return out;
  }();
  return reference;
}

// While a file's schema is read: SQLite reads every entry at the first statement that needs the schema,
// in time that grows with the square of their number (its name tables have a fixed number of buckets) and
// in memory several times their text. A file of a million entries would hold the reading for hours, one
// entry of hundreds of megabytes take gigabytes. The steps make some fifty entries of a few kilobytes
// each; reading stops far past that, at a count of virtual machine steps and at an entry's length.
class SchemaReadBound {
 public:
  // sqlite3_limit answers the previous limit while setting the new one, so length_ keeps the old
  // value for the destructor to put back.
  explicit SchemaReadBound(Connection& conn)
      : db_(conn.raw()), length_(sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, kEntryBytes)) {
    // SQLite calls the handler every kStepsPerCall virtual machine steps. It decrements
    // calls_left_ and answers non-zero once the count falls below zero, which makes SQLite
    // interrupt the running statement. calls_left_ is already initialised when its address is
    // registered here.
    sqlite3_progress_handler(db_, kStepsPerCall, [](void* left) { return --*static_cast<int*>(left) < 0 ? 1 : 0; },
                             &calls_left_);
  }
  // Removes the handler and restores the earlier length limit, so the connection's later work runs
  // without these limits.
  ~SchemaReadBound() {
    sqlite3_progress_handler(db_, 0, nullptr, nullptr);
    sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, length_);
  }
  SchemaReadBound(const SchemaReadBound&) = delete;
  SchemaReadBound& operator=(const SchemaReadBound&) = delete;

 private:
  static constexpr int kEntryBytes = 64 * 1024;
  // Some ten steps per entry read, twice (SQLite's own reading and the comparison's): 100,000 steps is
  // room for about 5,000 entries.
  static constexpr int kStepsPerCall = 1000;
  sqlite3* db_;
  int length_;
  // A single budget shared by every statement run while the bound lives, and never reset: 100
  // calls of 1,000 steps give 100,000 steps in all, not per statement.
  int calls_left_ = 100;
};

}  // namespace

Status check_schema_at(Connection& conn, int version) {
  // The reference is built, or fetched, on its own in-memory connection before the bound is placed
  // on conn.
  const auto& reference = reference_schemas();
  if (!reference.ok()) return fail("the reference schema could not be built: " + reference.error());
  if (version < 0 || version > kSchemaVersion) return fail("schema version " + std::to_string(version) + " is unknown");
  // The range check above makes this index valid, since reference holds entries 0 through
  // kSchemaVersion.
  const auto& expected = (*reference)[static_cast<size_t>(version)];
  // Declared before the first statement on conn, so the file's schema is first read under the
  // bound. The bound is released on every return path.
  const SchemaReadBound bound(conn);
  // Text of another encoding would hide from every byte-level screen of the file; Pelto writes UTF-8 only.
  auto encoding = PELTO_TRY(conn.prepare("PRAGMA encoding"));
  // No row gives an empty text, which fails as "the text encoding  is not UTF-8", with the
  // encoding left blank.
  const std::string text_encoding = PELTO_TRY(encoding.step()) ? encoding.column_text(0) : "";
  if (text_encoding != "UTF-8") return fail("the text encoding " + text_encoding + " is not UTF-8");
  auto found = PELTO_TRY(schema_objects(conn));
  std::vector<std::string> extra, missing;
  // extra holds the entries in the file but not in the reference, and missing holds the reverse.
  std::set_difference(found.begin(), found.end(), expected.begin(), expected.end(), std::back_inserter(extra));
  std::set_difference(expected.begin(), expected.end(), found.begin(), found.end(), std::back_inserter(missing));
  // A definition that differs from the reference shows up in both lists, because its text no
  // longer matches. Extra entries are reported first, and only the first of each list in sorted
  // order is named.
  if (!extra.empty()) return fail("unexpected schema object: " + extra.front());
  if (!missing.empty()) return fail("missing schema object: " + missing.front());
  return {};
}

Status check_current_schema(Connection& conn) {
  // The stored version must equal the current one before the schema is compared with that
  // version's reference.
  int version = PELTO_TRY(schema_version(conn));
  if (version != kSchemaVersion) return fail("schema version " + std::to_string(version) + " is not the current one");
  return check_schema_at(conn, kSchemaVersion);
}

const std::vector<std::string_view>& schema_steps() {
  // Index n - 1 holds step n. migrate and the reference schemas number steps by their place here,
  // so a new step goes at the end.
  static const std::vector<std::string_view> steps = {kStep1, kStep2, kStep3, kStep4, kStep5,
                                                      kStep6, kStep7, kStep8, kStep9};
  return steps;
}

Result<int> schema_version(Connection& conn) {
  auto stmt = PELTO_TRY(conn.prepare("PRAGMA user_version"));
  // A missing row is read as version 0, the same value a new file holds.
  if (!PELTO_TRY(stmt.step())) return 0;
  return static_cast<int>(stmt.column_int(0));
}

Status check_schema_version(int version, int target) {
  // For example, a file at 10 checked against target 9 fails with "the database's migration number
  // 10 is too high: this release knows migrations up to 9".
  if (version > target)
    return fail("the database's migration number " + std::to_string(version) +
                " is too high: this release knows migrations up to " + std::to_string(target));
  // user_version is a signed 32-bit value, so a file can hold a negative number, and no step can
  // follow from one.
  if (version < 0) return fail("the database's migration number " + std::to_string(version) + " is invalid");
  return {};
}

Status migrate(Connection& conn, int target) {
  const auto& steps = schema_steps();
  // The target ranges from 0 to the number of steps, where 0 means no step at all.
  if (target < 0 || target > static_cast<int>(steps.size())) return fail("no schema step " + std::to_string(target));
  int version = PELTO_TRY(schema_version(conn));
  PELTO_CHECK(check_schema_version(version, target));
  // The version is first read without a write lock, so a file already at the target costs no
  // transaction.
  if (version == target) return {};

  // IMMEDIATE: the version is read again under the write lock, so that two openings of a new file at
  // once upgrade it once instead of failing to turn a read into a write.
  auto tx = PELTO_TRY(Transaction::begin(conn, Transaction::Kind::Immediate));
  version = PELTO_TRY(schema_version(conn));
  PELTO_CHECK(check_schema_version(version, target));
  if (version == target) return {};
  // Runs the steps after the file's version in order. For example, a file at 6 with target 9 runs
  // steps 7, 8 and 9 (steps[6] to steps[8]), and the first failure returns before the commit.
  for (int n = version + 1; n <= target; ++n) PELTO_CHECK(run_step(conn, n, steps[static_cast<size_t>(n - 1)]));
  // The new number is written inside the same transaction, so it becomes visible together with the
  // steps' changes at commit.
  PELTO_CHECK(conn.exec("PRAGMA user_version = " + std::to_string(target)));
  return tx->commit();
}

}  // namespace pelto::db
