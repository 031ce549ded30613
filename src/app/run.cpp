#include "app/run.h"

#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "rpc/tls.h"
#include "shell/bridge.h"
#include "shell/gtk/gtk_dialogs.h"
#include "shell/gtk/main_window.h"
#include "shell/gtk/single_instance.h"
#include "shell/links_linux.h"
#include "shell/page_drawing.h"
#include "shell/setup.h"
#include "state.h"

namespace pelto::app {
namespace {

std::atomic<WebKitWebView*> g_view{nullptr};
std::atomic<GtkWindow*> g_window{nullptr};

// Settings of the environment with which WebKit serves the page's inspector on a network port, to any
// local process and without authentication: with it, another program could read the page and run every
// command. WebKit reads them when it first starts and passes them on to the processes it spawns.
constexpr const char* kInspectorServerSettings[] = {"WEBKIT_INSPECTOR_SERVER", "WEBKIT_INSPECTOR_HTTP_SERVER"};

// Removes the inspector settings from this process's environment, and so from every process it starts.
// Called first, before GTK, WebKit's context or any thread of ours starts. The one other thread running by
// then is the memory scavenger that WebKit's library starts as it loads, and it reads no environment.
void remove_inspector_server_settings() {
  for (const char* name : kInspectorServerSettings) ::unsetenv(name);
}

// The setup hook: the shared start-up work, then the window fit; a failure ends the process.
void setup_app(AppState& state, const gtk::MainWindow& main) {
  if (Status s = shell::setup_app_state(state); !s.ok()) {
    std::cerr << shell::setup_failure_text(s.error()) << std::endl;
    _exit(101);
  }
  gtk::fit_into_work_area(main.window);
}

// A setting of the environment as shown in a message: its name, "=" and at most 100 characters of its text.
std::string shown_setting(const char* name, const char* value) {
  std::string text = value;
  if (text.size() > 100) text = text.substr(0, 100) + "...";
  return std::string(name) + "=" + text;
}

// What a start says when GTK finds no display: the run command's own words when none is named, else the
// settings that named the display which could not be opened.
std::string no_display_text() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  std::string named;
  if (x11 && *x11) named = shown_setting("DISPLAY", x11);
  if (wayland && *wayland) named += (named.empty() ? "" : " or ") + shown_setting("WAYLAND_DISPLAY", wayland);
  if (named.empty()) {
    return "Pelto is a desktop application and needs a graphical session, but neither DISPLAY nor\n"
           "WAYLAND_DISPLAY is set. Run this command from a terminal inside the desktop session.";
  }
  return "Pelto is a desktop application and needs a graphical session, but it could not open the\n"
         "display named by " + named + ". Run this command from a terminal inside the desktop session.";
}

}  // namespace

void run(void (*on_view)(WebKitWebView*)) {
  remove_inspector_server_settings();
  // Begun before GTK starts threads of its own, so that a renderer query's child is forked from a process
  // that runs next to nothing; the query runs while GTK starts.
  shell::PageDrawingChoice drawing_choice;
  rpc::install_tls_provider();
  if (!gtk_init_check(nullptr, nullptr)) {
    std::cerr << no_display_text() << std::endl;
    _exit(1);
  }
  // A second start on the same data folder ends here, before it could open a window or the database. A
  // folder that cannot be found is left to the setup hook to report.
  if (auto dir = shell::data_folder(); dir.ok()) {
    gtk::become_single_instance(*dir, [] {
      if (GtkWindow* window = g_window.load()) gtk_window_present(window);
    });
  }

  auto dialogs = std::make_shared<gtk::GtkDialogs>();
  HostServices services;
  services.dialogs = dialogs;
  services.open_link = open_link_with_desktop;
  services.emit = [](const std::string& event, const Json& payload) {
    if (WebKitWebView* view = g_view.load()) gtk::emit_to_page(view, event, payload);
  };
  static AppState state(std::move(services));

  const shell::DrawingFacts drawing = drawing_choice.facts();
  if (std::string text = shell::page_drawing_text(drawing); !text.empty()) std::cerr << text << std::endl;
  static gtk::MainWindow main =
      gtk::create_main_window(state, shell::make_invoke_key(), shell::choose_page_drawing(drawing));
  dialogs->set_parent(main.window);
  g_view.store(main.view);
  g_window.store(main.window);
  if (on_view) on_view(main.view);

  // The hook runs once the loop is ready. The page starts loading first (its web process takes a while to
  // start), but no command of the page can run before the hook returns: commands arrive on this loop.
  g_idle_add(
      [](gpointer) -> gboolean {
        webkit_web_view_load_uri(main.view, gtk::kStartPage);
        setup_app(state, main);
        return G_SOURCE_REMOVE;
      },
      nullptr);
  // A desktop logout (SIGTERM), Ctrl+C (SIGINT) or the closing of the terminal that started it (SIGHUP)
  // ends the loop as closing the window does, so the database is closed the same way. A signal repeated
  // meanwhile (a closing terminal may send SIGHUP twice) changes nothing: the close is bounded.
  for (int stop_signal : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(
        stop_signal,
        [](gpointer) -> gboolean {
          gtk_main_quit();
          return G_SOURCE_CONTINUE;
        },
        nullptr);
  }
  gtk_main();
  // Threads that still run (a sync, a command waiting on a dialog) are not waited for: they go with the
  // process, once the database has been closed under them.
  shell::close_app_state(state);
  std::fflush(nullptr);
  _exit(0);
}

}  // namespace pelto::app
