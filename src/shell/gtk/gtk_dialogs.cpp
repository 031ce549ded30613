#include "shell/gtk/gtk_dialogs.h"

#include <filesystem>
#include <memory>
#include <optional>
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

// The file a save would replace: a file, or a link to one, at `path`. A folder there is never replaced (the
// write fails), so the question would be a false one.
bool replaces_a_file(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec) && !std::filesystem::is_directory(path, ec);
}

// Closes the chooser and answers the request: with `path`, or with nothing.
void finish(GtkWidget* chooser, FileDialogCall* call_ptr, std::optional<std::string> path) {
  std::unique_ptr<FileDialogCall> call(call_ptr);
  DialogOutcome outcome;
  if (path) {
    *call->last_folder = std::filesystem::path(*path).parent_path().string();
    outcome = ChosenFile{ChosenFile::Kind::Path, std::move(*path)};
  }
  // The chooser saves its settings as its window is hidden: the user's choice goes back over them after.
  gtk_widget_destroy(chooser);
  put_back_show_hidden(call->show_hidden);
  call->done(std::move(outcome));
}

struct ReplaceQuestion {
  GtkWidget* chooser;
  FileDialogCall* call;
  std::string path;
};

void on_replace_response(GtkDialog* question, gint response, gpointer data) {
  std::unique_ptr<ReplaceQuestion> asked(static_cast<ReplaceQuestion*>(data));
  gtk_widget_destroy(GTK_WIDGET(question));
  // Anything but Replace goes back to the chooser as the user left it: same folder, same typed name.
  if (response == GTK_RESPONSE_ACCEPT) finish(asked->chooser, asked->call, std::move(asked->path));
}

// Asks over the chooser whether the existing file at `path` is to be replaced, in GTK's own words and
// buttons, so the question reads the same whether or not the name was typed with its extension. GTK's own
// check is off: it judges the typed name, before the extension is added.
void ask_to_replace(GtkWidget* chooser, FileDialogCall* call, std::string path) {
  gchar* file = g_filename_display_basename(path.c_str());
  gchar* folder = g_filename_display_basename(std::filesystem::path(path).parent_path().c_str());
  GtkWidget* question = gtk_message_dialog_new(
      GTK_WINDOW(chooser), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, g_dgettext("gtk30", "A file named “%s” already exists.  Do you want to replace it?"),
      file);
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(question),
      g_dgettext("gtk30", "The file already exists in “%s”.  Replacing it will overwrite its contents."), folder);
  g_free(file);
  g_free(folder);
  gtk_dialog_add_button(GTK_DIALOG(question), g_dgettext("gtk30", "_Cancel"), GTK_RESPONSE_CANCEL);
  GtkWidget* replace = gtk_dialog_add_button(GTK_DIALOG(question), g_dgettext("gtk30", "_Replace"), GTK_RESPONSE_ACCEPT);
  gtk_style_context_add_class(gtk_widget_get_style_context(replace), "destructive-action");
  gtk_dialog_set_default_response(GTK_DIALOG(question), GTK_RESPONSE_ACCEPT);
  auto* asked = new ReplaceQuestion{chooser, call, std::move(path)};
  g_signal_connect(question, "response", G_CALLBACK(on_replace_response), asked);
  gtk_widget_show(question);
}

// The chooser answers here only once it has checked the typed name (a folder's name opens that folder).
void on_file_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* call = static_cast<FileDialogCall*>(data);
  std::optional<std::string> path;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      path = name;
      g_free(name);
    }
  }
  if (path && call->request.kind == DialogRequest::Kind::Save) {
    path = shell::with_default_extension(*path, call->request.filter);
    if (replaces_a_file(*path)) {
      ask_to_replace(GTK_WIDGET(dialog), call, std::move(*path));
      return;
    }
  }
  finish(GTK_WIDGET(dialog), call, std::move(path));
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
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        call->request.title.c_str(), parent, save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
        "_Cancel", GTK_RESPONSE_CANCEL, save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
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
    if (save && !call->request.default_name.empty()) gtk_file_chooser_set_current_name(chooser, call->request.default_name.c_str());
    g_signal_connect(dialog, "response", G_CALLBACK(on_file_response), call);
    gtk_window_present(GTK_WINDOW(dialog));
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
