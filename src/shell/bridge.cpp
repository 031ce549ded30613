/*
 * Builds the page-side bridge scripts and handles what the desktop page posts. with_transport
 * wraps a host-specific snippet, which must define `transport` with invoke, ask, open and
 * subscribe, into a script that installs a frozen `window.__PELTO__` once, with a listener table
 * and a `deliver` function for events. The desktop snippet posts every message with the launch key
 * to the WebKit handler. handle_page_message parses each message, checks the key, and routes it to
 * the dispatcher or to the host's dialogs. The test host's snippet uses fetch and an EventSource
 * instead, and make_invoke_key makes the key that both the script and the handler compare.
 */
#include "shell/bridge.h"

#include <openssl/rand.h>

#include <array>
#include <stdexcept>

#include "bitcoin/secret_screen.h"
#include "build_config.h"
#include "util/json_read.h"
#include "util/unicode.h"

namespace pelto::shell {
namespace {

// Everything but the transport: the listener table and the object the page sees.
std::string with_transport(const std::string& transport) {
  // The snippet is spliced in after `listeners`, `deliver` and `text` and before the object, so it
  // can use them and must declare `transport`. The early return stops a second injection from
  // redefining the bridge. `deliver` iterates over a copy, so a handler that unsubscribes does not
  // disturb the loop. `listen` calls `transport.subscribe` only for an event's first handler.
  return R"JS((() => {
  if (window.__PELTO__) return;
  const listeners = new Map();
  const deliver = (event, payload) => {
    for (const handler of [...(listeners.get(event) || [])]) {
      try { handler(payload); } catch (e) { console.error(e); }
    }
  };
  const text = (e) => (e instanceof Error ? e.message : typeof e === "string" ? e : String(e));
)JS" + transport + R"JS(
  Object.defineProperty(window, "__PELTO__", {
    value: Object.freeze({
      version: () => Promise.resolve(")JS" PELTO_VERSION R"JS("),
      invoke: (command, args) =>
        transport.invoke(String(command), args === undefined || args === null ? {} : args).catch((e) => {
          throw text(e);
        }),
      listen: (event, handler) => {
        let set = listeners.get(event);
        if (!set) {
          set = new Set();
          listeners.set(event, set);
          transport.subscribe(event);
        }
        set.add(handler);
        return () => set.delete(handler);
      },
      ask: (message, options) =>
        transport
          .ask(String(message), String((options && options.title) || "Pelto"), String((options && options.kind) || "warning"))
          .then((answer) => answer === true),
      openFile: (options) =>
        transport
          .open({
            title: String((options && options.title) || ""),
            filter_name: String((options && options.filter && options.filter.name) || ""),
            extensions: ((options && options.filter && options.filter.extensions) || []).map(String),
            show_hidden: (options && options.showHidden) === true,
          })
          .then((path) => (typeof path === "string" ? path : null)),
    }),
  });
})();
)JS";
}

std::string text_field(const Json& message, const char* key) {
  auto it = message.find(key);
  // A missing key or a value that is not a string reads as "".
  return it != message.end() && it->is_string() ? it->get<std::string>() : "";
}

// Room for the longest argument text written as a JSON string (escapes can make it several times longer).
constexpr std::size_t kMaxPageMessageBytes = 8 * kMaxArgsBytes;

}  // namespace

DialogRequest page_open_request(const Json& message) {
  DialogRequest request;
  request.kind = DialogRequest::Kind::Open;
  request.title = text_field(message, "title");
  request.filter.name = text_field(message, "filter_name");
  if (auto it = message.find("extensions"); it != message.end() && it->is_array()) {
    for (const auto& e : *it) {
      if (e.is_string()) request.filter.extensions.push_back(e.get<std::string>());
    }
  }
  auto hidden = message.find("show_hidden");
  // True only for a JSON true; "true" or 1 counts as false.
  request.show_hidden = hidden != message.end() && hidden->is_boolean() && hidden->get<bool>();
  return request;
}

