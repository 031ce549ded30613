// The sync's commands.
#include <exception>
#include <string>

#include "dispatch/features.h"
#include "features/sync/public_server.h"
#include "features/sync/sync.h"

namespace pelto {
namespace {

// Runs in RunMode::Async, handing the pool and sync lock to run_wallet_sync; a std::exception
// escaping it becomes a failure prefixed "the sync stopped unexpectedly: ".
Result<Json> sync_wallet(AppState& state, Args& args) {
  const std::string id = PELTO_TRY(args.text("id"));
  auto pool = PELTO_TRY(state.pool_from_state());
  auto lock = state.sync_lock_from_state();
  try {
    return run_wallet_sync(id, std::move(pool), std::move(lock));
  } catch (const std::exception& e) {
    return fail(std::string("the sync stopped unexpectedly: ") + e.what());
  }
}

// Records the agreement for the given host and port and answers an empty Json; a failed write is
// returned as the command's failure.
Result<Json> handle_acknowledge_public_electrum(AppState& state, Args& args) {
  const std::string host = PELTO_TRY(args.text("host"));
  const uint16_t port = PELTO_TRY(args.u16("port"));
  auto conn = PELTO_TRY(state.connection_from_state());
  PELTO_CHECK(acknowledge_public_electrum(*conn, host, port));
  return Json();
}

}  // namespace

// The first strings are the command names the dispatcher matches.
std::vector<Command> sync_commands() {
  return {
      {"sync_wallet", RunMode::Async, sync_wallet},
      {"acknowledge_public_electrum", RunMode::Inline, handle_acknowledge_public_electrum},
  };
}

}  // namespace pelto
