// The desktop application with a page probe, built for the smoke runs and start-up measurements only (the
// run command builds `pelto`, which has none): when PELTO_DEBUG_EVAL holds the body of an async function,
// it runs in the page each time the page has loaded and its JSON result is printed as one line "EVAL <json>".
#include <pthread.h>

#include <cstdio>
#include <cstdlib>

#include "app/run.h"

namespace {

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  const char* body = std::getenv("PELTO_DEBUG_EVAL");
  if (event != WEBKIT_LOAD_FINISHED || !body || !*body) return;
  webkit_web_view_call_async_javascript_function(
      view, body, -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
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
      },
      nullptr);
}

}  // namespace

int main() {
  pthread_setname_np(pthread_self(), "main");
  pelto::app::run([](WebKitWebView* view) {
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  });
}
