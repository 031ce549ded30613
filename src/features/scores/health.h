// The health score: eight weighted dimensions (security, privacy, liquidity, inheritance, redundancy, node
// health, Lightning health, tax readiness); a dimension that cannot be scored is left out and its weight is
// spread over the others.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "features/scores/report.h"
#include "state.h"
#include "util/json.h"
#include "util/result.h"

namespace pelto::scores {

struct DimensionScore {
  std::string key;
  double weight = 0;  // percent after redistribution
  int64_t score = 0;
};

struct NodeHealth {
  bool configured = false;
  std::optional<std::string> node_label;
  std::optional<int64_t> score;
  std::vector<std::string> reasons;
  std::optional<std::string> error;
};

struct HealthScore {
  NodeHealth node;
  std::vector<DimensionScore> dimensions;
  int64_t composite = 0;
  std::optional<int64_t> tax_readiness;
  nlohmann::json details;  // key-sorted, as stored with a snapshot
  int64_t security = 0, privacy = 0, liquidity = 0, inheritance = 0, redundancy = 0;
};

// Each dimension's score, or none when it is absent, in weight-table order.
using DimensionInputs = std::array<std::optional<int64_t>, 8>;

// Pure: the present dimensions with their redistributed weights, and the composite held within 0..100.
std::vector<DimensionScore> combine_dimensions(const DimensionInputs& inputs, int64_t* composite);

// Pure: 100 − 35 × dust/unspent − 25 × frozen/unspent, rounded and held within 0..100 (100 with no coin).
int64_t score_liquidity(int64_t unspent, int64_t dust, int64_t frozen);

// The node's health from the first enabled Bitcoin Core configuration, probed within 5 seconds. Never fails:
// every failure ends up in `error`.
NodeHealth score_node_health(const AppState& state, db::Connection& conn);

// The whole computation on one pooled connection.
Result<HealthScore> compute_health_score(const AppState& state);

// The answer of get_health_score.
Json health_score_json(const HealthScore& health);

}  // namespace pelto::scores
