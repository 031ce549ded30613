// open_project_link: the project's own web pages, opened in the user's browser. The page names one of
// four fixed pages; it never passes an address.
#include <build_config.h>

#include "dispatch/dispatcher.h"
#include "features/settings/handlers.h"

namespace pelto {
namespace {

struct ProjectLink {
  std::string_view which;
  const char* address;
};

constexpr ProjectLink kLinks[] = {
    {"source", PELTO_LINK_SOURCE},
    {"support", PELTO_LINK_SUPPORT},
    {"security", PELTO_LINK_SECURITY},
    {"help_import", PELTO_LINK_HELP_IMPORT},
};

}  // namespace

Outcome open_project_link(AppState& state, Args& args) {
  std::string which = PELTO_TRY(args.text("which"));
  for (const auto& link : kLinks) {
    if (link.which != which) continue;
    if (!state.host().open_link) return fail("this window cannot open web pages");
    PELTO_CHECK(state.host().open_link(link.address));
    return Json(nullptr);
  }
  return fail("unknown link");
}

}  // namespace pelto
