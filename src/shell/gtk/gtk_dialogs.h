// Native dialogs on GTK: file choosers (GtkFileChooserDialog) and yes/no messages (GtkMessageDialog),
// shown on the main loop whatever thread asks. A file chooser opens in the folder of the file last chosen in
// one, while that folder exists; before that in the user's Documents folder, or home where the desktop
// names none. The folder is remembered for the run only, and one inside a hidden folder only for choosers that
// show hidden files. A request for hidden files shows them in its own chooser and leaves the user's choice
// (Ctrl+H) as it was for every other. A save chooser adds the filter's extension to a name typed without one,
// and asks over itself before it answers the name of a file that exists, however the name was typed; the
// question's Cancel goes back to the chooser as the user left it.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>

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
  // Read and written on the main loop only.
  std::shared_ptr<std::string> last_folder_ = std::make_shared<std::string>();
};

}  // namespace pelto::gtk
