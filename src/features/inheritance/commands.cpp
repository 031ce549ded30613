// Inheritance planning commands: configurations with their sealed instructions and drill status, recovery
// contacts, the review reminder, the heir view of the packet, its export and the import of packet files.
#include "bitcoin/screen_fields.h"
#include "crypto/sealing.h"
#include "dispatch/dispatcher.h"
#include "dispatch/features.h"
#include "features/inheritance/packet_builder.h"
#include "features/inheritance/packet_files.h"
#include "features/inheritance/sealed_notes.h"
#include "features/inheritance/store.h"
#include "util/time.h"
#include "util/unicode.h"

namespace pelto {
namespace {

constexpr const char* kBadReviewDate = "review date must look like YYYY-MM-DD";

// An absent walletId becomes an owner with no wallet, so this reads the shared configuration. The
// configuration is created on first read, so even this read can add a row. It is then loaded again
// by its id and written as JSON.
Result<Json> get_inheritance_config(AppState& state, Args& args) {
  const ConfigOwner owner = PELTO_TRY(args.opt_text("walletId"));
  auto conn = PELTO_TRY(state.connection_from_state());
  const std::string id = PELTO_TRY(get_or_create_inheritance_config(*conn, owner));
  return write_inheritance_config(PELTO_TRY(load_inheritance_config(*conn, id)));
}

// Instructions are kept only in sealed form. Null means nothing is stored yet. Otherwise the blob
// is opened through the app state, and any failure to open it becomes this command's error.
Result<Json> get_inheritance_instructions(AppState& state, Args& args) {
  const ConfigOwner owner = PELTO_TRY(args.opt_text("walletId"));
  auto conn = PELTO_TRY(state.connection_from_state());
  const std::string id = PELTO_TRY(get_or_create_inheritance_config(*conn, owner));
  auto sealed = PELTO_TRY(load_sealed_instructions(*conn, id));
  if (!sealed) return Json(nullptr);
  return Json(PELTO_TRY(open_sealed_text(state, *sealed)));
}

// The text is screened before a connection is opened or a configuration is created, so refused
// text leaves nothing behind. It is sealed before the store call, so the store only ever sees the
// sealed blob.
Result<Json> save_inheritance_instructions(AppState& state, Args& args) {
  const ConfigOwner owner = PELTO_TRY(args.opt_text("walletId"));
  const std::string text = PELTO_TRY(args.text("instructions"));
  PELTO_CHECK(bitcoin::screen_note_texts({text}));
  auto conn = PELTO_TRY(state.connection_from_state());
  const std::string id = PELTO_TRY(get_or_create_inheritance_config(*conn, owner));
  const SealedBlob sealed = PELTO_TRY(seal_with_vault(state, text, kLockedBeforeSavingInstructions));
  PELTO_CHECK(store_sealed_instructions(*conn, id, sealed));
  return Json(nullptr);
}

Result<Json> mark_recovery_tested(AppState& state, Args& args) {
  const ConfigOwner owner = PELTO_TRY(args.opt_text("walletId"));
  // Required: a request without `passed` fails before anything is stored.
  const bool passed = PELTO_TRY(args.boolean("passed"));
  auto conn = PELTO_TRY(state.connection_from_state());
  const std::string id = PELTO_TRY(get_or_create_inheritance_config(*conn, owner));
  PELTO_CHECK(store_drill_result(*conn, id, passed));
  return Json(nullptr);
}

// `add_recovery_contact`'s `input` as given.
struct NewRecoveryContact {
  std::string name;
  std::optional<std::string> relationship;
  std::optional<std::string> contact_method;
  bool has_key_share = false;
  std::optional<std::string> notes;
  // Read with opt_text, so an absent key leaves the contact unlinked.
  ConfigOwner link_to_wallet_id;
};

// Only `name` and `has_key_share` are required, despite the field's default of false. A missing
// required key, or a missing `input` record, fails the whole read.
Result<NewRecoveryContact> read_new_recovery_contact(const Args& args) {
  auto in = PELTO_TRY(args.record("input"));
  NewRecoveryContact c;
  c.name = PELTO_TRY(in.text("name"));
  c.relationship = PELTO_TRY(in.opt_text("relationship"));
  c.contact_method = PELTO_TRY(in.opt_text("contact_method"));
  c.has_key_share = PELTO_TRY(in.boolean("has_key_share"));
  c.notes = PELTO_TRY(in.opt_text("notes"));
  c.link_to_wallet_id = PELTO_TRY(in.opt_text("link_to_wallet_id"));
  return c;
}

Result<Json> add_recovery_contact(AppState& state, Args& args) {
  NewRecoveryContact input = PELTO_TRY(read_new_recovery_contact(args));
  // The note too: sealed at rest, it is still opened and shown in clear.
  PELTO_CHECK(bitcoin::screen_user_texts({input.name, input.relationship, input.contact_method, input.notes}));
  auto conn = PELTO_TRY(state.connection_from_state());
  // Notes start empty and are only ever filled with a sealed blob, so the row never holds the note
  // in clear.
  NewContactRow row{input.name, input.relationship, input.contact_method, input.has_key_share, std::nullopt};
  if (input.notes) row.notes = PELTO_TRY(seal_with_vault(state, *input.notes, kLockedBeforeSavingContactNotes));
  return write_recovery_contact(PELTO_TRY(insert_recovery_contact(*conn, row, input.link_to_wallet_id)));
}

// Blank or absent text counts as not given.
std::optional<std::string> unless_blank(std::optional<std::string> text) {
  // Example: "   " trims to empty and becomes nullopt. Text that is not blank is returned
  // untrimmed.
  if (text && trim_white_space(*text).empty()) return std::nullopt;
  return text;
}

// The comparison is strictly less-than, so a date equal to today is not yet overdue. An absent
// date, or one not in the calendar form, is never overdue.
bool review_overdue(const std::optional<std::string>& review_by) {
  // Dates of the same fixed form compare as text.
  return review_by && is_calendar_date(*review_by) && *review_by < local_date_today();
}

Result<Json> get_review_reminder(AppState& state, Args&) {
  auto conn = PELTO_TRY(state.connection_from_state());
  // This value is used as given, not unwrapped with PELTO_TRY.
  const auto review_by = load_review_by(*conn);
  auto note = decrypt_review_note(state, *conn);
  Json j = Json::object();
  j["review_by"] = review_by ? Json(*review_by) : Json(nullptr);
  // A note that fails to open is shown as null rather than failing the command, so the date and
  // overdue flag are still answered.
  j["note"] = note.ok() && *note ? Json(**note) : Json(nullptr);
  j["overdue"] = review_overdue(review_by);
  return j;
}

Result<Json> save_review_reminder(AppState& state, Args& args) {
  // Sending blank text for either field gives nullopt, the same as leaving it out.
  const auto review_by = unless_blank(PELTO_TRY(args.opt_text("reviewBy")));
  const auto note = unless_blank(PELTO_TRY(args.opt_text("note")));
  // The date form is checked before any screening or database work.
  if (review_by && !is_calendar_date(*review_by)) return fail(kBadReviewDate);
  PELTO_CHECK(bitcoin::screen_note_texts({note}));
  auto conn = PELTO_TRY(state.connection_from_state());
  // The reminder always belongs to the configuration with no wallet owner.
  const std::string id = PELTO_TRY(get_or_create_inheritance_config(*conn, std::nullopt));
  std::optional<SealedBlob> sealed;
  // With no note, nullopt is passed on as the sealed value.
  if (note) sealed = PELTO_TRY(seal_with_vault(state, *note, kLockedBeforeSavingReminder));
  PELTO_CHECK(store_review_reminder(*conn, id, review_by, sealed));
  return Json(nullptr);
}

// The heir view of the Inheritance page: never notes, letter, review note or cost basis.
Result<Json> get_inheritance_packet(AppState& state, Args& args) {
  const bool include_archived = PELTO_TRY(args.opt_boolean("includeArchived")).value_or(false);
  Packet packet;
  {
    auto conn = PELTO_TRY(state.connection_from_state());
    // The final false keeps notes out of this view; the export passes its includeNotes flag in
    // this place.
    packet = PELTO_TRY(build_inheritance_packet(state, *conn, include_archived, false));
  }
  // The connection lived only in the block above, so it is let go before the packet is written.
  return write_packet(packet);
}

}  // namespace

// Ten commands are registered. The last two handlers are defined in export.cpp and import.cpp,
// outside this file's anonymous namespace.
std::vector<Command> inheritance_commands() {
  return {
      {"get_inheritance_config", RunMode::Sync, get_inheritance_config},
      {"get_inheritance_instructions", RunMode::Inline, get_inheritance_instructions},
      {"save_inheritance_instructions", RunMode::Inline, save_inheritance_instructions},
      {"add_recovery_contact", RunMode::Inline, add_recovery_contact},
      {"mark_recovery_tested", RunMode::Inline, mark_recovery_tested},
      {"get_inheritance_packet", RunMode::Inline, get_inheritance_packet},
      {"get_review_reminder", RunMode::Sync, get_review_reminder},
      {"save_review_reminder", RunMode::Sync, save_review_reminder},
      {"export_inheritance_packet", RunMode::Async, export_inheritance_packet},
      {"import_inheritance_packet", RunMode::Async, import_inheritance_packet},
  };
}

}  // namespace pelto
