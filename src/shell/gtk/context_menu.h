// The web view's right-click menu. WebKit fills it as a browser would (back, reload, open link in a new
// window, save image); in this window only the editing actions do anything, so only they are offered.
#pragma once

#include <webkit2/webkit2.h>

#include <vector>

namespace pelto::gtk {

// One entry of a menu as WebKit builds it: a separator, or an item with its stock action.
struct MenuEntry {
  bool separator = false;
  WebKitContextMenuAction action = WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION;
};

// Which entries stay: the items whose action is cut, copy, paste or select all, and a separator only
// between two groups of kept items. Answers one flag per entry.
std::vector<bool> kept_menu_entries(const std::vector<MenuEntry>& entries);

// Keeps only the editing items in the view's right-click menu, and shows no menu where none is left.
void offer_only_editing_menu(WebKitWebView* view);

}  // namespace pelto::gtk
