// The desktop application: start-up, the setup hook and the window event loop.
#pragma once

#include <webkit2/webkit2.h>

namespace pelto::app {

// Assembles and runs the application until its window closes; ends the process. Before anything else it
// removes WebKit's inspector settings from the environment: the page is never served to another process.
// Without a display it ends at once with status 1 and says so. `on_view`, when given, is called once with
// the window's web view before the page loads: a build for the smoke runs attaches its probe there; the
// application passes none.
[[noreturn]] void run(void (*on_view)(WebKitWebView*) = nullptr);

}  // namespace pelto::app
