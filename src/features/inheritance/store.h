// Inheritance planning's tables: `inheritance_configs` (one global row plus at most one per wallet, with
// the sealed instructions, the drill status and, on the global row, the review reminder),
// `recovery_contacts` and `inheritance_contact_links`. Only this store writes them; other features read
// through the functions below.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/vault.h"
#include "db/sqlite.h"
#include "util/json.h"
#include "util/result.h"

namespace pelto {

// A wallet's configuration, or the global one (none).
using ConfigOwner = std::optional<std::string>;

// One recovery contact as the front end sees it; the sealed note itself never leaves the table.
struct RecoveryContact {
  std::string id;
  std::string name;
  std::optional<std::string> relationship;
  std::optional<std::string> contact_method;
  bool has_key_share = false;
  bool has_notes = false;
  std::string created_at;
};

// The answer of get_inheritance_config.
struct InheritanceConfig {
  std::string id;
  ConfigOwner wallet_id;
  bool has_instructions = false;
  std::optional<std::string> last_tested_at;
  std::string test_status;  // "never_tested", "tested_pass" or "tested_fail"
  std::string updated_at;
  std::vector<RecoveryContact> contacts;
};

// A contact about to be stored: its texts as given, the note already sealed (or none).
struct NewContactRow {
  std::string name;
  std::optional<std::string> relationship;
  std::optional<std::string> contact_method;
  bool has_key_share = false;
  std::optional<SealedBlob> notes;
};

// The id of the configuration of `owner`, inserting the row when there is none. The look-up and the
// insert run in one BEGIN IMMEDIATE transaction, so concurrent callers leave exactly one row (a caller
// that already holds a transaction gets them inside it). A failed look-up or insert answers SQLite's text
// (an unknown wallet: "FOREIGN KEY constraint failed").
Result<std::string> get_or_create_inheritance_config(db::Connection& conn, const ConfigOwner& owner);

// The configuration with this id and its linked contacts (in the database's order).
Result<InheritanceConfig> load_inheritance_config(db::Connection& conn, const std::string& id);

// The sealed instructions of the configuration with this id; none when either column is NULL.
Result<std::optional<SealedBlob>> load_sealed_instructions(db::Connection& conn, const std::string& id);
// The sealed instructions of `owner`'s configuration without creating it; none when there is no row, when
// the read fails or when either column is NULL.
std::optional<SealedBlob> find_sealed_instructions(db::Connection& conn, const ConfigOwner& owner);
// Replaces the instructions and stamps updated_at.
Status store_sealed_instructions(db::Connection& conn, const std::string& id, const SealedBlob& sealed);

// Records a drill: tested_pass or tested_fail, last_tested_at and updated_at now.
Status store_drill_result(db::Connection& conn, const std::string& id, bool passed);

// Stores the contact and links it to `owner`'s configuration (created when missing) in one transaction:
// a failed link leaves no contact behind. Answers the stored contact.
Result<RecoveryContact> insert_recovery_contact(db::Connection& conn, const NewContactRow& contact,
                                                const ConfigOwner& owner);
// "SELECT * FROM recovery_contacts WHERE id = ?1": the contact, "Query returned no rows", or SQLite's text.
Result<RecoveryContact> load_recovery_contact(db::Connection& conn, const std::string& id);

// The review date of the global configuration; none when there is no row, no date or the read fails.
std::optional<std::string> load_review_by(db::Connection& conn);
// The sealed review note of the global configuration; none when there is no row, no note or the read fails.
std::optional<SealedBlob> load_sealed_review_note(db::Connection& conn);
// Writes the date and the note of the reminder together (none clears) and stamps updated_at.
Status store_review_reminder(db::Connection& conn, const std::string& id, const std::optional<std::string>& review_by,
                             const std::optional<SealedBlob>& note);

// The balance imported with a packet for a wallet that was never synced.
struct WalletSnapshot {
  int64_t balance_sats = 0;
  int64_t utxo_count = 0;
  std::string as_of;
};
// The wallet's imported snapshot; none when there is none or the read fails.
std::optional<WalletSnapshot> load_wallet_snapshot(db::Connection& conn, const std::string& wallet_id);
// Stores the snapshot imported with a wallet.
Status insert_wallet_snapshot(db::Connection& conn, const std::string& wallet_id, const WalletSnapshot& snapshot);

// Stores the instructions only while the configuration holds none, in one conditional statement, so
// instructions saved meanwhile are never replaced. True when they were stored.
Result<bool> store_instructions_if_none(db::Connection& conn, const std::string& id, const SealedBlob& sealed);

// The JSON forms, keys in field order.
Json write_recovery_contact(const RecoveryContact& contact);
Json write_inheritance_config(const InheritanceConfig& config);

}  // namespace pelto
