// A command invoked as a host invokes it: through dispatch_command with the arguments as JSON text,
// waiting for the one answer wherever the command runs.
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <string_view>

#include "dispatch/dispatcher.h"
#include "state.h"

namespace pelto::testing {

// The answer as the host would see it: the message, or "ok: " and the value.
inline std::string host_answer(AppState& state, std::string_view command, std::string_view args_text) {
  auto promise = std::make_shared<std::promise<Outcome>>();
  auto future = promise->get_future();
  if (!dispatch_command(state, command, args_text, [promise](Outcome o) { promise->set_value(std::move(o)); }))
    return "not handled";
  if (future.wait_for(std::chrono::minutes(1)) != std::future_status::ready) return "no answer";
  Outcome o = future.get();
  return o.ok() ? "ok: " + o->dump() : o.error();
}

}  // namespace pelto::testing
