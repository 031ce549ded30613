// The address-list commands: lists and their settings, adding pasted addresses, giving the next one out,
// marks and labels, and the check of every saved address against the chain.
#include "dispatch/dispatcher.h"
#include "dispatch/features.h"
#include "features/address_lists/add.h"
#include "features/address_lists/check.h"
#include "features/address_lists/store.h"
#include "features/receive/handout.h"
#include "util/uuid.h"

namespace pelto {
namespace {

using namespace address_lists;

Outcome list_address_lists_command(AppState& state, Args&) {
  auto conn = PELTO_TRY(state.connection_from_state());
  return list_address_lists(*conn);
}

Outcome create_address_list(AppState& state, Args& args) {
  const std::string name_arg = PELTO_TRY(args.text("name"));
  auto network_arg = PELTO_TRY(args.opt_text("network"));
  auto conn = PELTO_TRY(state.connection_from_state());
  const std::string name = PELTO_TRY(check_list_name(name_arg));
  // A missing network means "bitcoin"; only these four names are accepted and stored as given.
  const std::string network = network_arg.value_or("bitcoin");
  if (network != "bitcoin" && network != "testnet" && network != "signet" && network != "regtest")
    return fail("unknown network");
  // The id is made here and returned as a JSON string so the caller can address the new list.
  const std::string id = new_uuid_v4();
  PELTO_CHECK(insert_address_list(*conn, id, name, network));
  return Json(id);
}

Outcome update_address_list(AppState& state, Args& args) {
  const std::string id = PELTO_TRY(args.text("id"));
  const std::string name_arg = PELTO_TRY(args.text("name"));
  const int64_t low_at = PELTO_TRY(args.integer("lowAt"));
  auto conn = PELTO_TRY(state.connection_from_state());
  const std::string name = PELTO_TRY(check_list_name(name_arg));
  // Checked after the name, so a bad name is reported first; lowAt 20 is refused.
  if (low_at < 0 || low_at > 19) return fail("\"running low\" must be from 0 to 19");
  PELTO_CHECK(update_list_settings(*conn, id, name, low_at));
  return Json(nullptr);
}

Outcome delete_address_list_command(AppState& state, Args& args) {
  const std::string id = PELTO_TRY(args.text("id"));
  auto conn = PELTO_TRY(state.connection_from_state());
  PELTO_CHECK(delete_address_list(*conn, id));
  return Json(nullptr);
}

Outcome delete_saved_address_command(AppState& state, Args& args) {
  const std::string id = PELTO_TRY(args.text("id"));
  auto conn = PELTO_TRY(state.connection_from_state());
  PELTO_CHECK(delete_saved_address(*conn, id));
  return Json(nullptr);
}

Outcome update_saved_address(AppState& state, Args& args) {
  const std::string id = PELTO_TRY(args.text("id"));
  auto label_arg = PELTO_TRY(args.opt_text("label"));
  auto conn = PELTO_TRY(state.connection_from_state());
  // The same rule as a receive address's label.
  auto label = PELTO_TRY(receive::check_receive_label(label_arg));
  PELTO_CHECK(set_saved_label(*conn, id, label));
  // Answers the row as reloaded after the write; an unknown id fails with the no-rows error from
  // `load_saved_address`.
  return write_saved_address(PELTO_TRY(load_saved_address(*conn, id)));
}

Outcome set_saved_checked_command(AppState& state, Args& args) {
  const std::string id = PELTO_TRY(args.text("id"));
  const bool checked = PELTO_TRY(args.boolean("checked"));
  auto conn = PELTO_TRY(state.connection_from_state());
  // Checked stamps the current time in SQL; unchecked clears it.
  PELTO_CHECK(set_saved_checked(*conn, id, checked));
  return write_saved_address(PELTO_TRY(load_saved_address(*conn, id)));
}

Outcome add_saved_addresses_command(AppState& state, Args& args) {
  const std::string list_id = PELTO_TRY(args.text("listId"));
  const std::string text = PELTO_TRY(args.text("text"));
  auto conn = PELTO_TRY(state.connection_from_state());
  // Parsing, limits and duplicates are left to `add_saved_addresses`; this only shapes its report.
  return write_saved_address_import(PELTO_TRY(add_saved_addresses(*conn, list_id, text)));
}

Outcome give_out_next_address(AppState& state, Args& args) {
  const std::string list_id = PELTO_TRY(args.text("listId"));
  auto conn = PELTO_TRY(state.connection_from_state());
  // No id here means either an exhausted list or a list that does not exist; the name lookup below
  // tells them apart.
  auto next = PELTO_TRY(next_fresh_address(*conn, list_id));
  if (!next) {
    auto name = PELTO_TRY(list_name(*conn, list_id));
    if (!name) return fail("no such list");
    return fail("No fresh addresses left in \"" + *name + "\". Add more from that wallet the next time you open it.");
  }
  // The chosen address is stamped as given out, then reloaded so the answer shows its new state.
  PELTO_CHECK(mark_given_out(*conn, *next));
  return write_saved_address(PELTO_TRY(load_saved_address(*conn, *next)));
}

Outcome check_address_lists(AppState& state, Args&) {
  // Takes the pool and sync lock rather than a connection, because the blocking check opens its
  // own connections and serialises itself with syncs.
  auto pool = PELTO_TRY(state.pool_from_state());
  auto lock = state.sync_lock_from_state();
  // Any exception escaping the check is turned into an ordinary failure with its message.
  try {
    return write_address_check_result(PELTO_TRY(check_saved_addresses(std::move(pool), std::move(lock))));
  } catch (const std::exception& e) {
    return fail(std::string("the check stopped unexpectedly: ") + e.what());
  }
}

}  // namespace

// Every command runs Sync except the check, which runs Async because it waits on the server.
std::vector<Command> address_lists_commands() {
  return {
      {"list_address_lists", RunMode::Sync, list_address_lists_command},
      {"create_address_list", RunMode::Sync, create_address_list},
      {"update_address_list", RunMode::Sync, update_address_list},
      {"delete_address_list", RunMode::Sync, delete_address_list_command},
      {"add_saved_addresses", RunMode::Sync, add_saved_addresses_command},
      {"give_out_next_address", RunMode::Sync, give_out_next_address},
      {"set_saved_checked", RunMode::Sync, set_saved_checked_command},
      {"update_saved_address", RunMode::Sync, update_saved_address},
      {"delete_saved_address", RunMode::Sync, delete_saved_address_command},
      {"check_address_lists", RunMode::Async, check_address_lists},
  };
}

}  // namespace pelto
