// Handlers of the wallet commands, each in the file of its feature; registered by wallets.cpp.
#pragma once

#include "dispatch/args.h"
#include "state.h"
#include "util/json.h"
#include "util/result.h"

namespace pelto {

Result<Json> handle_add_wallet(AppState& state, Args& args);
Result<Json> handle_detect_source_type(AppState& state, Args& args);
Result<Json> handle_add_multisig_wallet(AppState& state, Args& args);
Result<Json> handle_get_multisig_config(AppState& state, Args& args);
Result<Json> handle_list_wallet_balances(AppState& state, Args& args);
Result<Json> handle_portfolio_summary(AppState& state, Args& args);
Result<Json> handle_snapshot_wallets(AppState& state, Args& args);

}  // namespace pelto
