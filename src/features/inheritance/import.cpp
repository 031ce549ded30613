// Importing a packet or letter file: each wallet is screened, checked against what is stored and created
// through the wallets feature inside its own savepoint, or skipped with a reason; then the file's letter
// becomes the family letter when none is stored.
#include "bitcoin/secret_screen.h"
#include "crypto/sealing.h"
#include "features/inheritance/packet_files.h"
#include "features/inheritance/packet_reader.h"
#include "features/inheritance/store.h"
#include "features/wallets/wallet.h"
#include "host/files.h"
#include "util/unicode.h"

namespace pelto {
namespace {

constexpr const char* kSavepoint = "SAVEPOINT import_wallet";
constexpr const char* kRollbackSavepoint = "ROLLBACK TO import_wallet; RELEASE import_wallet";
constexpr const char* kReleaseSavepoint = "RELEASE import_wallet";
constexpr const char* kUnnamed = "(unnamed wallet)";
constexpr const char* kLetterKept = "Your own Inheritance letter was kept; the letter in the file was not saved.";
constexpr const char* kLetterNotSaved = "The letter in the file was not saved: ";
constexpr const char* kLockedBeforeKeepingLetter = "unlock the vault, then import again to keep it";
constexpr int64_t kMaxSnapshotCoins = 10'000'000;

struct PacketImportResult {
  std::vector<std::string> created;
  std::vector<std::pair<std::string, std::string>> skipped;
  bool letter_saved = false;
  std::optional<std::string> letter_note;
};

Json write_import_result(const PacketImportResult& r) {
  Json j = Json::object();
  j["created"] = r.created;
  Json skipped = Json::array();
  for (const auto& [name, reason] : r.skipped) skipped.push_back(Json::array({name, reason}));
  j["skipped"] = std::move(skipped);
  j["letter_saved"] = r.letter_saved;
  j["letter_note"] = r.letter_note ? Json(*r.letter_note) : Json(nullptr);
  return j;
}

// The first refusal among every text of the wallet that could be stored, in a fixed order.
std::optional<std::string> screen_packet_wallet(const PacketWallet& w) {
  std::vector<const std::string*> texts = {&w.name};
  for (const auto* field : {&w.master_fingerprint, &w.derivation_path, &w.descriptor, &w.change_descriptor, &w.xpub})
    if (*field) texts.push_back(&**field);
  for (const auto& a : w.addresses) texts.push_back(&a);
  if (w.snapshot) texts.push_back(&w.snapshot->as_of);
  if (w.multisig) {
    for (const auto& c : w.multisig->cosigners) {
      texts.push_back(&c.label);
      texts.push_back(&c.xpub);
      for (const auto* field : {&c.fingerprint, &c.derivation_path, &c.hardware_model})
        if (*field) texts.push_back(&**field);
    }
  }
  for (const auto* text : texts)
    if (auto refusal = bitcoin::screen_secret_text(*text)) return refusal;
  return std::nullopt;
}

std::optional<std::string> snapshot_out_of_bounds(const PacketWallet& w) {
  if (!w.snapshot) return std::nullopt;
  if (w.snapshot->balance_sats < 0 || w.snapshot->balance_sats > kMaxSnapshotSats)
    return "the packet's last-known balance is not a possible amount (0 to 21,000,000 BTC)";
  if (w.snapshot->utxo_count < 0 || w.snapshot->utxo_count > kMaxSnapshotCoins)
    return "the packet's last-known coin count is not a possible number";
  return std::nullopt;
}

std::string duplicate_reason(bool archived) { return archived ? "already in this Pelto (archived)" : "already in this Pelto"; }

// The skip reason when the wallet is stored already; a failed look-up is this wallet's failure.
Result<std::optional<std::string>> already_stored(db::Connection& conn, const PacketWallet& w) {
  std::vector<const std::string*> keys;
  if (w.descriptor) keys.push_back(&*w.descriptor);
  if (w.xpub) keys.push_back(&*w.xpub);
  if (!w.addresses.empty()) keys.push_back(&w.addresses.front());
  for (const auto* key : keys)
    if (auto found = PELTO_TRY(find_wallet_by_key(conn, *key))) return std::optional(duplicate_reason(*found));
  if (w.master_fingerprint && w.derivation_path)
    if (auto found = PELTO_TRY(find_wallet_by_origin(conn, *w.master_fingerprint, *w.derivation_path, w.network)))
      return std::optional(duplicate_reason(*found));
  return std::optional<std::string>();
}

std::string normalised_custody(const std::string& custody) {
  return check_custody_type(custody).ok() ? custody : "other";
}

// Creates the wallet by its kind: the stored wallet, or the reason it was not created.
Result<Wallet> create_packet_wallet(db::Connection& conn, const PacketWallet& w) {
  NewWallet n;
  n.name = w.name;
  n.custody_type = normalised_custody(w.custody_type);
  n.risk_level = "medium";
  n.network = w.network;
  if (w.kind == "xpub") {
    if (!w.xpub) return fail("no extended public key in the packet");
    const bool slip132 = w.source_type == "xpub" || w.source_type == "ypub" || w.source_type == "zpub";
    n.source_type = slip132 ? w.source_type : "xpub";
    n.xpub = w.xpub;
    n.master_fingerprint = w.master_fingerprint;
    n.derivation_path = w.derivation_path;
    return insert_wallet(conn, n);
  }
  if (w.kind == "descriptor") {
    if (!w.descriptor) return fail("no descriptor in the packet");
    n.source_type = "descriptor";
    n.descriptor = w.descriptor;
    n.change_descriptor = w.change_descriptor;
    return insert_wallet(conn, n);
  }
  if (w.kind == "address_only") {
    if (w.addresses.empty()) return fail("no address in the packet");
    n.source_type = "address";
    n.descriptor = w.addresses.front();
    return insert_wallet(conn, n);
  }
  if (w.kind == "multisig") {
    if (!w.multisig) return fail("no multisig details in the packet");
    if (w.multisig->threshold_m < 0 || w.multisig->threshold_m > 255) return fail("invalid multisig threshold");
    return insert_multisig_wallet(conn, w.name, n.custody_type, n.risk_level, w.network, w.multisig->threshold_m,
                                  cosigners_from_packet(w.multisig->cosigners), w.multisig->script_type);
  }
  return fail(bitcoin::quote_input(w.kind) + " wallets can't be imported");
}

// What became of one wallet: created, skipped with a reason, or a failure that ends the import (the
// connection is then not to be trusted when `discard` is set).
struct WalletOutcome {
  enum class Kind { Created, Skipped, Fatal } kind;
  std::string text;
  bool discard = false;
};

WalletOutcome import_one_wallet(db::Connection& conn, const PacketWallet& w) {
  auto skip = [](std::string reason) { return WalletOutcome{WalletOutcome::Kind::Skipped, std::move(reason)}; };
  auto fatal = [](std::string text, bool discard = false) {
    return WalletOutcome{WalletOutcome::Kind::Fatal, std::move(text), discard};
  };
  if (auto refusal = screen_packet_wallet(w)) return skip(*refusal);
  if (auto bounds = snapshot_out_of_bounds(w)) return skip(*bounds);
  auto duplicate = already_stored(conn, w);
  if (!duplicate.ok()) return skip(duplicate.error());
  if (*duplicate) return skip(**duplicate);

  if (auto opened = conn.exec(kSavepoint); !opened.ok()) return fatal(opened.error());
  auto rollback = [&]() -> std::optional<WalletOutcome> {
    if (auto undone = conn.exec(kRollbackSavepoint); !undone.ok()) return fatal(undone.error(), true);
    return std::nullopt;
  };
  auto created = create_packet_wallet(conn, w);
  if (!created.ok()) {
    if (auto failed = rollback()) return *failed;
    return skip(created.error());
  }
  Status kept;
  if (w.snapshot)
    kept = insert_wallet_snapshot(conn, created->id, {w.snapshot->balance_sats, w.snapshot->utxo_count, w.snapshot->as_of});
  if (kept.ok()) kept = conn.exec(kReleaseSavepoint);
  if (!kept.ok()) {
    if (auto failed = rollback()) return *failed;
    return fatal(kept.error());
  }
  return WalletOutcome{WalletOutcome::Kind::Created, w.name};
}

enum class LetterSaved { Saved, Kept };

Result<LetterSaved> save_imported_letter(const AppState& state, db::Connection& conn, std::string_view letter) {
  const std::string id = PELTO_TRY(get_or_create_inheritance_config(conn, std::nullopt));
  if (PELTO_TRY(load_sealed_instructions(conn, id))) return LetterSaved::Kept;
  const SealedBlob sealed = PELTO_TRY(seal_with_vault(state, letter, kLockedBeforeKeepingLetter));
  return PELTO_TRY(store_instructions_if_none(conn, id, sealed)) ? LetterSaved::Saved : LetterSaved::Kept;
}

Result<PacketImportResult> import_packet_file(AppState& state, const ChosenFile& file) {
  const Packet packet = PELTO_TRY(read_packet_file(file));
  auto conn = PELTO_TRY(state.connection_from_state());
  PacketImportResult result;
  for (const auto& w : packet.wallets) {
    WalletOutcome outcome = import_one_wallet(*conn, w);
    switch (outcome.kind) {
      case WalletOutcome::Kind::Created:
        result.created.push_back(w.name);
        break;
      case WalletOutcome::Kind::Skipped:
        result.skipped.emplace_back(bitcoin::screen_secret_text(w.name) ? kUnnamed : w.name, outcome.text);
        break;
      case WalletOutcome::Kind::Fatal:
        if (outcome.discard) conn.discard();
        return fail(outcome.text);
    }
  }
  if (packet.letter) {
    const std::string_view letter = trim_white_space(*packet.letter);
    if (!letter.empty()) {
      auto saved = save_imported_letter(state, *conn, letter);
      if (!saved.ok()) result.letter_note = kLetterNotSaved + saved.error();
      else if (*saved == LetterSaved::Kept) result.letter_note = kLetterKept;
      else result.letter_saved = true;
    }
  }
  return result;
}

}  // namespace

Result<Json> import_inheritance_packet(AppState& state, Args&) {
  auto chosen = PELTO_TRY(pick_file_to_open(state, "Choose a letter or packet", "Pelto letter or packet",
                                            {"md", "json", "pelto-inherit", "txt"}));
  if (!chosen) return Json(nullptr);
  return write_import_result(PELTO_TRY(import_packet_file(state, *chosen)));
}

}  // namespace pelto
