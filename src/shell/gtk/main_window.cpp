#include "shell/gtk/main_window.h"

#include <libsoup/soup.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

#include "dispatch/dispatcher.h"
#include "shell/assets.h"
#include "shell/bridge.h"
#include "shell/gtk/context_menu.h"
#include "shell/gtk/main_loop.h"
#include "shell/window_fit.h"

namespace pelto::gtk {
namespace {

constexpr const char* kScheme = "pelto";
constexpr const char* kOrigin = "pelto://app/";

std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The asset protocol: every embedded file with its content type and the policy header.
void on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (std::strncmp(uri, kOrigin, std::strlen(kOrigin)) != 0) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  shell::AssetResponse asset = shell::serve_asset(webkit_uri_scheme_request_get_path(request));
  auto* body = new std::string(std::move(asset.body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(asset.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, asset.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", asset.csp.c_str());
  soup_message_headers_append(headers, "Content-Type", asset.content_type.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// One pending reply to the page. Answered on the main loop exactly once; a reply dropped without an
// answer still settles the page's promise.
class PageReply {
 public:
  PageReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~PageReply() { settle(fail("the command ended without an answer")); }

  void settle(Outcome outcome) {
    if (answered_.exchange(true)) return;
    WebKitScriptMessageReply* reply = reply_;
    JSCContext* context = context_;
    post_to_main([reply, context, outcome = std::move(outcome)] {
      if (outcome.ok()) {
        JSCValue* value = jsc_value_new_from_json(context, dump(outcome.value()).c_str());
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
      } else {
        webkit_script_message_reply_return_error_message(reply, outcome.error().c_str());
      }
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::atomic<bool> answered_{false};
};

struct BridgeContext {
  AppState* state;
  std::string invoke_key;
};

gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* bridge = static_cast<BridgeContext*>(data);
  auto pending = std::make_shared<PageReply>(reply, jsc_value_get_context(value));
  char* json = jsc_value_to_json(value, 0);
  std::string message = json ? json : "";
  g_free(json);
  shell::handle_page_message(*bridge->state, message, bridge->invoke_key,
                             [pending](Outcome outcome) { pending->settle(std::move(outcome)); });
  return TRUE;
}

// Only the embedded front end is shown: navigation off pelto://app/ and new windows are refused.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!uri || std::strncmp(uri, kOrigin, std::strlen(kOrigin)) != 0) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;  // the default: go ahead
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// A web process that ended leaves the view showing its last frame and taking no input. Everything the page
// saved lives in this process, so loading the page again loses none of it, and the vault stays as it was.
// A page that ends again soon after might end on every load: a second end within this time asks the user.
constexpr gint64 kRepeatedEndMicros = 60 * G_USEC_PER_SEC;

struct PageKeeper {
  GtkWindow* window = nullptr;
  gint64 last_end = 0;  // monotonic microseconds; 0 before any end
};

const char* end_reason_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return "it crashed or was killed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "it used more memory than allowed";
    default: return "it was ended";
  }
}

// The question's title, by which the smoke run finds it.
constexpr const char* kPageStoppedTitle = "Pelto: the page stopped";
constexpr int kResponseLoadAgain = 1;

void on_end_question_answered(GtkDialog* dialog, gint response, gpointer data) {
  auto* keeper = static_cast<PageKeeper*>(data);
  gtk_widget_destroy(GTK_WIDGET(dialog));
  GtkWidget* view = gtk_bin_get_child(GTK_BIN(keeper->window));
  if (response == kResponseLoadAgain && view) {
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), kRestartedPage);
  } else {
    gtk_window_close(keeper->window);  // as the title bar's close button: the database closes as usual
  }
}

void ask_after_repeated_end(PageKeeper* keeper) {
  GtkWidget* dialog = gtk_message_dialog_new(keeper->window,
                                             static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             GTK_MESSAGE_ERROR, GTK_BUTTONS_NONE, "Pelto's page stopped again");
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(dialog),
      "The process that shows the page ended twice within a minute, so Pelto did not load the page again by "
      "itself. Everything you had saved is kept. You can close Pelto and start it again later, or load the page "
      "once more now.");
  gtk_window_set_title(GTK_WINDOW(dialog), kPageStoppedTitle);
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Load again", kResponseLoadAgain, "_Close Pelto", GTK_RESPONSE_CLOSE,
                         nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);
  gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE));
  g_signal_connect(dialog, "response", G_CALLBACK(on_end_question_answered), keeper);
  gtk_widget_show(dialog);
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* keeper = static_cast<PageKeeper*>(data);
  const gint64 now = g_get_monotonic_time();
  const bool repeated = keeper->last_end != 0 && now - keeper->last_end < kRepeatedEndMicros;
  keeper->last_end = now;
  std::fprintf(stderr, "The process that shows Pelto's page ended (%s); %s\n", end_reason_text(reason),
               repeated ? "it ended twice within a minute, so the user is asked before it is loaded again."
                        : "the page is loaded again.");
  if (repeated) {
    ask_after_repeated_end(keeper);
  } else {
    webkit_web_view_load_uri(view, kRestartedPage);
  }
}

}  // namespace

