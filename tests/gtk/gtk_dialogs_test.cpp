// The GTK dialogs on a virtual display: the test plays the user by answering the dialog window that
// appears.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "shell/gtk/gtk_dialogs.h"

namespace pelto::gtk {
namespace {

// Runs the main loop until `done` holds or a minute passes (only a dialog that never comes takes that long).
template <class F>
bool spin_until(F done) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done() && std::chrono::steady_clock::now() < until) g_main_context_iteration(nullptr, FALSE);
  return done();
}

// The folder the chooser has taken on, or "" while it has none.
std::string current_folder(GtkFileChooser* chooser) {
  gchar* folder = gtk_file_chooser_get_current_folder(chooser);
  std::string out = folder ? folder : "";
  g_free(folder);
  return out;
}

// The first visible dialog window of type `type`.
GtkWidget* shown_dialog(GType type) {
  GList* all = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* l = all; l; l = l->next) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(l->data, type) && gtk_widget_get_visible(GTK_WIDGET(l->data))) found = GTK_WIDGET(l->data);
  }
  g_list_free(all);
  return found;
}

// The name on the pressed-in button of the chooser's path bar, found among `widget` and the widgets inside it
// (internal ones included): the folder the bar shows, or "" while it is building itself.
std::string path_bar_folder(GtkWidget* widget) {
  struct Walk {
    static void label_in(GtkWidget* w, gpointer out) {
      if (GTK_IS_LABEL(w)) *static_cast<std::string*>(out) = gtk_label_get_text(GTK_LABEL(w));
      else if (GTK_IS_CONTAINER(w)) gtk_container_forall(GTK_CONTAINER(w), label_in, out);
    }
    static void pressed_in(GtkWidget* w, gpointer out) {
      if (GTK_IS_TOGGLE_BUTTON(w) && gtk_widget_get_visible(w) && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w))) {
        label_in(w, out);
      }
    }
    static void bar_in(GtkWidget* w, gpointer out) {
      if (g_str_equal(G_OBJECT_TYPE_NAME(w), "GtkPathBar")) gtk_container_forall(GTK_CONTAINER(w), pressed_in, out);
      else if (GTK_IS_CONTAINER(w)) gtk_container_forall(GTK_CONTAINER(w), bar_in, out);
    }
  };
  std::string shown;
  Walk::bar_in(widget, &shown);
  return shown;
}

// Waits until the chooser's path bar shows the folder `dir`. The bar builds itself in the background after
// each change of folder, and GTK 3 aborts ("gtkpathbar.c … set_button_image_get_info_cb: assertion failed")
// when the folder changes again before it is done. A hand is never that quick; a test is.
void wait_for_path_bar(GtkWidget* dialog, const std::filesystem::path& dir) {
  ASSERT_TRUE(spin_until([&] { return path_bar_folder(dialog) == dir.filename().string(); }))
      << "the path bar shows \"" << path_bar_folder(dialog) << "\", not " << dir;
}

// Answers the file chooser `dialog` as the user would: in the folder `dir`, types `typed` as the name and
// presses the button of `response` (the chooser checks the name first).
void answer_file_dialog(GtkWidget* dialog, const std::filesystem::path& dir, const char* typed, int response) {
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  ASSERT_TRUE(spin_until([&] { return !current_folder(chooser).empty(); }));
  ASSERT_NO_FATAL_FAILURE(wait_for_path_bar(dialog, current_folder(chooser)));
  gtk_file_chooser_set_current_folder(chooser, dir.c_str());
  gtk_file_chooser_set_current_name(chooser, typed);
  // The chooser takes the folder on once it has looked it up in the background; until then a name would
  // be saved in the folder it showed first.
  ASSERT_TRUE(spin_until([&] { return current_folder(chooser) == dir.string(); }));
  ASSERT_NO_FATAL_FAILURE(wait_for_path_bar(dialog, dir));
  GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
  ASSERT_NE(button, nullptr);
  gtk_button_clicked(GTK_BUTTON(button));
}

