// Importing a packet or letter file: each wallet is screened, checked against what is stored and created
// through the wallets feature inside its own savepoint, or skipped with a reason; then the file's letter
// becomes the family letter when none is stored. Every text that is kept passes the screen of the field it
// lands in, as if typed there: the wallet's name and the letter the screen of the user's own words, keys,
// origins, addresses, a cosigner's label and model the screen of a field beside keys. A secret in any text
// the wallet would keep skips it, but in a cosigner's label or hardware model, which are taken out of the
// vault instead; a letter that holds one is not saved. The answer names the wallet and the field, never the
// text. What the import does not keep (a wallet's note for an heir, the review note, the nodes, the
// checklist, cost-basis notes) is read and dropped.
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
constexpr const char* kLetterKept = "Your own Inheritance letter was kept; the letter in the file was not saved.";
constexpr const char* kLetterNotSaved = "The letter in the file was not saved: ";
constexpr const char* kLockedBeforeKeepingLetter = "unlock the vault, then import again to keep it";
constexpr int64_t kMaxSnapshotCoins = 10'000'000;

struct PacketImportResult {
  std::vector<std::string> created;
  std::vector<std::pair<std::string, std::string>> skipped;
  // A created wallet's name and what of it was left out, for a cosigner's label or model that held a secret.
  std::vector<std::pair<std::string, std::string>> cleared;
  bool letter_saved = false;
  std::optional<std::string> letter_note;
};

Json write_import_result(const PacketImportResult& r) {
  Json j = Json::object();
  j["created"] = r.created;
  Json skipped = Json::array();
  for (const auto& [name, reason] : r.skipped) skipped.push_back(Json::array({name, reason}));
  j["skipped"] = std::move(skipped);
  Json cleared = Json::array();
  for (const auto& [name, what] : r.cleared) cleared.push_back(Json::array({name, what}));
  j["cleared"] = std::move(cleared);
  j["letter_saved"] = r.letter_saved;
  j["letter_note"] = r.letter_note ? Json(*r.letter_note) : Json(nullptr);
  return j;
}

// How a wallet is named in the answer: by its name, as a created wallet is, or by its place in the file
// when the name itself is refused, so that the answer never repeats a secret.
std::string reported_name(const PacketWallet& w, size_t index) {
  if (!bitcoin::screen_note_text(w.name)) return w.name;
  return "wallet " + std::to_string(index + 1) + " in the file";
}

std::string cosigner_field(size_t i, std::string_view field) {
  return "cosigner " + std::to_string(i + 1) + "'s " + std::string(field);
}

// Every text of the wallet that would be stored and that a secret skips the wallet for, named by the field
// it stands in, in a fixed order: the name on the screen Add a wallet gives it, the others on the screen of
// a field beside keys. A cosigner's label and model are not here: cleared_cosigner_texts takes them out
// instead.
std::optional<std::string> screen_packet_wallet(const PacketWallet& w) {
  if (auto refusal = bitcoin::screen_note_text(w.name)) return "its name was refused: " + *refusal;
  std::vector<std::pair<std::string, const std::string*>> texts;
  auto add = [&](std::string field, const std::optional<std::string>& text) {
    if (text) texts.emplace_back(std::move(field), &*text);
  };
  add("master fingerprint", w.master_fingerprint);
  add("derivation path", w.derivation_path);
  add("descriptor", w.descriptor);
  add("change descriptor", w.change_descriptor);
  add("extended public key", w.xpub);
  for (size_t i = 0; i < w.addresses.size(); ++i)
    texts.emplace_back("address " + std::to_string(i + 1), &w.addresses[i]);
  if (w.snapshot) texts.emplace_back("last-known balance's date", &w.snapshot->as_of);
  if (w.multisig) {
    const auto& cosigners = w.multisig->cosigners;
    for (size_t i = 0; i < cosigners.size(); ++i) {
      texts.emplace_back(cosigner_field(i, "key"), &cosigners[i].xpub);
      add(cosigner_field(i, "fingerprint"), cosigners[i].fingerprint);
      add(cosigner_field(i, "derivation path"), cosigners[i].derivation_path);
    }
  }
  for (const auto& [field, text] : texts)
    if (auto refusal = bitcoin::screen_secret_value(*text)) return "its " + field + " was refused: " + *refusal;
  return std::nullopt;
}