MainWindow create_main_window(AppState& state, const std::string& invoke_key, shell::PageDrawing drawing) {
  // An ephemeral context keeps its website data (caches, HSTS, the device-id salts) in memory: the page
  // stores nothing of its own, and everything the application keeps belongs in the data folder. The
  // default context would keep them in folders of their own under the user's data and cache folders.
  // It lives as long as the process.
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  webkit_web_context_register_uri_scheme(context, kScheme, on_scheme_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string bridge_source = shell::desktop_bridge_script(invoke_key);
  const gchar* allow[] = {"pelto://app/*", nullptr};
  WebKitUserScript* script = webkit_user_script_new(bridge_source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, shell::kMessageHandlerName, nullptr);
  auto* bridge = new BridgeContext{&state, invoke_key};  // lives as long as the process
  std::string signal = std::string("script-message-with-reply-received::") + shell::kMessageHandlerName;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_bridge_message), bridge);

  WebKitWebView* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  // Before the first load: the page is then drawn with no GL compositor and no GPU painting threads.
  if (drawing == shell::PageDrawing::WithoutGl) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  offer_only_editing_menu(view);
  GdkRGBA background{0.035, 0.035, 0.043, 1.0};  // the dark theme's background, before the page paints
  webkit_web_view_set_background_color(view, &background);

  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, "Pelto");
  gtk_window_set_default_size(window, kWindowWidth, kWindowHeight);
  GdkGeometry hints{};
  hints.min_width = kMinWidth;
  hints.min_height = kMinHeight;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // Lives as long as the process, as the window does.
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), new PageKeeper{window});
  gtk_widget_show_all(GTK_WIDGET(window));
  return MainWindow{window, view};
}

void emit_to_page(WebKitWebView* view, const std::string& event, const Json& payload) {
  std::string script = std::string("window.") + shell::kEventHook + " && window." + shell::kEventHook + "(" +
                       dump(Json(event)) + ", " + dump(payload) + ");";
  post_to_main([view, script] {
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  });
}

void fit_into_work_area(GtkWindow* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gdk_window) return;
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk_window), gdk_window);
  if (!monitor) return;
  const int scale = gdk_window_get_scale_factor(gdk_window);
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  GdkRectangle outer;
  gdk_window_get_frame_extents(gdk_window, &outer);
  int inner_w = 0, inner_h = 0;
  gtk_window_get_size(window, &inner_w, &inner_h);
  if (scale <= 0 || outer.width <= 0 || outer.height <= 0 || area.width <= 0 || area.height <= 0) return;

  // GTK works in logical pixels; the fit is computed in physical ones.
  const uint32_t frame_w = static_cast<uint32_t>(std::max(0, outer.width - inner_w) * scale);
  const uint32_t frame_h = static_cast<uint32_t>(std::max(0, outer.height - inner_h) * scale);
  const shell::WindowRect window_rect{outer.x * scale, outer.y * scale, static_cast<uint32_t>(outer.width * scale),
                                      static_cast<uint32_t>(outer.height * scale)};
  const shell::WindowRect area_rect{area.x * scale, area.y * scale, static_cast<uint32_t>(area.width * scale),
                                    static_cast<uint32_t>(area.height * scale)};
  auto fitted = shell::fit_window_rect(window_rect, area_rect, shell::minimum_outer_extent(kMinWidth, scale, frame_w),
                                       shell::minimum_outer_extent(kMinHeight, scale, frame_h));
  if (!fitted) return;
  gtk_window_resize(window, static_cast<int>((fitted->width - frame_w) / scale),
                    static_cast<int>((fitted->height - frame_h) / scale));
  gtk_window_move(window, fitted->x / scale, fitted->y / scale);
}

}  // namespace pelto::gtk