void handle_page_message(AppState& state, std::string_view message_json, std::string_view invoke_key, Reply reply) {
  // The message is {kind, key, command, args: "<JSON text>", ...}: flat, so two levels are enough.
  Result<Json> parsed = message_json.size() > kMaxPageMessageBytes ? Result<Json>(fail("too large"))
                                                                   : read_json(message_json, 2);
  if (!parsed.ok()) {
    reply(fail("refused: the page's message could not be read"));
    return;
  }
  // The key is checked before anything else is read, so a message without it reaches neither the
  // dispatcher nor a dialog.
  if (!parsed->is_object() || text_field(*parsed, "key") != invoke_key) {
    reply(fail("refused: the page did not present this launch's invoke key"));
    return;
  }
  const Json& message = *parsed;
  const std::string kind = text_field(message, "kind");
  if (kind == "invoke") {
    const std::string command = text_field(message, "command");
    auto args = message.find("args");
    if (args != message.end() && !args->is_string()) {
      reply(fail("invalid args for command " + bitcoin::quote_input(command, "`") + ": expected the arguments as JSON text"));
      return;
    }
    // Missing `args` hands the dispatcher empty text; the string is referenced, not copied, while
    // `parsed` lives.
    std::string_view text = args == message.end() ? std::string_view() : std::string_view(args->get_ref<const std::string&>());
    // A false result means no command by that name; only then is the answer given here.
    if (!dispatch_command(state, command, text, reply)) reply(fail("unknown command: " + bitcoin::quote_input(command)));
    return;
  }
  auto dialogs = state.host().dialogs;
  // The kind is checked before the dialogs, so an unknown kind is reported even on a host without
  // dialogs.
  if (kind != "ask" && kind != "open") {
    reply(fail("unknown bridge message: " + bitcoin::quote_input(kind)));
    return;
  }
  if (!dialogs) {
    reply(fail("no dialogs on this host"));
    return;
  }
  if (kind == "ask") {
    dialogs->ask_yes_no(text_field(message, "title"), text_field(message, "message"),
                        [reply](bool yes) { reply(Json(yes)); });
    return;
  }
  // The page's open-file dialog (the cookie-file picker): one filter, answers a path or null.
  dialogs->show_file_dialog(page_open_request(message), [reply](DialogOutcome outcome) {
    // Null when the dialog was closed (an empty outcome) or when what was chosen is not a path.
    bool path = outcome && outcome->kind == ChosenFile::Kind::Path;
    reply(path ? Json(outcome->value) : Json(nullptr));
  });
}

std::string desktop_bridge_script(const std::string& invoke_key) {
  return with_transport(R"JS(
  const key = ")JS" + invoke_key + R"JS(";
  const post = (message) => window.webkit.messageHandlers.)JS" + std::string(kMessageHandlerName) + R"JS(.postMessage(message);
  Object.defineProperty(window, ")JS" + std::string(kEventHook) + R"JS(", { value: deliver });
  const transport = {
    invoke: (command, args) => post({ kind: "invoke", key, command, args: JSON.stringify(args) }),
    ask: (message, title, kind) => post({ kind: "ask", key, message, title, level: kind }),
    open: (request) => post({ ...request, kind: "open", key }),
    subscribe: () => {},
  };
)JS");
}

std::string testhost_bridge_script() {
  return with_transport(R"JS(
  const call = (path, body) =>
    fetch(path, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      credentials: "same-origin",
      body: JSON.stringify(body),
    }).then(async (r) => {
      if (!r.ok) throw `${r.status} ${await r.text()}`;
      const answer = await r.json();
      if ("err" in answer) throw answer.err;
      return answer.ok;
    });
  let source = null;
  const transport = {
    invoke: (command, args) => call(`/__invoke/${encodeURIComponent(command)}`, args),
    ask: (message, title, kind) => call("/__host/ask", { message, title, kind }),
    open: (request) => call("/__host/open", request),
    subscribe: (event) => {
      if (!source) source = new EventSource("/__events");
      source.addEventListener(event, (e) => deliver(event, JSON.parse(e.data)));
    },
  };
)JS");
}

std::string make_invoke_key() {
  static constexpr char kZ85[] =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
  std::array<unsigned char, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
    throw std::runtime_error("the system's random generator failed");
  std::string out;
  // Each 4 bytes, read big-endian, become 5 characters with the least significant digit last. 85^5
  // exceeds 2^32, so five always suffice, and 16 bytes give 4 blocks, 20 characters.
  for (size_t i = 0; i < bytes.size(); i += 4) {
    uint32_t v = (uint32_t{bytes[i]} << 24) | (uint32_t{bytes[i + 1]} << 16) | (uint32_t{bytes[i + 2]} << 8) | bytes[i + 3];
    char block[5];
    for (int j = 4; j >= 0; --j) {
      block[j] = kZ85[v % 85];
      v /= 85;
    }
    out.append(block, 5);
  }
  return out;
}

}  // namespace pelto::shell
