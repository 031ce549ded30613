// The preference commands: the user's key/value settings, read and written by the front end.
#include "dispatch/dispatcher.h"
#include "db/meta.h"
#include "features/settings/handlers.h"

namespace pelto {
namespace {

constexpr std::string_view kAllPreferences = "SELECT key, value FROM preferences";

}  // namespace

Outcome get_preference(AppState& state, Args& args) {
  std::string key = PELTO_TRY(args.text("key"));
  auto conn = PELTO_TRY(state.connection_from_state());
  auto value = PELTO_TRY(db::read_preference(*conn, key));
  return value ? Json(*value) : Json(nullptr);
}

Outcome set_preference(AppState& state, Args& args) {
  std::string key = PELTO_TRY(args.text("key"));
  std::string value = PELTO_TRY(args.text("value"));
  auto conn = PELTO_TRY(state.connection_from_state());
  PELTO_CHECK(db::write_preference(*conn, key, value));
  return Json(nullptr);
}

// Rows come in the order SQLite returns them; failures carry SQLite's text without a prefix.
Outcome get_all_preferences(AppState& state, Args&) {
  auto conn = PELTO_TRY(state.connection_from_state());
  auto stmt = PELTO_TRY(conn->prepare(kAllPreferences));
  Json pairs = Json::array();
  while (PELTO_TRY(stmt.step())) {
    auto [key, value] = db::map_string_pair_row(stmt);
    pairs.push_back(Json::array({key, value}));
  }
  return pairs;
}

}  // namespace pelto
