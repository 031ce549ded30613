// Hands work to the GTK main loop from any thread.
#pragma once

#include <glib.h>

#include <functional>

namespace pelto::gtk {

// Runs `fn` on the main loop at its next idle moment (g_idle_add); safe from any thread.
inline void post_to_main(std::function<void()> fn) {
  auto* heap = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace pelto::gtk
