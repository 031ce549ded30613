// The credential-store helper: the remembered vault passphrase and its flag "keychain_opt_in" in db_meta.
#pragma once

#include <string_view>

#include "db/sqlite.h"
#include "util/result.h"

namespace pelto {

// Writes the passphrase as the one credential ("com.pelto.app" / "master-key"): "keychain error: {}".
Status store_keychain_passphrase(std::string_view passphrase);
// store_keychain_passphrase, then "keychain_opt_in" = "1": "keychain error: {}" or the database error (the
// credential just written is then deleted again).
Status remember_passphrase(db::Connection& conn, std::string_view passphrase);
// Deletes the credential; a missing one, or no credential store at all, counts as deleted: "keychain
// error: {}".
Status forget_keychain_passphrase();
// "keychain_opt_in" is exactly "1"; a database error reads as false.
bool keychain_opted_in(db::Connection& conn);
// Sets "keychain_opt_in" to "0" (the database error on failure).
Status clear_keychain_opt_in(db::Connection& conn);

}  // namespace pelto
