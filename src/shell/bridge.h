// The page's side of the host bridge, `window.__PELTO__`, as a script for either host:
//   invoke(command, args)  -> Promise of the JSON answer; rejects with the error text (a plain string)
//   listen(event, handler) -> the function that stops listening; the handler gets the payload
//   ask(message, {title, kind}) -> Promise<boolean>, a native Yes/No message (true for Yes)
//   openFile({title, filter: {name, extensions}}) -> Promise<string | null>, a native open-file dialog
//                            with one filter (null when closed)
//   version()              -> Promise<string>, the application version
#pragma once

#include <string>

namespace pelto::shell {

// Name of the WebKit script message handler the desktop bridge posts to.
inline constexpr const char* kMessageHandlerName = "pelto";
// Global function through which the desktop host delivers events: __PELTO_EVENT__(name, payload).
inline constexpr const char* kEventHook = "__PELTO_EVENT__";

// The desktop bridge: posts {kind: "invoke" | "ask" | "open", key, ...} to the WebKit message handler and
// presents the launch's invoke key with every message.
std::string desktop_bridge_script(const std::string& invoke_key);

// The test host's bridge: same-origin requests to /__invoke/<command>, /__host/ask and /__host/open, and
// Server-Sent Events from /__events.
std::string testhost_bridge_script();

// 16 fresh random bytes written as 20 characters of Z85: the desktop's per-launch invoke key.
std::string make_invoke_key();

}  // namespace pelto::shell
