// Opening web pages on the Linux desktop: the desktop's URL handler, started and not waited for.
#pragma once

#include <string>
#include <vector>

#include "util/result.h"

namespace pelto {

// Starts `program` (looked up on PATH) with `args` in a session of its own, its standard streams on
// /dev/null, and returns as soon as it runs; a short-lived thread collects it when it ends. Fails with the
// system's text when it cannot be started.
Status spawn_detached(const std::string& program, const std::vector<std::string>& args);

// The LinkOpener of the desktop: asks xdg-open to show the page in the user's browser.
Status open_link_with_desktop(const std::string& url);

}  // namespace pelto
