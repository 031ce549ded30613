/*
 * Trims WebKit's right-click menu down to its editing items. The signal handler turns each menu
 * item into a MenuEntry, asks kept_menu_entries for one flag per entry, removes the unkept items,
 * and suppresses the menu when nothing is left. kept_menu_entries works on plain entries alone,
 * with no menu or view.
 */
#include "shell/gtk/context_menu.h"

namespace pelto::gtk {
namespace {

bool is_editing_action(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      return true;
    default:
      return false;
  }
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  std::vector<WebKitContextMenuItem*> items;
  std::vector<MenuEntry> entries;
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    items.push_back(item);
    entries.push_back({webkit_context_menu_item_is_separator(item) != FALSE, webkit_context_menu_item_get_stock_action(item)});
  }
  // Flags come back in the same order as the items, so index i names the same item in both
  // vectors.
  const std::vector<bool> kept = kept_menu_entries(entries);
  bool any = false;
  for (size_t i = 0; i < items.size(); i++) {
    if (kept[i]) {
      any = true;
    } else {
      webkit_context_menu_remove(menu, items[i]);  // the menu held the item's only reference
    }
  }
  // FALSE lets WebKit show the trimmed menu.
  return any ? FALSE : TRUE;  // TRUE: handled, no menu is shown
}

}  // namespace

std::vector<bool> kept_menu_entries(const std::vector<MenuEntry>& entries) {
  std::vector<bool> kept(entries.size(), false);
  bool any_kept = false;
  const size_t none = entries.size();
  // With [copy, separator, separator, paste], gap becomes 1 and paste keeps it, giving [kept,
  // kept, dropped, kept]. Separators that lead the menu or trail the last kept item are never
  // kept.
  size_t gap = none;  // the first separator after the last kept item, kept once another item follows
  for (size_t i = 0; i < entries.size(); i++) {
    if (entries[i].separator) {
      if (any_kept && gap == none) gap = i;
    } else if (is_editing_action(entries[i].action)) {
      if (gap != none) kept[gap] = true;
      gap = none;
      kept[i] = true;
      any_kept = true;
    }
  }
  return kept;
}

void offer_only_editing_menu(WebKitWebView* view) {
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace pelto::gtk