TEST(GtkDialogs, YesNoAnswersTheButtonChosen) {
  GtkDialogs dialogs;
  for (auto [response, expected] : {std::pair{GTK_RESPONSE_YES, true}, {GTK_RESPONSE_NO, false}, {GTK_RESPONSE_DELETE_EVENT, false}}) {
    std::optional<bool> answer;
    dialogs.ask_yes_no("Archive wallet", "Archive it?", [&](bool yes) { answer = yes; });
    GtkWidget* dialog = nullptr;
    ASSERT_TRUE(spin_until([&] { return (dialog = shown_dialog(GTK_TYPE_MESSAGE_DIALOG)) != nullptr; }));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Archive wallet");
    gtk_dialog_response(GTK_DIALOG(dialog), response);
    ASSERT_TRUE(spin_until([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, expected);
  }
}

TEST(GtkDialogs, SaveAddsTheExtensionAndCancelAnswersNothing) {
  auto dir = std::filesystem::temp_directory_path() / ("pelto-gtk-dialogs-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  GtkDialogs dialogs;
  DialogRequest save{DialogRequest::Kind::Save, "Export backup", "pelto-vault-backup.peltobak", {"Pelto backup", {"peltobak"}}};
  for (auto [typed, response, expected] :
       {std::tuple{"mine", GTK_RESPONSE_ACCEPT, std::optional<std::string>((dir / "mine.peltobak").string())},
        {"keep.bak", GTK_RESPONSE_ACCEPT, std::optional<std::string>((dir / "keep.bak").string())},
        {"ignored", GTK_RESPONSE_CANCEL, std::nullopt}}) {
    std::optional<DialogOutcome> outcome;
    dialogs.show_file_dialog(save, [&](DialogOutcome o) { outcome = std::move(o); });
    GtkWidget* dialog = nullptr;
    ASSERT_TRUE(spin_until([&] { return (dialog = shown_dialog(GTK_TYPE_FILE_CHOOSER_DIALOG)) != nullptr; }));
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    EXPECT_EQ(gtk_file_chooser_get_current_name(chooser), std::string("pelto-vault-backup.peltobak"));
    GSList* filters = gtk_file_chooser_list_filters(chooser);
    ASSERT_EQ(g_slist_length(filters), 1u);
    EXPECT_STREQ(gtk_file_filter_get_name(GTK_FILE_FILTER(filters->data)), "Pelto backup");
    g_slist_free(filters);
    ASSERT_NO_FATAL_FAILURE(answer_file_dialog(dialog, dir, typed, response));
    ASSERT_TRUE(spin_until([&] { return outcome.has_value(); }));
    if (expected) {
      ASSERT_TRUE(outcome->has_value()) << typed;
      EXPECT_EQ((*outcome)->value, *expected);
    } else {
      EXPECT_FALSE(outcome->has_value());
    }
  }
  std::filesystem::remove_all(dir);
}

// A save asks before it answers the name of a file that exists, the extension it adds included, and only
// then; the question's Cancel leaves the chooser as it was, with the name as typed.
TEST(GtkDialogs, SaveAsksBeforeReplacingAFileHoweverItsNameWasTyped) {
  auto dir = std::filesystem::temp_directory_path() / ("pelto-gtk-replace-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "folder.peltobak");
  for (const char* name : {"mine.peltobak", "bare"}) std::ofstream(dir / name) << "kept";
  GtkDialogs dialogs;
  const DialogRequest save{DialogRequest::Kind::Save, "Export backup", "pelto-vault-backup.peltobak", {"Pelto backup", {"peltobak"}}};
  struct Case {
    const char* typed;
    const char* asks_about;  // nullptr: answered without a question
    const char* answered;
  };
  for (const Case& c : {Case{"mine", "mine.peltobak", "mine.peltobak"}, Case{"mine.peltobak", "mine.peltobak", "mine.peltobak"},
                        Case{"bare", nullptr, "bare.peltobak"}, Case{"folder", nullptr, "folder.peltobak"}}) {
    std::optional<DialogOutcome> outcome;
    dialogs.show_file_dialog(save, [&](DialogOutcome o) { outcome = std::move(o); });
    GtkWidget* chooser = nullptr;
    ASSERT_TRUE(spin_until([&] { return (chooser = shown_dialog(GTK_TYPE_FILE_CHOOSER_DIALOG)) != nullptr; }));
    ASSERT_NO_FATAL_FAILURE(answer_file_dialog(chooser, dir, c.typed, GTK_RESPONSE_ACCEPT));
    if (c.asks_about) {
      const std::string question = std::string("A file named “") + c.asks_about + "” already exists.  Do you want to replace it?";
      for (int response : {GTK_RESPONSE_CANCEL, GTK_RESPONSE_ACCEPT}) {
        GtkWidget* asked = nullptr;
        spin_until([&] { return (asked = shown_dialog(GTK_TYPE_MESSAGE_DIALOG)) != nullptr || outcome.has_value(); });
        ASSERT_NE(asked, nullptr) << c.typed << ": answered without a question";
        gchar* text = nullptr;
        g_object_get(asked, "text", &text, nullptr);
        EXPECT_EQ(text, question) << c.typed;
        g_free(text);
        gtk_dialog_response(GTK_DIALOG(asked), response);
        if (response != GTK_RESPONSE_CANCEL) break;
        // Back in the chooser, which has not answered, as the user left it: Save asks again.
        ASSERT_TRUE(spin_until([&] { return !shown_dialog(GTK_TYPE_MESSAGE_DIALOG); }));
        EXPECT_FALSE(outcome.has_value()) << c.typed;
        ASSERT_EQ(shown_dialog(GTK_TYPE_FILE_CHOOSER_DIALOG), chooser) << c.typed;
        // The chooser's entry completes a typed name to a file of the folder once it has listed it.
        gchar* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(chooser));
        EXPECT_TRUE(name == std::string(c.typed) || name == std::string(c.asks_about)) << name;
        g_free(name);
        EXPECT_EQ(current_folder(GTK_FILE_CHOOSER(chooser)), dir.string());
        gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT)));
      }
    }
    ASSERT_TRUE(spin_until([&] { return outcome.has_value(); })) << c.typed;
    EXPECT_FALSE(shown_dialog(GTK_TYPE_MESSAGE_DIALOG)) << c.typed << ": a second question";
    ASSERT_TRUE(outcome->has_value()) << c.typed;
    EXPECT_EQ((*outcome)->value, (dir / c.answered).string());
  }
  std::filesystem::remove_all(dir);
}

