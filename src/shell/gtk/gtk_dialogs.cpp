#include "shell/gtk/gtk_dialogs.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "shell/gtk/main_loop.h"
#include "host/save_path.h"

namespace pelto::gtk {
namespace {

// GTK's file chooser takes whether it showed hidden files for the user's choice: as it closes it saves that
// in its settings ("show-hidden" of org.gtk.Settings.FileChooser), and every later chooser, of this program
// or another, starts so. A chooser that shows them for its request alone notes the user's value first and
// puts it back once closed.
constexpr const char* kChooserSettings = "org.gtk.Settings.FileChooser";
constexpr const char* kShowHidden = "show-hidden";

struct ShowHiddenNote {
  GSettings* settings = nullptr;   // none where GTK's settings schema is not installed
  GVariant* user_value = nullptr;  // none while the user has not chosen
};

ShowHiddenNote note_show_hidden() {
  ShowHiddenNote note;
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, kChooserSettings, TRUE) : nullptr;
  if (!schema) return note;
  if (g_settings_schema_has_key(schema, kShowHidden)) {
    note.settings = g_settings_new(kChooserSettings);
    note.user_value = g_settings_get_user_value(note.settings, kShowHidden);
  }
  g_settings_schema_unref(schema);
  return note;
}

void put_back_show_hidden(ShowHiddenNote& note) {
  if (!note.settings) return;
  if (note.user_value) {
    g_settings_set_value(note.settings, kShowHidden, note.user_value);
    g_variant_unref(note.user_value);
  } else {
    g_settings_reset(note.settings, kShowHidden);
  }
  g_object_unref(note.settings);
  note = {};
}

struct FileDialogCall {
  DialogRequest request;
  std::function<void(DialogOutcome)> done;
  std::shared_ptr<std::string> last_folder;
  ShowHiddenNote show_hidden;
};

bool is_folder(const char* path) {
  std::error_code ec;
  return path && *path && std::filesystem::is_directory(path, ec);
}

// Whether `folder` lies in a hidden folder (a name that starts with a dot), at any depth.
bool in_hidden_folder(const std::filesystem::path& folder) {
  for (const auto& part : folder) {
    const std::string name = part.string();
    if (name.size() > 1 && name[0] == '.' && name != "..") return true;
  }
  return false;
}

// Where a file chooser opens: the folder last chosen while it is still there, else the desktop's
// Documents folder, else home. A chooser that hides hidden files does not open inside a hidden folder (the
// node's ~/.bitcoin, chosen in the cookie picker): going up out of it, GTK turns hidden files on so that the
// folder stays in view, and saves that as the user's choice when the chooser closes.
std::string start_folder(const std::string& last_chosen, bool shows_hidden) {
  if (is_folder(last_chosen.c_str()) && (shows_hidden || !in_hidden_folder(last_chosen))) return last_chosen;
  if (const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS); is_folder(documents)) return documents;
  return g_get_home_dir();
}

struct MessageCall {
  std::function<void(bool)> done;
};

void on_file_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<FileDialogCall> call(static_cast<FileDialogCall*>(data));
  DialogOutcome outcome;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      std::string path = name;
      g_free(name);
      if (call->request.kind == DialogRequest::Kind::Save) path = shell::with_default_extension(path, call->request.filter);
      *call->last_folder = std::filesystem::path(path).parent_path().string();
      outcome = ChosenFile{ChosenFile::Kind::Path, path};
    }
  }
  g_object_unref(dialog);
  // The chooser saved its settings as its window was hidden, before this answer: the user's choice goes back
  // over them.
  put_back_show_hidden(call->show_hidden);
  call->done(std::move(outcome));
}

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<MessageCall> call(static_cast<MessageCall*>(data));
  gtk_widget_destroy(GTK_WIDGET(dialog));
  call->done(response == GTK_RESPONSE_YES);
}

}  // namespace

void GtkDialogs::show_file_dialog(const DialogRequest& request, std::function<void(DialogOutcome)> done) {
  auto* call = new FileDialogCall{request, std::move(done), last_folder_};
  GtkWindow* parent = parent_;
  post_to_main([call, parent] {
    // GTK's own chooser would add the chosen file, under this program's name, to the desktop's list of
    // recent files: a record of Pelto's backups and packets outside the data folder that outlives it.
    g_object_set(gtk_settings_get_default(), "gtk-recent-files-enabled", FALSE, nullptr);
    bool save = call->request.kind == DialogRequest::Kind::Save;
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        call->request.title.c_str(), parent, save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
        save ? "_Save" : "_Open", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_current_folder(chooser, start_folder(*call->last_folder, call->request.show_hidden).c_str());
    if (call->request.show_hidden) {
      call->show_hidden = note_show_hidden();
      gtk_file_chooser_set_show_hidden(chooser, TRUE);
    }
    if (!call->request.filter.extensions.empty()) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, call->request.filter.name.c_str());
      for (const auto& ext : call->request.filter.extensions) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
      gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    }
    if (save) {
      gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
      if (!call->request.default_name.empty()) gtk_file_chooser_set_current_name(chooser, call->request.default_name.c_str());
    }
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    g_signal_connect(dialog, "response", G_CALLBACK(on_file_response), call);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  });
}

void GtkDialogs::ask_yes_no(const std::string& title, const std::string& message, std::function<void(bool)> done) {
  auto* call = new MessageCall{std::move(done)};
  GtkWindow* parent = parent_;
  post_to_main([call, parent, title, message] {
    GtkWidget* dialog = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               GTK_MESSAGE_WARNING, GTK_BUTTONS_YES_NO, "%s", message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), call);
    gtk_widget_show(dialog);
  });
}

}  // namespace pelto::gtk
