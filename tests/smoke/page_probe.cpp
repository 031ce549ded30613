// The desktop application with a page probe, built for the smoke runs and start-up measurements only (the
// run command builds `pelto`, which has none): when PELTO_DEBUG_EVAL holds the body of an async function,
// it runs in the page each time the page has loaded and its JSON result is printed as one line "EVAL <json>".
// When PELTO_DEBUG_EVAL_LINES is set, each line of standard input read after the first load is such a body,
// base64-encoded, run and answered the same way, one at a time for a driver that waits for each answer.
// For a driver that answers a file chooser with real keys, each change of a chooser's selection prints one
// line "CHOOSER selected <path>" (an empty path when nothing is selected). For one that answers a dialog's
// question, each question shown prints "WINDOW asks <its text>", and each window that takes the keyboard
// "WINDOW focused <its GTK type>", so that keys are pressed only once they land there.
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/run.h"

namespace {

void print_answer(GObject* source, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (!value) {
    std::printf("EVAL-ERROR %s\n", error ? error->message : "unknown");
    g_clear_error(&error);
  } else {
    char* json = jsc_value_to_json(value, 0);
    std::printf("EVAL %s\n", json ? json : "null");
    g_free(json);
    g_object_unref(value);
  }
  std::fflush(stdout);
}

void run_script(WebKitWebView* view, const char* body) {
  webkit_web_view_call_async_javascript_function(view, body, -1, nullptr, nullptr, nullptr, nullptr, print_answer,
                                                 nullptr);
}

gboolean on_input_line(GIOChannel* input, GIOCondition, gpointer view) {
  gchar* line = nullptr;
  gsize length = 0;
  if (g_io_channel_read_line(input, &line, &length, nullptr, nullptr) != G_IO_STATUS_NORMAL) return G_SOURCE_REMOVE;
  gsize size = 0;
  guchar* body = g_base64_decode(g_strstrip(line), &size);
  g_free(line);
  std::string script(reinterpret_cast<const char*>(body), size);
  g_free(body);
  run_script(WEBKIT_WEB_VIEW(view), script.c_str());
  return G_SOURCE_CONTINUE;
}

gboolean on_chooser_selection(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
  gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(g_value_get_object(&params[0])));
  std::printf("CHOOSER selected %s\n", name ? name : "");
  std::fflush(stdout);
  g_free(name);
  return TRUE;  // stays for every later chooser
}

void watch_choosers() {
  gpointer chooser_interface = g_type_default_interface_ref(GTK_TYPE_FILE_CHOOSER);
  g_signal_add_emission_hook(g_signal_lookup("selection-changed", GTK_TYPE_FILE_CHOOSER), 0, on_chooser_selection,
                             nullptr, nullptr);
  g_type_default_interface_unref(chooser_interface);
}

gboolean on_widget_mapped(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
  GObject* widget = G_OBJECT(g_value_get_object(&params[0]));
  if (GTK_IS_MESSAGE_DIALOG(widget)) {
    gchar* text = nullptr;
    g_object_get(widget, "text", &text, nullptr);
    std::printf("WINDOW asks %s\n", text ? text : "");
    std::fflush(stdout);
    g_free(text);
  }
  return TRUE;
}

gboolean on_widget_focused(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
  GObject* widget = G_OBJECT(g_value_get_object(&params[0]));
  if (GTK_IS_WINDOW(widget)) {
    std::printf("WINDOW focused %s\n", G_OBJECT_TYPE_NAME(widget));
    std::fflush(stdout);
  }
  return TRUE;
}

void watch_windows() {
  g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, on_widget_mapped, nullptr, nullptr);
  g_signal_add_emission_hook(g_signal_lookup("focus-in-event", GTK_TYPE_WIDGET), 0, on_widget_focused, nullptr,
                             nullptr);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  static bool first = true;
  if (event != WEBKIT_LOAD_FINISHED) return;
  const char* body = std::getenv("PELTO_DEBUG_EVAL");
  if (body && *body) run_script(view, body);
  if (!first) return;
  first = false;
  if (std::getenv("PELTO_DEBUG_EVAL_LINES")) {
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_input_line, view);
    g_io_channel_unref(input);
  }
}

}  // namespace

int main() {
  pthread_setname_np(pthread_self(), "main");
  pelto::app::run([](WebKitWebView* view) {
    watch_choosers();
    watch_windows();
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  });
}