// The wallet's cosigners with each label or hardware model that holds a secret taken out: a label becomes
// the name Add a wallet gives a new cosigner's row, a model becomes none. Each one taken out is described,
// by its field, in `cleared`.
std::vector<PacketCosigner> cleared_cosigner_texts(const std::vector<PacketCosigner>& cosigners,
                                                   std::vector<std::string>& cleared) {
  std::vector<PacketCosigner> out = cosigners;
  for (size_t i = 0; i < out.size(); ++i) {
    if (auto refusal = bitcoin::screen_secret_value(out[i].label)) {
      out[i].label = "Cosigner " + std::to_string(i + 1);
      cleared.push_back(cosigner_field(i, "label") + " was replaced by \"" + out[i].label + "\": " + *refusal);
    }
    if (out[i].hardware_model)
      if (auto refusal = bitcoin::screen_secret_value(*out[i].hardware_model)) {
        out[i].hardware_model.reset();
        cleared.push_back(cosigner_field(i, "hardware model") + " was left out: " + *refusal);
      }
  }
  return out;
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

// Creates the wallet by its kind: the stored wallet, or the reason it was not created. What is left out of a
// vault's cosigners is described in `cleared`.
Result<Wallet> create_packet_wallet(db::Connection& conn, const PacketWallet& w, std::vector<std::string>& cleared) {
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
    const auto cosigners = cosigners_from_packet(cleared_cosigner_texts(w.multisig->cosigners, cleared));
    return insert_multisig_wallet(conn, w.name, n.custody_type, n.risk_level, w.network, w.multisig->threshold_m,
                                  cosigners, w.multisig->script_type);
  }
  return fail(bitcoin::quote_input(w.kind) + " wallets can't be imported");
}

// What became of one wallet: created (with what was left out of it), skipped with a reason, or a failure
// that ends the import (the connection is then not to be trusted when `discard` is set).
struct WalletOutcome {
  enum class Kind { Created, Skipped, Fatal } kind;
  std::string text;
  bool discard = false;
  std::vector<std::string> cleared;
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
  std::vector<std::string> cleared;
  auto created = create_packet_wallet(conn, w, cleared);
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
  return WalletOutcome{WalletOutcome::Kind::Created, w.name, false, std::move(cleared)};
}

enum class LetterSaved { Saved, Kept };

// The letter is screened as one typed on the Inheritance page is, before anything is written.
Result<LetterSaved> save_imported_letter(const AppState& state, db::Connection& conn, std::string_view letter) {
  if (auto refusal = bitcoin::screen_note_text(letter)) return fail(std::move(*refusal));
  const std::string id = PELTO_TRY(get_or_create_inheritance_config(conn, std::nullopt));
  if (PELTO_TRY(load_sealed_instructions(conn, id))) return LetterSaved::Kept;
  const SealedBlob sealed = PELTO_TRY(seal_with_vault(state, letter, kLockedBeforeKeepingLetter));
  return PELTO_TRY(store_instructions_if_none(conn, id, sealed)) ? LetterSaved::Saved : LetterSaved::Kept;
}

Result<PacketImportResult> import_packet_file(AppState& state, const ChosenFile& file) {
  const Packet packet = PELTO_TRY(read_packet_file(file));
  auto conn = PELTO_TRY(state.connection_from_state());
  PacketImportResult result;
  for (size_t i = 0; i < packet.wallets.size(); ++i) {
    const PacketWallet& w = packet.wallets[i];
    WalletOutcome outcome = import_one_wallet(*conn, w);
    switch (outcome.kind) {
      case WalletOutcome::Kind::Created:
        result.created.push_back(w.name);
        for (auto& what : outcome.cleared) result.cleared.emplace_back(w.name, std::move(what));
        break;
      case WalletOutcome::Kind::Skipped:
        result.skipped.emplace_back(reported_name(w, i), outcome.text);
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
