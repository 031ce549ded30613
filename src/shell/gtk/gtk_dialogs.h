// Native dialogs on GTK: file choosers (GtkFileChooserNative) and yes/no messages (GtkMessageDialog),
// shown on the main loop whatever thread asks.
#pragma once

#include <gtk/gtk.h>

#include "host/host.h"

namespace pelto::gtk {

class GtkDialogs : public DialogProvider {
 public:
  // `parent` is the main window, set once it exists (dialogs are modal to it).
  void set_parent(GtkWindow* parent) { parent_ = parent; }

  void show_file_dialog(const DialogRequest& request, std::function<void(DialogOutcome)> done) override;
  void ask_yes_no(const std::string& title, const std::string& message, std::function<void(bool)> done) override;

 private:
  GtkWindow* parent_ = nullptr;
};

}  // namespace pelto::gtk
