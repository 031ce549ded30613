#include "util/json_read.h"

#include <algorithm>
#include <exception>
#include <numeric>

namespace pelto {
namespace {

using ObjectItems = Json::object_t::Container;

// Whether a key may be named in a message: a short plain name, never free text. Shorter than the 24
// characters of the shortest text the secret screen refuses, so no pasted key is repeated.
bool plain_name(const std::string& key) {
  if (key.empty() || key.size() > 23) return false;
  return std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// Builds the tree from the parser's events. Keys are appended without a lookup (the ordered object's own
// insertion searches every key, which is quadratic); repeats are found once per object, when it closes.
class TreeBuilder final : public nlohmann::json_sax<Json> {
 public:
  enum class Fault { None, Depth, Range, Syntax, Values };

  TreeBuilder(int max_depth, std::vector<RepeatedJsonKey>* repeated, JsonValueBudget* budget)
      : max_depth_(max_depth), repeated_(repeated), budget_(budget) {}

  Json take() { return std::move(root_); }
  Fault fault() const { return fault_; }
  std::size_t position() const { return position_; }
  const std::string& top_key() const { return top_key_; }

  bool null() override { return place(Json(nullptr)); }
  bool boolean(bool v) override { return place(Json(v)); }
  bool number_integer(number_integer_t v) override { return place(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return place(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return place(Json(v)); }
  bool string(string_t& v) override { return place(Json(std::move(v))); }
  bool binary(binary_t&) override { return fail_with(Fault::Syntax); }

  bool start_object(std::size_t) override { return open(Json::object()); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_array() override {
    stack_.pop_back();
    return true;
  }
  bool end_object() override {
    close_object(*stack_.back());
    stack_.pop_back();
    return true;
  }

  bool key(string_t& k) override {
    if (stack_.size() == 1) top_key_ = k;
    auto& items = static_cast<ObjectItems&>(stack_.back()->get_ref<Json::object_t&>());
    items.emplace_back(std::move(k), nullptr);
    slot_ = &items.back().second;
    return true;
  }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) override {
    position_ = position;
    // 406: a number that overflows a double.
    return fail_with(e.id == 406 ? Fault::Range : Fault::Syntax);
  }

 private:
  bool fail_with(Fault f) {
    if (fault_ == Fault::None) fault_ = f;
    return false;
  }

  Json* put(Json&& v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Json& parent = *stack_.back();
    if (parent.is_array()) {
      auto& items = parent.get_ref<Json::array_t&>();
      items.push_back(std::move(v));
      return &items.back();
    }
    *slot_ = std::move(v);
    return slot_;
  }

  // Counts one more value against the budget, before it is built.
  bool count() {
    if (!budget_ || ++budget_->used <= budget_->limit) return true;
    return fail_with(Fault::Values);
  }

  bool place(Json&& v) {
    if (!count()) return false;
    put(std::move(v));
    return true;
  }

  // An open container stays where it was put: nothing is added to its parent until it closes.
  bool open(Json&& container) {
    if (static_cast<int>(stack_.size()) >= max_depth_) return fail_with(Fault::Depth);
    if (!count()) return false;
    stack_.push_back(put(std::move(container)));
    return true;
  }

  // Finds keys given more than once; each keeps its first place and its last value.
  void close_object(Json& object) {
    auto& items = static_cast<ObjectItems&>(object.get_ref<Json::object_t&>());
    if (items.size() < 2) return;
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return items[a].first < items[b].first; });
    std::vector<std::size_t> source;  // for each item: the item whose value it keeps, or npos to drop it
    for (std::size_t i = 0; i < order.size();) {
      std::size_t j = i + 1;
      while (j < order.size() && items[order[j]].first == items[order[i]].first) ++j;
      if (j - i > 1) {
        if (source.empty()) {
          source.resize(items.size());
          std::iota(source.begin(), source.end(), 0);
        }
        source[order[i]] = order[j - 1];
        for (std::size_t k = i + 1; k < j; ++k) source[order[k]] = std::string::npos;
        if (repeated_) {
          int depth = static_cast<int>(stack_.size());
          repeated_->push_back({depth, depth == 1 ? std::string() : top_key_, items[order[i]].first});
        }
      }
      i = j;
    }
    if (source.empty()) return;
    ObjectItems kept;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (source[i] == std::string::npos) continue;
      kept.emplace_back(items[i].first, std::move(items[source[i]].second));
    }
    items = std::move(kept);
  }

  int max_depth_;
  std::vector<RepeatedJsonKey>* repeated_;
  JsonValueBudget* budget_;
  Json root_;
  std::vector<Json*> stack_;
  Json* slot_ = nullptr;
  std::string top_key_;
  Fault fault_ = Fault::None;
  std::size_t position_ = 0;
};

}  // namespace

int json_depth(std::string_view text, int limit, std::size_t* offset) {
  int depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
      if (deepest > limit) {
        if (offset) *offset = i;
        return deepest;
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

Result<Json> read_json(std::string_view text, int max_depth, std::vector<RepeatedJsonKey>* repeated,
                       JsonValueBudget* budget) {
  if (budget) budget->used = 0;
  std::size_t at = 0;
  if (json_depth(text, max_depth, &at) > max_depth)
    return fail("nested deeper than " + std::to_string(max_depth) + " levels at byte " + std::to_string(at));
  TreeBuilder builder(max_depth, repeated, budget);
  bool parsed = false;
  try {
    parsed = Json::sax_parse(text.begin(), text.end(), &builder);
  } catch (const std::exception&) {
    return fail("not valid JSON");
  }
  if (parsed) return builder.take();
  std::string where = " at byte " + std::to_string(builder.position());
  if (plain_name(builder.top_key())) where += " (in `" + builder.top_key() + "`)";
  switch (builder.fault()) {
    case TreeBuilder::Fault::Depth:
      return fail("nested deeper than " + std::to_string(max_depth) + " levels");
    case TreeBuilder::Fault::Range: return fail("a number is out of range" + where);
    case TreeBuilder::Fault::Values:
      return fail("holds more than " + std::to_string(budget->limit) + " values");
    default: return fail("not valid JSON" + where);
  }
}

}  // namespace pelto
