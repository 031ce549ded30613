// The web view's right-click menu on a virtual display: the test right-clicks a small page through the X
// server, as the user would, and reads the menu WebKit is about to show.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "shell/gtk/context_menu.h"

namespace pelto::gtk {
namespace {

using Actions = std::vector<WebKitContextMenuAction>;

template <class F>
bool spin_until(F done) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done() && std::chrono::steady_clock::now() < until) g_main_context_iteration(nullptr, FALSE);
  return done();
}

TEST(ContextMenu, SeparatorsStayOnlyBetweenKeptItems) {
  const MenuEntry sep{true, WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION};
  const MenuEntry cut{false, WEBKIT_CONTEXT_MENU_ACTION_CUT};
  const MenuEntry copy{false, WEBKIT_CONTEXT_MENU_ACTION_COPY};
  const MenuEntry select_all{false, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL};
  const MenuEntry open_link{false, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK};
  const MenuEntry reload{false, WEBKIT_CONTEXT_MENU_ACTION_RELOAD};
  struct Case {
    const char* name;
    std::vector<MenuEntry> menu;
    std::vector<bool> kept;
  };
  for (const Case& c : std::vector<Case>{
           {"none before the first kept item", {open_link, sep, copy}, {false, false, true}},
           {"one of several between two groups", {cut, sep, reload, sep, select_all}, {true, true, false, false, true}},
           {"none after the last kept item", {copy, sep, reload, sep}, {true, false, false, false}},
           {"none in a menu with nothing kept", {reload, sep, open_link}, {false, false, false}},
       }) {
    EXPECT_EQ(kept_menu_entries(c.menu), c.kept) << c.name;
  }
}

// A page of one text field, one link, a line of text and an image, each at a fixed place.
constexpr const char* kPage = R"HTML(<!doctype html>
<html><body style="margin:0;font:16px sans-serif">
<input id="field" value="a note" style="position:absolute;left:20px;top:20px;width:200px;height:30px">
<a id="link" href="#elsewhere" style="position:absolute;left:20px;top:100px">Coins</a>
<p id="text" style="position:absolute;left:20px;top:160px;margin:0">Watch-only wallet</p>
<img id="image" style="position:absolute;left:20px;top:280px;width:40px;height:40px"
     src="data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' width='40' height='40'%3E%3Crect width='40' height='40' fill='orange'/%3E%3C/svg%3E">
</body></html>)HTML";

class RightClick : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_default_size(window_, 400, 400);
    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
    // WebKit calls the handlers in the order they were connected: the first sees that a menu was asked
    // for, the filter runs next, and the last reads what would be shown and keeps it from popping up.
    g_signal_connect(view_, "context-menu", G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer self) -> gboolean {
      static_cast<RightClick*>(self)->asked_ = true;
      return FALSE;
    }), this);
    offer_only_editing_menu(view_);
    g_signal_connect(view_, "context-menu", G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer self) -> gboolean {
      Actions actions;
      for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
        if (!webkit_context_menu_item_is_separator(item)) actions.push_back(webkit_context_menu_item_get_stock_action(item));
      }
      static_cast<RightClick*>(self)->shown_ = actions;
      return TRUE;
    }), this);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show_all(GTK_WIDGET(window_));
    bool loaded = false;
    g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
      if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
    }), &loaded);
    webkit_web_view_load_html(view_, kPage, "about:blank");
    ASSERT_TRUE(spin_until([&] { return loaded && gtk_widget_get_mapped(GTK_WIDGET(view_)); }));
    g_signal_handlers_disconnect_matched(view_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &loaded);
  }
  void TearDown() override { gtk_widget_destroy(GTK_WIDGET(window_)); }

  // Runs `script` in the page and waits for it to finish.
  void run_script(const std::string& script) {
    bool done = false;
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        [](GObject*, GAsyncResult*, gpointer done) { *static_cast<bool*>(done) = true; },
                                        &done);
    ASSERT_TRUE(spin_until([&] { return done; }));
  }

  // Right-clicks the view at (x, y) through the X server and answers the items of the menu that would be
  // shown, or none when no menu is shown.
  std::optional<Actions> right_click(int x, int y) {
    asked_ = false;
    shown_.reset();
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(window_));
    gdk_test_simulate_button(window, x, y, 3, GdkModifierType(0), GDK_BUTTON_PRESS);
    gdk_test_simulate_button(window, x, y, 3, GdkModifierType(0), GDK_BUTTON_RELEASE);
    EXPECT_TRUE(spin_until([&] { return asked_; })) << "no menu was asked for at " << x << "," << y;
    return shown_;
  }

  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool asked_ = false;
  std::optional<Actions> shown_;
};

TEST_F(RightClick, OffersTheEditingActionsOnTextFieldsAndSelectedTextAndNothingElsewhere) {
  const Actions editing{WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_PASTE,
                        WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL};
  struct Case {
    const char* where;
    const char* before;  // a script run before the click
    int x, y;
    std::optional<Actions> menu;
  };
  for (const Case& c : std::vector<Case>{
           {"the page", "", 300, 350, std::nullopt},
           {"a link", "", 30, 108, std::nullopt},
           {"an image", "", 40, 300, std::nullopt},
           {"a text field", "", 60, 35, editing},
           {"selected text", "document.activeElement.blur(); getSelection().selectAllChildren(document.getElementById('text'))", 40, 168,
            Actions{WEBKIT_CONTEXT_MENU_ACTION_COPY}},
       }) {
    ASSERT_NO_FATAL_FAILURE(run_script(c.before));
    EXPECT_EQ(right_click(c.x, c.y), c.menu) << c.where;
  }
}

}  // namespace
}  // namespace pelto::gtk

int main(int argc, char** argv) {
  // GDK's simulated clicks are core X events, which GTK reads only when it does not ask for XInput2 ones.
  ::setenv("GDK_CORE_DEVICE_EVENTS", "1", 1);
  if (!gtk_init_check(&argc, &argv)) return 2;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
