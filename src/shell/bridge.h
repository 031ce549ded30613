// The page's side of the host bridge, `window.__PELTO__`, as a script for either host:
//   invoke(command, args)  -> Promise of the JSON answer; rejects with the error text (a plain string)
//   listen(event, handler) -> the function that stops listening; the handler gets the payload
//   ask(message, {title, kind}) -> Promise<boolean>, a native Yes/No message (true for Yes)
//   openFile({title, filter: {name, extensions}, showHidden}) -> Promise<string | null>, a native
//                            open-file dialog with one filter (null when closed); showHidden lists hidden
//                            files too
//   version()              -> Promise<string>, the application version
#pragma once

#include <string>
#include <string_view>

#include "dispatch/dispatcher.h"
#include "state.h"

namespace pelto::shell {

// Name of the WebKit script message handler the desktop bridge posts to.
inline constexpr const char* kMessageHandlerName = "pelto";
// Global function through which the desktop host delivers events: __PELTO_EVENT__(name, payload).
inline constexpr const char* kEventHook = "__PELTO_EVENT__";

// The desktop bridge: posts {kind: "invoke" | "ask" | "open", key, ...} to the WebKit message handler and
// presents the launch's invoke key with every message. An invocation carries its arguments as JSON text
// (`args`), exactly the body the test host's bridge sends.
std::string desktop_bridge_script(const std::string& invoke_key);

// The desktop's handling of one message the page posted (its JSON text): refuses a message without the
// launch's invoke key, hands an invocation's argument text to the dispatcher (the same reader as the test
// host's), and asks the host's dialogs for "ask" and "open". Answers through `reply` exactly once, possibly
// later on another thread.
void handle_page_message(AppState& state, std::string_view message_json, std::string_view invoke_key, Reply reply);

// The open-file dialog a page's message asks for, {title, filter_name, extensions, show_hidden}, from
// either bridge: fields missing or of another type count as empty (no hidden files); extensions that are
// not text are left out.
DialogRequest page_open_request(const Json& message);

// The test host's bridge: same-origin requests to /__invoke/<command>, /__host/ask and /__host/open, and
// Server-Sent Events from /__events.
std::string testhost_bridge_script();

// 16 fresh random bytes written as 20 characters of Z85: the desktop's per-launch invoke key.
std::string make_invoke_key();

}  // namespace pelto::shell
