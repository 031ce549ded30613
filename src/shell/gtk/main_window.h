// The desktop window: a GTK3 window holding the WebKitGTK view of the embedded front end, served from
// pelto://app/ under the content-security policy, with the invoke bridge and the event channel.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "shell/page_drawing.h"
#include "state.h"

namespace pelto::gtk {

inline constexpr int kWindowWidth = 1440;
inline constexpr int kWindowHeight = 900;
inline constexpr int kMinWidth = 1024;
inline constexpr int kMinHeight = 640;
inline constexpr const char* kStartPage = "pelto://app/index.html";
// The start page loaded again once the page's web process ended; the page says so when it sees the mark.
inline constexpr const char* kRestartedPage = "pelto://app/index.html?restarted";

struct MainWindow {
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
};

// Registers the scheme, builds the window and its view (not yet loaded), drawn as `drawing` says, and shows
// it. `state` outlives it.
// When the view's web process ends (a crash, or the system ending it for memory), the window loads
// kRestartedPage; when it ends again within a minute, it asks instead whether to close or load it again.
MainWindow create_main_window(AppState& state, const std::string& invoke_key, shell::PageDrawing drawing);

// Sends an event to the page on the main loop; safe from any thread.
void emit_to_page(WebKitWebView* view, const std::string& event, const Json& payload);

// Shrinks and centres the window into its monitor's work area when it does not fit; failures leave it as is.
void fit_into_work_area(GtkWindow* window);

}  // namespace pelto::gtk
