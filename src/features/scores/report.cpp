/*
 * Shared arithmetic and layout for the security and privacy reports. Each score function adds its
 * factors with add_factor, which clamps each factor's points, then calls finish_report once to
 * total the score and order the actions. report_as renders the finished report into either JSON
 * type.
 */
#include "features/scores/report.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pelto::scores {

int64_t round_points(double value) {
  if (std::isnan(value)) return 0;
  double rounded = std::round(value);  // half away from zero
  // 2^63 is the nearest double to the int64 maximum and lies just outside the range, so anything
  // at or above it saturates instead of overflowing the cast.
  if (rounded >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (rounded <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(rounded);
}

int64_t clamp_points(int64_t points, int64_t max_points) { return std::clamp<int64_t>(points, 0, max_points); }

int64_t ratio_points(int64_t max_points, int64_t part, int64_t whole, int64_t if_no_whole) {
  if (whole == 0) return if_no_whole;
  // Example: max 20, part 1, whole 3 gives 6.67, rounded to 7.
  return clamp_points(
      round_points(static_cast<double>(max_points) * (static_cast<double>(part) / static_cast<double>(whole))),
      max_points);
}

std::string count_of(int64_t part, int64_t whole, std::string_view rest) {
  return std::to_string(part) + " of " + std::to_string(whole) + " " + std::string(rest);
}

void add_factor(ScoreReport& report, ScoreFactor factor, bool short_of_max, RecommendedAction action) {
  // Clamped first, so points_available is never negative nor above the maximum.
  factor.points = clamp_points(factor.points, factor.max_points);
  if (short_of_max) {
    action.points_available = factor.max_points - factor.points;
    report.recommended_actions.push_back(std::move(action));
  }
  report.factors.push_back(std::move(factor));
}

void finish_report(ScoreReport& report) {
  int64_t total = 0;
  for (const auto& factor : report.factors) total += factor.points;  // each already held within its maximum
  report.score = std::clamp<int64_t>(total, 0, 100);
  report.max_score = 100;
  // Critical is declared last, so descending priority lists it first; e.g. a High action worth 15
  // precedes a Medium worth 20, and two Medium actions worth 5 keep the order their factors were
  // added.
  std::stable_sort(report.recommended_actions.begin(), report.recommended_actions.end(),
                   [](const RecommendedAction& a, const RecommendedAction& b) {
                     if (a.priority != b.priority) return a.priority > b.priority;
                     return a.points_available > b.points_available;
                   });
}

const char* priority_text(ActionPriority priority) {
  switch (priority) {
    case ActionPriority::Critical: return "critical";
    case ActionPriority::High: return "high";
    case ActionPriority::Medium: return "medium";
    // Low and any value outside the enum both read as "low".
    default: return "low";
  }
}

namespace {

// One template builds the same fields for both JSON types; the key order in the output follows the
// type.
template <class J>
J report_as(const ScoreReport& report) {
  J factors = J::array();
  for (const auto& f : report.factors)
    factors.push_back(J{{"key", f.key}, {"label", f.label}, {"points", f.points}, {"max_points", f.max_points},
                        {"detail", f.detail}});
  J actions = J::array();
  for (const auto& a : report.recommended_actions)
    actions.push_back(J{{"id", a.id},
                        {"title", a.title},
                        {"description", a.description},
                        {"priority", priority_text(a.priority)},
                        {"points_available", a.points_available},
                        {"category", a.category}});
  return J{{"score", report.score},
           {"max_score", report.max_score},
           {"factors", std::move(factors)},
           {"recommended_actions", std::move(actions)}};
}

}  // namespace

Json score_report_json(const ScoreReport& report) { return report_as<Json>(report); }
nlohmann::json score_report_value(const ScoreReport& report) { return report_as<nlohmann::json>(report); }

}  // namespace pelto::scores
