// Hands work to the GTK main loop from any thread.
#pragma once

#include <glib.h>

#include <functional>

namespace pelto::gtk {

// Runs `fn` on the main loop as soon as it is free; safe from any thread. The work is ordinary work, at the
// default priority: GTK's layout and drawing run below it, and a page that keeps animating keeps the loop
// drawing, so work posted at the idle priority (below drawing) could wait for minutes.
inline void post_to_main(std::function<void()> fn) {
  auto* heap = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace pelto::gtk
