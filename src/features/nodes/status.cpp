// Node status, the connection test and fee estimates: the commands that ask the user's Bitcoin Core
// node and Electrum server what they report.
#include "features/nodes/status.h"

#include <chrono>
#include <cmath>
#include <future>
#include <thread>

#include "dispatch/dispatcher.h"
#include "features/nodes/explorer.h"
#include "crypto/sealing.h"
#include "electrum/servers.h"
#include "util/text_decode.h"
#include "features/nodes/store.h"
#include "features/nodes/handlers.h"

namespace pelto {
namespace {

// Fetches the sealed RPC password and its nonce for one configuration; either column may be NULL
// when no password was saved.
constexpr std::string_view kSealedPassword =
    "SELECT rpc_password_encrypted, rpc_password_nonce FROM node_configs WHERE id = ?1";
// Picks one enabled Bitcoin Core row: `is_default DESC` puts the primary first, and `created_at
// ASC` breaks ties with the oldest.
constexpr std::string_view kChosenCore =
    "SELECT * FROM node_configs WHERE kind = 'bitcoin_core_rpc' AND enabled = 1 "
    "ORDER BY is_default DESC, created_at ASC LIMIT 1";
// Records the time of the last successful connection test as a UTC ISO-8601 text with fractional
// seconds.
constexpr std::string_view kStampConnected =
    "UPDATE node_configs SET last_connected_at = strftime('%Y-%m-%dT%H:%M:%fZ','now') WHERE id = ?1";

// One deadline for the node status probes; `probe_nodes` gives the Core and Electrum probes this
// same deadline, not five seconds each.
constexpr std::chrono::seconds kProbeDeadline{5};
// The timeout handed to `connect_electrum` by the status probe and by the Electrum fee estimates.
constexpr uint8_t kElectrumProbeTimeout = 3;
// Confirmation targets in blocks, asked in this order; 144 blocks is about one day at ten minutes
// a block.
constexpr uint16_t kFeeTargets[] = {1, 3, 6, 12, 24, 144};

std::string rpc_text(const rpc::NodeRpcError& e) { return rpc::format_rpc_error(e); }

// Connects, then asks for the status; any RPC error becomes its formatted text, the string
// alternative of `ProbeOutcome`.
ProbeOutcome<rpc::CoreStatus> probe_core(const rpc::NodeConnection& connection) {
  auto client = rpc::connect_core_rpc(connection);
  if (auto* e = std::get_if<rpc::NodeRpcError>(&client)) return rpc_text(*e);
  auto status = rpc::query_core_status(std::get<rpc::CoreRpcClient>(client));
  if (auto* e = std::get_if<rpc::NodeRpcError>(&status)) return rpc_text(*e);
  return std::get<rpc::CoreStatus>(std::move(status));
}

// Asks for `server.features` and then the tip from `blockchain.headers.subscribe`, stopping at the
// first failing call.
ProbeOutcome<ElectrumStatus> probe_electrum(const rpc::ElectrumServer& server) {
  auto client = rpc::connect_electrum(server, kElectrumProbeTimeout, true);
  if (!client.ok()) return rpc::electrum_error_text(client.error());
  auto features = (*client)->call("server.features");
  if (!features.ok()) return rpc::electrum_error_text(features.error());
  auto tip = (*client)->call("blockchain.headers.subscribe");
  if (!tip.ok()) return rpc::electrum_error_text(tip.error());
  const Json& f = *features;
  const Json& t = *tip;
  if (!f.is_object() || !f.contains("server_version") || !f["server_version"].is_string() ||
      !f.contains("protocol_max") || !f["protocol_max"].is_string()) {
    return rpc::electrum_error_text("the answer to server.features is malformed");
  }
  // The height must be an unsigned JSON number that fits in 32 bits, so the later
  // `static_cast<uint32_t>` keeps its value.
  if (!t.is_object() || !t.contains("height") || !t["height"].is_number_unsigned() ||
      t["height"].get<uint64_t>() > UINT32_MAX) {
    return rpc::electrum_error_text("the answer to blockchain.headers.subscribe is malformed");
  }
  return ElectrumStatus{f["server_version"].get<std::string>(), f["protocol_max"].get<std::string>(),
                        static_cast<uint32_t>(t["height"].get<uint64_t>())};
}

// Starts `probe` on a plain thread of its own; the future answers its outcome. A thread that cannot be
// started, or that ends without answering, leaves the future broken, which counts as late.
template <class T, class F>
std::future<ProbeOutcome<T>> start_probe(F probe) {
  // Shared ownership lets the detached thread keep the promise alive after this function returns.
  auto promise = std::make_shared<std::promise<ProbeOutcome<T>>>();
  auto future = promise->get_future();
  try {
    // The lambda holds its own copy of `probe`, so the detached thread does not depend on the
    // caller's frame.
    std::thread([promise, probe = std::move(probe)]() mutable {
      try {
        // An exception thrown by `probe` is caught below and never reaches `set_value`; the
        // promise is then destroyed unset.
        promise->set_value(probe());
      } catch (...) {
        // dropped: the waiting side sees a broken promise
      }
    }).detach();
  } catch (const std::system_error&) {
    // the promise goes away with this frame
  }
  // When the thread could not start, the future is already broken at this point, and `wait_until`
  // turns that into the late text.
  return future;
}

// Waits no later than the shared deadline; a broken promise makes the future ready, and `get` then
// throws `future_error`, which also counts as late.
template <class T>
ProbeOutcome<T> wait_until(std::future<ProbeOutcome<T>>& future, std::chrono::steady_clock::time_point deadline) {
  if (future.wait_until(deadline) != std::future_status::ready) return std::string(kProbeLate);
  try {
    return future.get();
  } catch (const std::future_error&) {
    return std::string(kProbeLate);
  }
}

// Gives the status as JSON, or null both when the probe did not run and when it failed; the error
// text is not included in the answer.
template <class T, class ToJson>
Json part_json(const ProbeOutcome<T>& outcome, ToJson to_json) {
  if (const T* status = std::get_if<T>(&outcome)) return to_json(*status);
  return nullptr;
}

// ---- Fee estimates ---------------------------------------------------------------------------------

struct FeeEstimate {
  uint16_t target_blocks;
  std::optional<double> sat_per_vb;
};

// Builds the `get_fee_estimates` answer; `source` names where the numbers came from, and
// `explorer_status` tells whether the explorer was asked.
Json fee_answer(const std::string& source, const std::vector<FeeEstimate>& estimates,
                const std::optional<rpc::PublicFeeEstimate>& public_estimate, const std::string& explorer_status) {
  Json list = Json::array();
  for (const auto& e : estimates) {
    Json item = Json::object();
    item["target_blocks"] = e.target_blocks;
    // Both a missing rate and a non-finite one become null, so the answer never holds NaN or
    // infinity.
    item["sat_per_vb"] = e.sat_per_vb && std::isfinite(*e.sat_per_vb) ? Json(*e.sat_per_vb) : Json(nullptr);
    list.push_back(item);
  }
  Json answer = Json::object();
  answer["source"] = source;
  answer["core_estimates"] = list;
  answer["public_estimate"] = public_estimate ? rpc::public_fee_estimate_json(*public_estimate) : Json(nullptr);
  answer["explorer_status"] = explorer_status;
  return answer;
}

// The node's six estimates, or none when the node cannot be asked or any answer is unusable.
std::optional<std::vector<FeeEstimate>> node_fee_estimates(const AppState& state, db::Connection& conn) {
  // Without an enabled Core configuration the caller moves on to Electrum.
  auto config = chosen_core_config(conn);
  if (!config) return std::nullopt;
  // When the vault is locked or the password cannot be opened, the connection is tried without the
  // password.
  auto client = rpc::connect_core_rpc(load_node_credentials(state, conn, *config));
  auto* core = std::get_if<rpc::CoreRpcClient>(&client);
  if (!core) return std::nullopt;
  std::vector<FeeEstimate> estimates;
  for (uint16_t target : kFeeTargets) {
    auto answer = core->call("estimatesmartfee", Json::array({target}));
    auto* result = std::get_if<Json>(&answer);
    // All six targets must answer; a single failed call or malformed object drops the whole node
    // result, and the caller falls back to Electrum.
    if (!result || !result->is_object()) return std::nullopt;
    auto blocks = result->find("blocks");
    if (blocks == result->end() || !blocks->is_number_unsigned()) return std::nullopt;
    auto feerate = result->find("feerate");
    std::optional<double> rate;
    // A missing or null `feerate` keeps the target in the list with no rate, so it becomes null in
    // the answer.
    if (feerate != result->end() && !feerate->is_null()) {
      if (!feerate->is_number()) return std::nullopt;
      double btc_per_kvb = feerate->get<double>();
      // Rates are rejected when they are negative, non-finite or above 21 million BTC per kvB, and
      // the node result is then dropped.
      if (!std::isfinite(btc_per_kvb) || btc_per_kvb < 0 || btc_per_kvb > 21e6) return std::nullopt;
      // Whole satoshis per 1,000 vB, then per vB.
      double sats_per_kvb = std::round(btc_per_kvb * 1e8);
      // For example, 0.00012345 BTC/kvB rounds to 12345 sat/kvB, which gives 12.345 sat/vB.
      rate = sats_per_kvb / 1000;
    }
    estimates.push_back({target, rate});
  }
  return estimates;
}

// The Electrum server's positive estimates, up to the first failing call.
std::vector<FeeEstimate> electrum_fee_estimates(const rpc::ElectrumServer& server) {
  // With no connection the result is an empty list, which the caller treats as "Electrum gave
  // nothing".
  std::vector<FeeEstimate> estimates;
  auto client = rpc::connect_electrum(server, kElectrumProbeTimeout, true);
  if (!client.ok()) return estimates;
  for (uint16_t target : kFeeTargets) {
    auto answer = (*client)->call("blockchain.estimatefee", Json::array({target}));
    // A failed call or a non-number stops the loop, but the estimates already gathered are kept.
    if (!answer.ok() || !answer->is_number()) break;
    double btc_per_kb = answer->get<double>();
    // A non-positive answer, such as -1, only skips this target; the loop goes on to the next one.
    if (!std::isfinite(btc_per_kb) || btc_per_kb <= 0) continue;
    // This conversion does not round. For example, 0.0001 BTC/kB gives 10000 sat/kB, which gives
    // 10 sat/vB.
    estimates.push_back({target, btc_per_kb * 100000000 / 1000});
  }
  return estimates;
}

// Sources are tried in order: the node, then the Electrum server, then the public explorer. The
// first one that gives estimates wins.
Outcome estimate_fees(AppState& state) {
  auto conn = PELTO_TRY(state.connection_from_state());
  if (auto node = node_fee_estimates(state, *conn)) return fee_answer("bitcoin_core", *node, std::nullopt, "not_needed");

  // Unlike a node failure, a database error while picking the Electrum server fails the whole
  // command.
  auto server = PELTO_TRY(default_electrum_server(*conn));
  if (server) {
    auto estimates = electrum_fee_estimates(*server);
    if (!estimates.empty()) return fee_answer("electrum", estimates, std::nullopt, "not_needed");
  }

  const std::vector<FeeEstimate> none;
  // Reading the settings first without the token never fails, and it means a disabled explorer
  // never touches the vault.
  auto plain = PELTO_TRY(load_explorer_settings(state, *conn, false));
  if (!plain.enabled) return fee_answer("none", none, std::nullopt, "disabled");
  auto settings = load_explorer_settings(state, *conn, true);
  // From here on, each failure is reported inside a successful answer as an "error: " status, with
  // source "none".
  if (!settings.ok()) return fee_answer("none", none, std::nullopt, "error: " + settings.error());
  auto base = rpc::validate_explorer_settings(*settings);
  if (!base.ok()) return fee_answer("none", none, std::nullopt, "error: " + base.error());
  auto rates = rpc::fetch_public_fees(*settings, *base);
  if (!rates.ok()) return fee_answer("none", none, std::nullopt, "error: " + rates.error());
  std::string source = std::string("explorer (") + rpc::explorer_preset_name(settings->preset) + ")";
  return fee_answer(source, none, *rates, "ok");
}

}  // namespace

// Reads both targets, then probes them at the same time; each part of the answer is a status
// object, or null.
Outcome get_node_status(AppState& state, Args&) {
  std::optional<rpc::NodeConnection> core;
  std::optional<rpc::ElectrumServer> electrum;
  {
    auto conn = PELTO_TRY(state.connection_from_state());
    if (auto config = chosen_core_config(*conn)) core = load_node_credentials(state, *conn, *config);
    electrum = PELTO_TRY(default_electrum_server(*conn));
  }  // the connection goes back before the probes
  ProbeResults results = probe_nodes(core, electrum);
  Json answer = Json::object();
  answer["core"] = part_json(results.core, rpc::core_status_json);
  answer["electrum"] = part_json(results.electrum, electrum_status_json);
  return answer;
}

// Tests one saved configuration by id; only a successful test stamps `last_connected_at`, and an
// unknown kind fails before the stamp.
Outcome test_node_connection(AppState& state, Args& args) {
  std::string id = PELTO_TRY(args.text("id"));
  auto conn = PELTO_TRY(state.connection_from_state());
  NodeConfig config = PELTO_TRY(load_node_config(*conn, id));
  PELTO_CHECK(check_node_tls(config.kind, config.use_tls));
  if (config.kind == "electrum") {
    // The stored port is a signed integer; this range check keeps the `uint16_t` cast from
    // wrapping (70000 would otherwise become 4464).
    if (config.port < 0 || config.port > 65535) {
      return fail(rpc::electrum_error_text("invalid port " + std::to_string(config.port)));
    }
    PELTO_CHECK(rpc::ping_electrum(config.host, static_cast<uint16_t>(config.port), config.use_tls));
  } else if (config.kind == "bitcoin_core_rpc") {
    rpc::NodeConnection connection = load_node_credentials(state, *conn, config);
    // This test connects with `connect_core_rpc_default`, while the status probe and the fee
    // estimates use `connect_core_rpc`.
    auto client = PELTO_TRY(rpc::rpc_error_text(rpc::connect_core_rpc_default(connection)));
    PELTO_CHECK(rpc::rpc_error_text(rpc::query_core_status(client)));
  } else {
    return fail("unknown node kind: " + config.kind);
  }
  auto stamp = PELTO_TRY(conn->prepare(kStampConnected));
  stamp.bind(1, id);
  PELTO_CHECK(stamp.run());
  // The answer is just `true`; any failure has already returned through `PELTO_TRY`, `PELTO_CHECK`
  // or `fail`.
  return Json(true);
}

Outcome get_fee_estimates(AppState& state, Args&) { return estimate_fees(state); }

// The plain connection fields are copied first, so every early return below still yields a usable
// connection, with the password status `None`.
NodeCredentials load_node_credentials_checked(const AppState& state, db::Connection& conn, const NodeConfig& config) {
  NodeCredentials out;
  out.connection.host = config.host;
  out.connection.port = config.port;
  out.connection.rpc_user = config.rpc_user;
  out.connection.cookie_path = config.cookie_path;
  out.connection.use_tls = config.use_tls;

  auto stmt = conn.prepare(kSealedPassword);
  if (!stmt.ok()) return out;
  stmt->bind(1, config.id);
  auto row = stmt->step();
  // A failed query, a missing row or a NULL ciphertext or nonce all leave the password status at
  // `None`.
  if (!row.ok() || !*row || stmt->is_null(0) || stmt->is_null(1)) return out;
  std::vector<uint8_t> ciphertext = stmt->column_blob(0);
  std::vector<uint8_t> nonce = stmt->column_blob(1);
  auto opened = open_with_vault_if_unlocked(state, nonce, ciphertext);
  if (!opened.ok()) {
    // "vault not initialized" reads like a locked vault; anything else is a password that does not open.
    out.password = opened.error() == "vault not initialized" ? SavedPassword::VaultLocked : SavedPassword::Unopenable;
    return out;
  }
  // A successful call with no value means the vault is locked.
  if (!*opened) {
    out.password = SavedPassword::VaultLocked;
    return out;
  }
  const SecureBytes& bytes = **opened;
  // The opened bytes are turned into text through `utf8_lossy` before they go into the connection.
  out.connection.rpc_password = utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  out.password = SavedPassword::Opened;
  return out;
}

rpc::NodeConnection load_node_credentials(const AppState& state, db::Connection& conn, const NodeConfig& config) {
  return load_node_credentials_checked(state, conn, config).connection;
}

Json electrum_status_json(const ElectrumStatus& s) {
  Json j = Json::object();
  j["server_version"] = s.server_version;
  j["protocol_version"] = s.protocol_version;
  j["tip_height"] = s.tip_height;
  j["connected"] = true;
  return j;
}

// Every failure here, whether in prepare, step or row mapping, gives none rather than an error, so
// status and fees simply skip the node.
std::optional<NodeConfig> chosen_core_config(db::Connection& conn) {
  auto stmt = conn.prepare(kChosenCore);
  if (!stmt.ok()) return std::nullopt;
  auto row = stmt->step();
  if (!row.ok() || !*row) return std::nullopt;
  auto config = map_node_config_row(*stmt);
  if (!config.ok()) return std::nullopt;
  return *config;
}

// Both threads start before either wait begins, so the two probes overlap. A target that is not
// given stays monostate.
ProbeResults probe_nodes(std::optional<rpc::NodeConnection> core, std::optional<rpc::ElectrumServer> electrum) {
  const auto deadline = std::chrono::steady_clock::now() + kProbeDeadline;
  ProbeResults results;
  std::future<ProbeOutcome<rpc::CoreStatus>> core_future;
  std::future<ProbeOutcome<ElectrumStatus>> electrum_future;
  // Captures the target by copy, because the detached thread may outlive this call.
  if (core) core_future = start_probe<rpc::CoreStatus>([c = *core] { return probe_core(c); });
  if (electrum) electrum_future = start_probe<ElectrumStatus>([s = *electrum] { return probe_electrum(s); });
  if (core) results.core = wait_until(core_future, deadline);
  // Waits against the same deadline, so the Electrum probe only gets the time the Core wait left
  // over.
  if (electrum) results.electrum = wait_until(electrum_future, deadline);
  return results;
}

}  // namespace pelto
