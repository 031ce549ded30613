// The block explorer's settings as kept in db_meta, shared with the fee estimates.
#pragma once

#include "db/sqlite.h"
#include "rpc/explorer.h"
#include "state.h"
#include "util/result.h"

namespace pelto {

// Reads the settings; with `want_token`, also opens a saved token while the explorer is on (failing
// with the base64 decoder's text, "vault not initialized", the locked-vault text or the vault's
// decryption text). Without the token it cannot fail.
Result<rpc::ExplorerSettings> load_explorer_settings(const AppState& state, db::Connection& conn, bool want_token);

}  // namespace pelto
