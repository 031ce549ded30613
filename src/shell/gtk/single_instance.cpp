#include "shell/gtk/single_instance.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "shell/folder_lock.h"
#include "shell/session_bus.h"
#include "shell/setup.h"

namespace pelto::gtk {
namespace {

// Registers the application on the session bus under the folder's identifier; a later start finds it
// there. Ends the process when an application of this folder is already registered, after asking it to
// bring its window to the front. Without a bus the application stays unregistered (GApplication's
// non-unique fallback) and only the folder lock guards the data.
void register_on_session_bus(const std::filesystem::path& data_dir, std::function<void()> bring_to_front) {
  if (!shell::session_bus_known()) return;
  // Kept for the process's life: later starts reach this process through it.
  GtkApplication* app = gtk_application_new(shell::instance_id(data_dir).c_str(), G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect_data(
      app, "activate", G_CALLBACK(+[](GApplication*, gpointer fn) { (*static_cast<std::function<void()>*>(fn))(); }),
      new std::function<void()>(std::move(bring_to_front)), nullptr, GConnectFlags(0));
  if (!g_application_register(G_APPLICATION(app), nullptr, nullptr)) return;
  if (!g_application_get_is_remote(G_APPLICATION(app))) return;
  // The call carries the launch's start-up notification id where the desktop gave one, so the window
  // manager lets the running window take the focus. It is sent without waiting for an answer: flushed
  // before the process ends.
  g_application_activate(G_APPLICATION(app));
  if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(app)))
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  std::fflush(nullptr);
  _exit(0);
}

}  // namespace

void become_single_instance(const std::filesystem::path& data_dir, std::function<void()> bring_to_front) {
  register_on_session_bus(data_dir, std::move(bring_to_front));
  // The lock decides even where the bus cannot: a start without a bus, or on another bus, never opens a
  // database that a running application has open. A start that cannot lock the folder cannot know that
  // either, and ends as a failed set-up.
  auto lock = shell::lock_data_folder(data_dir);
  if (!lock.ok() || *lock == shell::FolderLock::Taken) {
    std::cerr << (lock.ok() ? shell::already_running_text(data_dir) : shell::setup_failure_text(lock.error()))
              << std::endl;
    _exit(101);
  }
}

}  // namespace pelto::gtk
