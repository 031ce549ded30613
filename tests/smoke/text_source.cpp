// Another program, for the smoke runs that drag text into the window from outside it: a GTK window named
// "pelto-text-source" at the point (x, y) of the screen, holding one text entry with TEXT, of which the part
// from START to END (in characters) is selected as the entry takes the keys. Each time it takes them it prints
// one line "READY <x> <y>": the point of the screen on the selection's first letter, where a press drags it.
//   pelto-text-source <text> <start> <end> <x> <y>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct Source {
  GtkWidget* entry;
  int start;
  int end;
};

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  auto* source = static_cast<Source*>(data);
  // After the entry's own handling, which selects the whole text as it takes the keys.
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* source = static_cast<Source*>(data);
        GtkEntry* entry = GTK_ENTRY(source->entry);
        gtk_editable_select_region(GTK_EDITABLE(entry), source->start, source->end);
        const char* text = gtk_entry_get_text(entry);
        const int index = static_cast<int>(g_utf8_offset_to_pointer(text, source->start) - text);
        PangoRectangle letter;
        pango_layout_index_to_pos(gtk_entry_get_layout(entry), index, &letter);
        int layout_x = 0, layout_y = 0, origin_x = 0, origin_y = 0;
        gtk_entry_get_layout_offsets(entry, &layout_x, &layout_y);
        GtkAllocation box;
        gtk_widget_get_allocation(source->entry, &box);
        gdk_window_get_origin(gtk_widget_get_window(source->entry), &origin_x, &origin_y);
        const int x = origin_x + box.x + layout_x + (letter.x + letter.width / 2) / PANGO_SCALE;
        const int y = origin_y + box.y + box.height / 2;
        std::printf("READY %d %d\n", x, y);
        std::fflush(stdout);
        return G_SOURCE_REMOVE;
      },
      source);
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: pelto-text-source <text> <start> <end> <x> <y>\n");
    return 2;
  }
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "pelto-text-source");
  Source source{gtk_entry_new(), std::atoi(argv[2]), std::atoi(argv[3])};
  gtk_entry_set_text(GTK_ENTRY(source.entry), argv[1]);
  gtk_entry_set_width_chars(GTK_ENTRY(source.entry), 30);
  gtk_container_add(GTK_CONTAINER(window), source.entry);
  g_signal_connect(source.entry, "focus-in-event", G_CALLBACK(on_focus_in), &source);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_window_move(GTK_WINDOW(window), std::atoi(argv[4]), std::atoi(argv[5]));
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
