#include "shell/bridge.h"

#include <openssl/rand.h>

#include <array>
#include <stdexcept>

#include "build_config.h"

namespace pelto::shell {
namespace {

// Everything but the transport: the listener table and the object the page sees.
std::string with_transport(const std::string& transport) {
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
          .open(
            String((options && options.title) || ""),
            String((options && options.filter && options.filter.name) || ""),
            ((options && options.filter && options.filter.extensions) || []).map(String),
          )
          .then((path) => (typeof path === "string" ? path : null)),
    }),
  });
})();
)JS";
}

}  // namespace

std::string desktop_bridge_script(const std::string& invoke_key) {
  return with_transport(R"JS(
  const key = ")JS" + invoke_key + R"JS(";
  const post = (message) => window.webkit.messageHandlers.)JS" + std::string(kMessageHandlerName) + R"JS(.postMessage(message);
  Object.defineProperty(window, ")JS" + std::string(kEventHook) + R"JS(", { value: deliver });
  const transport = {
    invoke: (command, args) => post({ kind: "invoke", key, command, args }),
    ask: (message, title, kind) => post({ kind: "ask", key, message, title, level: kind }),
    open: (title, filterName, extensions) => post({ kind: "open", key, title, filter_name: filterName, extensions }),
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
    open: (title, filterName, extensions) => call("/__host/open", { title, filter_name: filterName, extensions }),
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