// A file chosen in the application is recorded nowhere outside its data folder: GTK's chooser would add it,
// under the program's name, to the desktop's list of recent files. That list takes no entry at all here, so
// one added directly (GTK adds such an entry at once where the list takes any) shows it, and the chosen
// file is not in it.
TEST(GtkDialogs, AChosenFileIsNotAddedToTheDesktopsRecentFiles) {
  auto dir = std::filesystem::temp_directory_path() / ("pelto-gtk-recent-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  GtkDialogs dialogs;
  std::optional<DialogOutcome> outcome;
  dialogs.show_file_dialog({DialogRequest::Kind::Save, "Export packet", "packet.json", {"Packet", {"json"}}},
                           [&](DialogOutcome o) { outcome = std::move(o); });
  GtkWidget* dialog = nullptr;
  ASSERT_TRUE(spin_until([&] { return (dialog = shown_dialog(GTK_TYPE_FILE_CHOOSER_DIALOG)) != nullptr; }));
  ASSERT_NO_FATAL_FAILURE(answer_file_dialog(dialog, dir, "packet.json", GTK_RESPONSE_ACCEPT));
  ASSERT_TRUE(spin_until([&] { return outcome.has_value(); }));
  ASSERT_TRUE(outcome->has_value());

  GtkRecentManager* recent = gtk_recent_manager_get_default();
  const std::string chosen = "file://" + (dir / "packet.json").string();
  const std::string marker = "file://" + (dir / "marker.json").string();
  GtkRecentData data{};
  data.mime_type = const_cast<gchar*>("application/json");
  data.app_name = const_cast<gchar*>("pelto");
  data.app_exec = const_cast<gchar*>("pelto");
  gtk_recent_manager_add_full(recent, marker.c_str(), &data);
  EXPECT_FALSE(gtk_recent_manager_has_item(recent, marker.c_str()));
  EXPECT_FALSE(gtk_recent_manager_has_item(recent, chosen.c_str()));
  std::filesystem::remove_all(dir);
}

// A file chooser opens in the folder of the file last chosen in one (open and save alike), and before that
// in the Documents folder that the desktop names, or home. A folder that is gone since is passed over, and so
// is one inside a hidden folder by a chooser that hides hidden files.
TEST(GtkDialogs, AChooserOpensInTheFolderLastChosenElseDocumentsElseHome) {
  const std::filesystem::path home = g_get_home_dir();
  const DialogRequest open{DialogRequest::Kind::Open, "Choose a letter or packet", "", {"Packet", {"json"}}};
  const DialogRequest save{DialogRequest::Kind::Save, "Export packet", "packet.json", {"Packet", {"json"}}};
  DialogRequest save_showing_hidden = save;
  save_showing_hidden.show_hidden = true;
  struct Step {
    const char* what;
    void (*before)(const std::filesystem::path& home);
    const DialogRequest& request;
    std::filesystem::path starts_in;
    std::optional<std::filesystem::path> save_into;  // else the dialog is cancelled
  };
  const auto nothing = [](const std::filesystem::path&) {};
  GtkDialogs dialogs;
  for (const Step& step : std::vector<Step>{
           // GLib reads the desktop's named folders once; a later reload keeps a folder the file no longer names.
           {"home while the desktop names no Documents folder", nothing, open, home, std::nullopt},
           {"the Documents folder the desktop names",
            [](const std::filesystem::path& h) {
              std::filesystem::create_directories(h / "Papers");
              std::filesystem::create_directories(h / "backups");
              std::filesystem::create_directories(g_get_user_config_dir());
              std::ofstream(std::filesystem::path(g_get_user_config_dir()) / "user-dirs.dirs")
                  << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
              g_reload_user_special_dirs_cache();
            },
            save, home / "Papers", home / "backups"},
           {"the folder last chosen, in the other kind of dialog", nothing, open, home / "backups", std::nullopt},
           {"Documents once the folder chosen is gone",
            [](const std::filesystem::path& h) { std::filesystem::remove_all(h / "backups"); }, save, home / "Papers",
            std::nullopt},
           {"home once Documents is gone too",
            [](const std::filesystem::path& h) { std::filesystem::remove_all(h / "Papers"); }, open, home, std::nullopt},
           {"home for a chooser that shows hidden files, which saves in one",
            [](const std::filesystem::path& h) { std::filesystem::create_directories(h / ".bitcoin" / "signet"); },
            save_showing_hidden, home, home / ".bitcoin" / "signet"},
           {"home, not a folder inside a hidden one, for a chooser that hides them", nothing, open, home,
            std::nullopt},
           {"the folder inside a hidden one for a chooser that shows them", nothing, save_showing_hidden,
            home / ".bitcoin" / "signet", std::nullopt},
       }) {
    step.before(home);
    std::optional<DialogOutcome> outcome;
    dialogs.show_file_dialog(step.request, [&](DialogOutcome o) { outcome = std::move(o); });
    GtkWidget* dialog = nullptr;
    ASSERT_TRUE(spin_until([&] { return (dialog = shown_dialog(GTK_TYPE_FILE_CHOOSER_DIALOG)) != nullptr; })) << step.what;
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    EXPECT_TRUE(spin_until([&] { return current_folder(chooser) == step.starts_in.string(); }))
        << step.what << ": opened in " << current_folder(chooser);
    if (step.save_into) {
      ASSERT_NO_FATAL_FAILURE(answer_file_dialog(dialog, *step.save_into, "packet.json", GTK_RESPONSE_ACCEPT));
    } else {
      ASSERT_NO_FATAL_FAILURE(wait_for_path_bar(dialog, step.starts_in));
      gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    }
    ASSERT_TRUE(spin_until([&] { return outcome.has_value(); })) << step.what;
  }
}

// A request for hidden files (the node's .cookie) lists them in its own chooser, whatever the user chose with
// Ctrl+H, and leaves that choice as it was for every later chooser: GTK would save "shown" as the user's.
TEST(GtkDialogs, HiddenFilesShowInTheChooserThatAsksAlone) {
  DialogRequest cookie{DialogRequest::Kind::Open, "Select bitcoin.conf's .cookie file", "", {"Cookie file", {"cookie", "*"}}};
  cookie.show_hidden = true;
  const DialogRequest packet{DialogRequest::Kind::Open, "Choose a letter or packet", "", {"Packet", {"json"}}};
  GSettings* settings = g_settings_new("org.gtk.Settings.FileChooser");
  GtkDialogs dialogs;
  for (auto [what, users] : {std::pair{"never chosen", std::optional<bool>()}, {"chosen hidden", false}, {"chosen shown", true}}) {
    if (users) {
      g_settings_set_boolean(settings, "show-hidden", *users);
    } else {
      g_settings_reset(settings, "show-hidden");
    }
    for (auto [request, shows] : {std::pair<const DialogRequest*, bool>{&cookie, true}, {&packet, users.value_or(false)}, {&cookie, true}}) {
      std::optional<DialogOutcome> outcome;
      dialogs.show_file_dialog(*request, [&](DialogOutcome o) { outcome = std::move(o); });
      GtkWidget* dialog = nullptr;
      ASSERT_TRUE(spin_until([&] { return (dialog = shown_dialog(GTK_TYPE_FILE_CHOOSER_DIALOG)) != nullptr; })) << what;
      EXPECT_EQ(gtk_file_chooser_get_show_hidden(GTK_FILE_CHOOSER(dialog)), shows) << what << ": " << request->title;
      gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
      ASSERT_TRUE(spin_until([&] { return outcome.has_value(); })) << what;
    }
    EXPECT_EQ(static_cast<bool>(g_settings_get_boolean(settings, "show-hidden")), users.value_or(false)) << what;
  }
  g_object_unref(settings);
}

}  // namespace
}  // namespace pelto::gtk

int main(int argc, char** argv) {
  // The home, the desktop's list of recent files and its named folders are the test's own, never the user's.
  char root[] = "/tmp/pelto-gtk-dialogs-home-XXXXXX";
  if (!::mkdtemp(root)) return 2;
  const std::filesystem::path home = root;
  ::setenv("HOME", root, 1);
  ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  // So are the file chooser's settings: kept in memory for the run.
  ::setenv("GSETTINGS_BACKEND", "memory", 1);
  int status = 1;
  if (gtk_init_check(&argc, &argv)) {
    ::testing::InitGoogleTest(&argc, argv);
    status = RUN_ALL_TESTS();
  }
  std::filesystem::remove_all(home);
  return status;
}
