// Node configurations: list, add, edit, archive and promote saved servers; and the acknowledgement of
// a public Electrum server.
#include "features/nodes/configs.h"

#include <sqlite3.h>

#include <cstdio>
#include <iterator>
#include <span>
#include <vector>

#include "dispatch/dispatcher.h"
#include "bitcoin/screen_fields.h"
#include "bitcoin/secret_screen.h"
#include "crypto/sealing.h"
#include "db/pool.h"
#include "db/fields.h"
#include "db/row_reader.h"
#include "electrum/servers.h"
#include "util/uuid.h"
#include "util/unicode.h"
#include "features/sync/public_server.h"
#include "features/nodes/handlers.h"

namespace pelto {
namespace {

// Returned by check_node_tls, so both add and update refuse a bitcoin_core_rpc connection that
// asks for TLS before anything is stored.
constexpr const char* kTlsRefused =
    "TLS isn't supported for Bitcoin Core RPC connections. Turn TLS off for this connection.";
constexpr const char* kPortOutOfRange = "port must be between 1 and 65535";
constexpr const char* kHostNotClean = "host must not contain white space, control characters or \"|\"";

// SELECT * lets map_node_config_row pick its columns by name, so the extra columns such as the
// sealed password and created_at are simply not read.
constexpr const char* kSelectById = "SELECT * FROM node_configs WHERE id = ?1";
constexpr const char* kSelectAll = "SELECT * FROM node_configs ORDER BY created_at ASC";
// Eleven placeholders: add_node_config binds ?1..?6 in order through bind_all, the sealed password
// as blobs at ?7 and ?8, then cookie_path, use_tls and use_tor at ?9..?11.
constexpr const char* kInsert =
    "INSERT INTO node_configs (id, kind, label, host, port, rpc_user, rpc_password_encrypted, rpc_password_nonce, "
    "cookie_path, use_tls, use_tor)\n         VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11)";
constexpr const char* kExists = "SELECT 1 FROM node_configs WHERE id = ?1";
// Chosen when no rpc_user is given: the user and both sealed password columns are cleared and the
// input's cookie_path is stored.
constexpr const char* kUpdateNoUser =
    "UPDATE node_configs SET kind=?1, label=?2, host=?3, port=?4, rpc_user=NULL, rpc_password_encrypted=NULL, "
    "rpc_password_nonce=NULL, cookie_path=?5, use_tls=?6, use_tor=?7 WHERE id=?8";
// Chosen for a user with no password or an empty one: the sealed columns keep their stored values,
// and cookie_path is cleared whatever the input held.
constexpr const char* kUpdateKeepPassword =
    "UPDATE node_configs SET kind=?1, label=?2, host=?3, port=?4, rpc_user=?5, cookie_path=NULL, use_tls=?6, "
    "use_tor=?7 WHERE id=?8";
// Chosen for a user with a non-empty password: the new sealed blob replaces both columns and
// cookie_path is cleared.
constexpr const char* kUpdateNewPassword =
    "UPDATE node_configs SET kind=?1, label=?2, host=?3, port=?4, rpc_user=?5, rpc_password_encrypted=?6, "
    "rpc_password_nonce=?7, cookie_path=NULL, use_tls=?8, use_tor=?9 WHERE id=?10";
// Run after every successful edit, so set_primary_node refuses the row until it has connected
// again.
constexpr const char* kMarkUntested = "UPDATE node_configs SET last_connected_at = NULL WHERE id = ?1";
// Archiving also drops primary status; kUnarchive re-enables the row but never restores
// is_default.
constexpr const char* kArchive = "UPDATE node_configs SET enabled = 0, is_default = 0 WHERE id = ?1";
constexpr const char* kUnarchive = "UPDATE node_configs SET enabled = 1 WHERE id = ?1";
constexpr const char* kKindAndTested = "SELECT kind, last_connected_at FROM node_configs WHERE id = ?1";
// Clears the flag on every row of the kind, which keeps at most one primary per kind once
// kMakePrimary runs.
constexpr const char* kClearPrimary = "UPDATE node_configs SET is_default = 0 WHERE kind = ?1";
// Also re-enables the row, so promoting an archived configuration unarchives it.
constexpr const char* kMakePrimary = "UPDATE node_configs SET is_default = 1, enabled = 1 WHERE id = ?1";

// The parsed input of add and update; rpc_password is still plain text here and is sealed before
// any statement uses it.
struct NewNodeConfig {
  std::string kind, label, host;
  int64_t port = 0;
  std::optional<std::string> rpc_user, rpc_password, cookie_path;
  bool use_tls = false, use_tor = false;
};

// The id is quoted through bitcoin::quote_input with single quotes rather than pasted in raw.
std::string not_found(std::string_view id) { return "node connection " + bitcoin::quote_input(id, "'") + " not found"; }

// The record's keys, in the order they are read.
constexpr Field<NewNodeConfig> kNewNodeConfigFields[] = {
    {"kind", &NewNodeConfig::kind},
    {"label", &NewNodeConfig::label},
    {"host", &NewNodeConfig::host},
    {"port", &NewNodeConfig::port},
    {"rpc_user", &NewNodeConfig::rpc_user},
    {"rpc_password", &NewNodeConfig::rpc_password},
    {"cookie_path", &NewNodeConfig::cookie_path},
    {"use_tls", &NewNodeConfig::use_tls},
    {"use_tor", &NewNodeConfig::use_tor},
};

// The answer's keys, in order; every one but the last is a column of node_configs (third_party is worked
// out from the kind and host).
constexpr Field<NodeConfig> kNodeConfigFields[] = {
    {"id", &NodeConfig::id},
    {"kind", &NodeConfig::kind},
    {"label", &NodeConfig::label},
    {"host", &NodeConfig::host},
    {"port", &NodeConfig::port},
    {"rpc_user", &NodeConfig::rpc_user},
    {"cookie_path", &NodeConfig::cookie_path},
    {"use_tls", &NodeConfig::use_tls},
    {"use_tor", &NodeConfig::use_tor},
    {"enabled", &NodeConfig::enabled},
    {"is_default", &NodeConfig::is_default},
    {"last_connected_at", &NodeConfig::last_connected_at},
    {"third_party", &NodeConfig::third_party},
};
// All fields but the last: with thirteen fields the span holds twelve, leaving out third_party,
// which map_node_config_row computes instead of reading.
constexpr auto kNodeConfigColumns = std::span(kNodeConfigFields).first(std::size(kNodeConfigFields) - 1);

// Reads the "input" record and fills each member named in kNewNodeConfigFields; a missing or
// mistyped key fails the command.
Result<NewNodeConfig> read_input(const FieldReader& args) {
  auto in = PELTO_TRY(args.record("input"));
  NewNodeConfig n;
  PELTO_CHECK(read_arg_fields<NewNodeConfig>(in, n, kNewNodeConfigFields));
  return n;
}

// The checks every saved configuration passes before anything is stored.
Status check_input(const NewNodeConfig& n) {
  // The password is sealed and may be any text; everything else is kept in clear.
  PELTO_CHECK(bitcoin::screen_note_texts({n.label, n.host, n.rpc_user, n.cookie_path}));
  PELTO_CHECK(check_node_tls(n.kind, n.use_tls));
  // Example: port 0 or 70000 fails with kPortOutOfRange, while 50001 passes.
  if (n.port < 1 || n.port > 65535) return fail(kPortOutOfRange);
  if (!rpc::host_text_is_clean(n.host)) return fail(kHostNotClean);
  return {};
}

// Re-wraps only the message through db::sqlite_error, so callers get the database's text in one
// form.
Error db_failure(const Error& e) { return db::sqlite_error(e.message); }

// Runs a write statement; a failure carries the database error's text.
template <class... A>
Status run_write(db::Connection& conn, const char* sql, A&&... values) {
  // The values bind to ?1, ?2, … in the order given, so each call must list them in the
  // statement's placeholder order.
  auto stmt = conn.prepare(sql);
  if (!stmt) return db_failure(stmt.take_error());
  stmt->bind_all(std::forward<A>(values)...);
  auto done = stmt->run();
  if (!done) return db_failure(done.take_error());
  return {};
}

// Re-reads the stored row so the answer shows what the table holds, including the computed
// third_party.
Result<Json> load_and_write(db::Connection& conn, const std::string& id) {
  return write_node_config(PELTO_TRY(load_node_config(conn, id)));
}

}  // namespace

// Lists every row, archived ones included, oldest first; any step or mapping failure aborts the
// whole list.
Result<Json> list_node_configs(AppState& state, Args&) {
  auto conn = PELTO_TRY(state.connection_from_state());
  auto stmt = conn->prepare(kSelectAll);
  if (!stmt) return db_failure(stmt.take_error());
  Json list = Json::array();
  for (;;) {
    auto row = stmt->step();
    if (!row) return db_failure(row.take_error());
    // A step that succeeds with no row marks the end of the results.
    if (!*row) break;
    list.push_back(write_node_config(PELTO_TRY(map_node_config_row(*stmt))));
  }
  return list;
}

// The input is checked before a connection is taken, and the password is sealed before the insert,
// so a locked vault fails with kLockedBeforeStoringRpc and writes nothing.
Result<Json> add_node_config(AppState& state, Args& args) {
  NewNodeConfig n = PELTO_TRY(read_input(args));
  PELTO_CHECK(check_input(n));
  auto conn = PELTO_TRY(state.connection_from_state());
  const std::string id = new_uuid_v4();
  std::optional<SealedBlob> sealed;
  if (n.rpc_password) sealed = PELTO_TRY(seal_with_vault(state, *n.rpc_password, kLockedBeforeStoringRpc));
  auto stmt = conn->prepare(kInsert);
  if (!stmt) return db_failure(stmt.take_error());
  stmt->bind_all(id, n.kind, n.label, n.host, n.port, n.rpc_user);
  if (sealed) {
    stmt->bind_blob(7, sealed->ciphertext.data(), sealed->ciphertext.size());
    stmt->bind_blob(8, sealed->nonce.data(), sealed->nonce.size());
  } else {
    // Without a password both sealed columns are stored as NULL.
    stmt->bind(7, nullptr).bind(8, nullptr);
  }
  stmt->bind(9, n.cookie_path).bind(10, n.use_tls).bind(11, n.use_tor);
  auto done = stmt->run();
  if (!done) return db_failure(done.take_error());
  return load_and_write(*conn, id);
}

Result<Json> update_node_config(AppState& state, Args& args) {
  const std::string id = PELTO_TRY(args.text("id"));
  NewNodeConfig n = PELTO_TRY(read_input(args));
  PELTO_CHECK(check_input(n));
  auto conn = PELTO_TRY(state.connection_from_state());
  {
    // Checks that the row exists before any write; a failed prepare is reported as not found as
    // well.
    auto stmt = conn->prepare(kExists);
    if (!stmt) return fail(not_found(id));
    stmt->bind(1, id);
    auto row = stmt->step();
    if (!row || !*row) return fail(not_found(id));
  }
  if (!n.rpc_user) {
    PELTO_CHECK(run_write(*conn, kUpdateNoUser, n.kind, n.label, n.host, n.port, n.cookie_path, n.use_tls, n.use_tor, id));
  } else if (!n.rpc_password || n.rpc_password->empty()) {
    PELTO_CHECK(run_write(*conn, kUpdateKeepPassword, n.kind, n.label, n.host, n.port, *n.rpc_user, n.use_tls,
                          n.use_tor, id));
  } else {
    // Sealing runs before the statement is prepared; a locked vault stops the update with nothing
    // written.
    SealedBlob sealed = PELTO_TRY(seal_with_vault(state, *n.rpc_password, kLockedBeforeStoringRpc));
    auto stmt = conn->prepare(kUpdateNewPassword);
    if (!stmt) return db_failure(stmt.take_error());
    stmt->bind_all(n.kind, n.label, n.host, n.port, *n.rpc_user);
    stmt->bind_blob(6, sealed.ciphertext.data(), sealed.ciphertext.size());
    stmt->bind_blob(7, sealed.nonce.data(), sealed.nonce.size());
    stmt->bind(8, n.use_tls).bind(9, n.use_tor).bind(10, id);
    auto done = stmt->run();
    if (!done) return db_failure(done.take_error());
  }
  // Runs even when no field actually changed, so any successful save means the connection must be
  // tested again.
  PELTO_CHECK(run_write(*conn, kMarkUntested, id));
  return load_and_write(*conn, id);
}

Result<Json> archive_node_config(AppState& state, Args& args) {
  const std::string id = PELTO_TRY(args.text("id"));
  const bool archived = PELTO_TRY(args.boolean("archived"));
  auto conn = PELTO_TRY(state.connection_from_state());
  PELTO_CHECK(run_write(*conn, archived ? kArchive : kUnarchive, id));
  // changes() counts the rows touched by the last statement; zero means no row has this id.
  if (conn->changes() == 0) return fail(not_found(id));
  return Json();
}

// Promotes a configuration to primary within its kind, but only once last_connected_at shows a
// successful test.
Result<Json> set_primary_node(AppState& state, Args& args) {
  const std::string id = PELTO_TRY(args.text("id"));
  auto conn = PELTO_TRY(state.connection_from_state());
  std::string kind;
  {
    auto stmt = conn->prepare(kKindAndTested);
    if (!stmt) return fail(not_found(id));
    stmt->bind(1, id);
    auto row = stmt->step();
    if (!row || !*row) return fail(not_found(id));
    kind = stmt->column_text(0);
    // A NULL last_connected_at means never tested, or edited since its last test.
    if (stmt->is_null(1)) return fail("test this connection successfully before making it primary");
  }
  // An immediate transaction holds the write lock for both updates, so other connections never see
  // the kind without a primary between them.
  auto tx = db::Transaction::begin(*conn, db::Transaction::Kind::Immediate);
  if (!tx) return db_failure(tx.take_error());
  PELTO_CHECK(run_write(*conn, kClearPrimary, kind));
  PELTO_CHECK(run_write(*conn, kMakePrimary, id));
  auto committed = (*tx)->commit();
  if (!committed) return db_failure(committed.take_error());
  return Json();
}

// Names its columns explicitly so the sealed password columns are never read; is_default DESC puts
// each kind's primary before the rest, which stay oldest first.
Result<std::vector<NodeConfig>> list_enabled_node_configs(db::Connection& conn) {
  static constexpr const char* kSelectEnabled =
      "SELECT id, kind, label, host, port, rpc_user, cookie_path, use_tls, use_tor, enabled, is_default, "
      "last_connected_at, created_at FROM node_configs WHERE enabled = 1 ORDER BY is_default DESC, created_at ASC";
  auto stmt = PELTO_TRY(conn.prepare(kSelectEnabled));
  std::vector<NodeConfig> out;
  while (PELTO_TRY(stmt.step())) out.push_back(PELTO_TRY(map_node_config_row(stmt)));
  return out;
}

Result<NodeConfig> map_node_config_row(const db::Statement& row) {
  // Errors while reading a column carry the "sqlite error: " prefix.
  db::RowReader r(row, "sqlite error: ");
  NodeConfig c;
  PELTO_CHECK(read_row_fields<NodeConfig>(r, c, kNodeConfigColumns));
  // Only Electrum hosts can be third party; a bitcoin_core_rpc row always gets false, whatever its
  // host.
  c.third_party = c.kind == "electrum" && !host_is_local(c.host);
  return c;
}

Result<NodeConfig> load_node_config(db::Connection& conn, std::string_view id) {
  auto stmt = conn.prepare(kSelectById);
  if (!stmt) return db_failure(stmt.take_error());
  stmt->bind(1, id);
  auto row = stmt->step();
  if (!row) return db_failure(row.take_error());
  // A lookup that finds no row answers db::kNoRows, not the not_found text.
  if (!*row) return fail(db::kNoRows);
  return map_node_config_row(*stmt);
}

// Uses the full field list, so the JSON also holds third_party after the twelve columns.
Json write_node_config(const NodeConfig& c) { return write_fields<NodeConfig>(c, kNodeConfigFields); }

Status check_node_tls(std::string_view kind, bool use_tls) {
  if (kind == "bitcoin_core_rpc" && use_tls) return fail(kTlsRefused);
  return {};
}

// Lets other modules report the same locked-vault text that add and update use.
const char* rpc_vault_locked_error() { return kLockedBeforeStoringRpc; }

}  // namespace pelto
