/*
 * Builds the composite health score from the security and privacy reports, three coin counts, tax
 * readiness and a live probe of the chosen Bitcoin Core node, all read through one pooled
 * connection. compute_health_score gathers each dimension's score, with inheritance and redundancy
 * taken as percentages of two security factors. It then passes the eight inputs in kWeights order
 * to combine_dimensions, which drops absent ones and scales the rest so the weights still total
 * 100. The result is kept in two forms: key-sorted details for storage, and health_score_json for
 * the answer.
 */
#include "features/scores/health.h"

#include <algorithm>
#include <charconv>

#include "features/nodes/status.h"
#include "crypto/vault.h"
#include "features/coins/store.h"
#include "features/scores/query.h"
#include "features/scores/privacy.h"
#include "features/scores/security.h"

namespace pelto::scores {
namespace {

struct Weight {
  const char* key;
  double weight;
};
// The weights total 100, and DimensionInputs must list scores in this same order because
// combine_dimensions pairs them by index.
constexpr std::array<Weight, 8> kWeights = {{{"security", 20},
                                             {"privacy", 15},
                                             {"liquidity", 15},
                                             {"inheritance", 15},
                                             {"redundancy", 10},
                                             {"node_health", 10},
                                             {"lightning_health", 5},
                                             {"tax_readiness", 10}}};

// These three counts cover every unspent row in the table, whichever wallet holds it; the dust
// line is under 10000 sats.
constexpr std::string_view kUnspent = "SELECT COUNT(*) FROM utxos WHERE spent = 0";
constexpr std::string_view kDust = "SELECT COUNT(*) FROM utxos WHERE spent = 0 AND amount_sats < 10000";
constexpr std::string_view kFrozen = "SELECT COUNT(*) FROM utxos WHERE spent = 0 AND is_frozen = 1";
constexpr const char* kVaultLockedRpc = "vault is locked — unlock it to use saved RPC credentials";

// Two decimals with a full stop, whatever locale the desktop window set.
std::string two_decimals(double value) {
  // std::to_chars ignores the locale, so the decimal separator stays a full stop; a conversion
  // error gives "0.00".
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
  return ec == std::errc() ? std::string(buf, end) : std::string("0.00");
}

// A factor's points as a percentage of its maximum, e.g. 10 of 15 gives 66.67, rounded to 67; a
// key not in the report gives 0, and a maximum below 1 is read as 1 so there is no division by
// zero.
int64_t factor_percent(const ScoreReport& report, std::string_view key) {
  for (const auto& f : report.factors)
    if (f.key == key) return round_points(100.0 * static_cast<double>(f.points) / static_cast<double>(std::max<int64_t>(f.max_points, 1)));
  return 0;
}

NodeHealth node_health_from_status(NodeHealth health, const rpc::CoreStatus& s) {
  double p = s.verification_progress;
  if (!(p >= 0)) p = 0;  // not-a-number too
  p = std::min(p, 1.0);
  const int64_t peers = s.connections_in + s.connections_out;
  // Up to 80 points for sync, 15 for peers (capped at 8) and 5 for Tor reachability; e.g. unsynced
  // at 0.5 progress with 4 peers gives 40 + 7.5 + 0 = 47.5, rounded to 48.
  double sync_points = s.is_synced ? 80 : 80 * p;
  double peer_points = 15.0 * static_cast<double>(std::clamp<int64_t>(peers, 0, 8)) / 8.0;
  double bonus = s.network_reachable_via_tor ? 5 : 0;
  health.score = std::clamp<int64_t>(round_points(sync_points + peer_points + bonus), 0, 100);
  health.reasons.push_back(s.subversion + " on " + s.chain + ", height " + std::to_string(s.blocks));
  // Exactly one sync line follows the version line, checked in this order, so a node in initial
  // block download never also reports being behind headers.
  if (s.initial_block_download)
    health.reasons.push_back("Initial block download (" + two_decimals(s.verification_progress * 100) + "% verified)");
  else if (s.headers != s.blocks)
    health.reasons.push_back("Behind headers: " + std::to_string(s.blocks) + " of " + std::to_string(s.headers) + " blocks");
  else if (s.verification_progress < 0.9999)
    health.reasons.push_back("Verification at " + two_decimals(s.verification_progress * 100) + "%");
  else
    health.reasons.push_back("Fully synced");
  // The reason shows the raw peer count, while the points above stop growing at 8 peers.
  health.reasons.push_back(std::to_string(peers) + " peers");
  return health;
}

// An absent text becomes JSON null rather than a missing key.
nlohmann::json opt_text(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

}  // namespace

std::vector<DimensionScore> combine_dimensions(const DimensionInputs& inputs, int64_t* composite) {
  double present = 0, absent = 0;
  // Example: with Lightning absent and all else present, present is 95 and absent 5, so each
  // weight is scaled by 100/95 and security's 20 becomes about 21.05. With nothing present the
  // factor stays 1, the list is empty and the composite is 0.
  for (size_t i = 0; i < kWeights.size(); ++i) (inputs[i] ? present : absent) += kWeights[i].weight;
  const double factor = present > 0 && absent > 0 ? 1 + absent / present : 1;
  std::vector<DimensionScore> dimensions;
  double sum = 0;
  for (size_t i = 0; i < kWeights.size(); ++i) {
    if (!inputs[i]) continue;
    DimensionScore d{kWeights[i].key, kWeights[i].weight * factor, *inputs[i]};
    // Weights are percents, so each dimension adds its share of its own 0..100 score.
    sum += d.weight / 100 * static_cast<double>(d.score);
    dimensions.push_back(std::move(d));
  }
  if (composite) *composite = std::clamp<int64_t>(round_points(sum), 0, 100);
  return dimensions;
}

int64_t score_liquidity(int64_t unspent, int64_t dust, int64_t frozen) {
  // No coin means nothing is dusty or frozen, so liquidity is full. Example: 10 coins, 2 dust and
  // 1 frozen give 100 − 7 − 2.5 = 90.5, rounded to 91.
  if (unspent == 0) return 100;
  double u = static_cast<double>(unspent);
  return std::clamp<int64_t>(round_points(100 - 35 * static_cast<double>(dust) / u - 25 * static_cast<double>(frozen) / u), 0, 100);
}

NodeHealth score_node_health(const AppState& state, db::Connection& conn) {
  NodeHealth health;
  // No chosen configuration leaves configured false and score none, so the node dimension drops
  // out of the composite.
  auto config = chosen_core_config(conn);
  if (!config) return health;
  // Set before the credential checks, so a node whose saved password is locked or unopenable still
  // reports configured, with an error and no score.
  health.configured = true;
  health.node_label = config->label;
  auto credentials = load_node_credentials_checked(state, conn, *config);
  if (credentials.password == SavedPassword::VaultLocked) {
    health.error = kVaultLockedRpc;
    return health;
  }
  if (credentials.password == SavedPassword::Unopenable) {
    health.error = vault_error_text(VaultError{VaultErrorKind::DecryptionFailed, {}});
    return health;
  }
  // The probe's core result is used when it holds an error text or a status; any other outcome is
  // reported with kProbeLate.
  auto probed = probe_nodes(credentials.connection, std::nullopt);
  if (auto* error = std::get_if<std::string>(&probed.core)) {
    health.error = *error;
    return health;
  }
  if (auto* status = std::get_if<rpc::CoreStatus>(&probed.core)) return node_health_from_status(std::move(health), *status);
  health.error = kProbeLate;
  return health;
}

Result<HealthScore> compute_health_score(const AppState& state) {
  // Every database read below aborts the whole score on failure; only the node probe cannot fail.
  auto pool = PELTO_TRY(state.pool_from_state());
  auto conn = PELTO_TRY(pool->get());
  HealthScore h;
  auto security = score_security(PELTO_TRY(gather_security_counts(conn.get())));
  auto privacy = score_privacy(PELTO_TRY(gather_privacy_counts(conn.get())));
  h.security = security.score;
  h.privacy = privacy.score;
  // Inheritance and redundancy are not read on their own but taken from the security report's
  // factors as percentages.
  h.inheritance = factor_percent(security, "inheritance_readiness");
  h.redundancy = factor_percent(security, "geo_redundancy");
  h.liquidity = score_liquidity(PELTO_TRY(count(conn.get(), kUnspent)), PELTO_TRY(count(conn.get(), kDust)),
                                PELTO_TRY(count(conn.get(), kFrozen)));
  auto tax = PELTO_TRY(count_tax_readiness(conn.get()));
  // When with_basis is 0, tax readiness stays none and drops out of the composite instead of
  // scoring 0.
  if (tax.with_basis > 0)
    h.tax_readiness = std::clamp<int64_t>(
        round_points(100.0 * static_cast<double>(tax.with_basis) / static_cast<double>(tax.total)), 0, 100);
  h.node = score_node_health(state, conn.get());
  // Lightning health is never scored here, so its 5 points of weight are always spread over the
  // other present dimensions.
  h.dimensions = combine_dimensions(
      {h.security, h.privacy, h.liquidity, h.inheritance, h.redundancy, h.node.score, std::nullopt, h.tax_readiness},
      &h.composite);
  nlohmann::json reasons = nlohmann::json::array();
  for (const auto& r : h.node.reasons) reasons.push_back(r);
  // The stored details use the key-sorted form; the node part carries its label, reasons and error
  // but not its score.
  h.details = nlohmann::json{
      {"security", score_report_value(security)},
      {"privacy", score_report_value(privacy)},
      {"liquidity", h.liquidity},
      {"tax_readiness", h.tax_readiness ? nlohmann::json(*h.tax_readiness) : nlohmann::json(nullptr)},
      {"node", {{"label", opt_text(h.node.node_label)}, {"reasons", reasons}, {"error", opt_text(h.node.error)}}}};
  return h;
}

// The answer adds the node's configured flag and score, which the stored details leave out.
Json health_score_json(const HealthScore& h) {
  Json dimensions = Json::array();
  for (const auto& d : h.dimensions) dimensions.push_back(Json{{"key", d.key}, {"weight", d.weight}, {"score", d.score}});
  Json reasons = Json::array();
  for (const auto& r : h.node.reasons) reasons.push_back(r);
  return Json{{"composite_score", h.composite},
              {"dimensions", std::move(dimensions)},
              {"node",
               {{"configured", h.node.configured},
                {"node_label", json_or_null(h.node.node_label)},
                {"score", json_or_null(h.node.score)},
                {"reasons", std::move(reasons)},
                {"error", json_or_null(h.node.error)}}}};
}

}  // namespace pelto::scores
