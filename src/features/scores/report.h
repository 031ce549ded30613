// The one report form of the security and privacy scores: weighted factors, each short of its maximum
// yielding a recommended action, and the order in which actions are listed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"

namespace pelto::scores {

enum class ActionPriority { Low, Medium, High, Critical };

struct ScoreFactor {
  std::string key;
  std::string label;
  int64_t points = 0;
  int64_t max_points = 0;
  std::string detail;
};

struct RecommendedAction {
  std::string id;
  std::string title;
  std::string description;
  ActionPriority priority = ActionPriority::Low;
  int64_t points_available = 0;
  std::string category;
};

struct ScoreReport {
  int64_t score = 0;
  int64_t max_score = 100;
  std::vector<ScoreFactor> factors;
  std::vector<RecommendedAction> recommended_actions;
};

// m × ratio rounded half away from zero into a signed 64-bit integer: not-a-number gives 0, values beyond
// the integer range saturate.
int64_t round_points(double value);

// Holds `points` within 0..max_points (a count read from two different row sets can make a ratio exceed
// one, or go below zero).
int64_t clamp_points(int64_t points, int64_t max_points);

// round(max_points × part / whole) held within 0..max_points; `if_no_whole` when `whole` is 0.
int64_t ratio_points(int64_t max_points, int64_t part, int64_t whole, int64_t if_no_whole);

// "<part> of <whole> <rest>", the detail line of a ratio factor.
std::string count_of(int64_t part, int64_t whole, std::string_view rest);

// Adds the factor (points held within its maximum) and, when `short_of_max`, its action with the points
// the factor falls short by.
void add_factor(ScoreReport& report, ScoreFactor factor, bool short_of_max, RecommendedAction action);

// Sums the factors into the score held within 0..100 and sorts the actions: priority descending, then
// points available descending, keeping factor order among equals.
void finish_report(ScoreReport& report);

// The answer form: keys in record order.
Json score_report_json(const ScoreReport& report);
// The same fields with every object's keys in ascending byte order (stored inside health snapshots).
nlohmann::json score_report_value(const ScoreReport& report);

const char* priority_text(ActionPriority priority);

}  // namespace pelto::scores
