// The command dispatcher: the one entry point of the back end. Every invocation names one of the 89
// commands and is answered exactly once, with a JSON value or a user-facing message.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dispatch/args.h"
#include "state.h"
#include "util/json.h"
#include "util/result.h"

namespace pelto {

// How a command runs: on the calling thread (inline, sync), as a task on the asynchronous runtime
// (async), or by starting a thread of its own and answering at once (thread).
enum class RunMode { Inline, Sync, Async, Thread };

using Outcome = Result<Json>;
// Receives the one answer of an invocation.
using Reply = std::function<void(Outcome)>;
// A command body: reads its arguments, does the work, answers a value or a message.
using Handler = std::function<Outcome(AppState&, Args&)>;

// A command's name and how it runs, as the command table lists it.
struct CommandEntry {
  std::string_view name;
  RunMode mode;
};

// One entry of a feature's command table: the command, how it runs, and its body.
struct Command {
  std::string_view name;
  RunMode mode;
  Handler handler;
};

// Handles the invocation when `name` is one of the commands (answering through `reply` exactly once,
// possibly later on another thread) and answers true; answers false, without calling `reply`, otherwise.
bool dispatch_command(AppState& state, std::string_view name, std::string_view json_args, Reply reply);
// Same, with parsed arguments.
bool dispatch_command(AppState& state, std::string_view name, Json args, Reply reply);

// Runs a command on the calling thread whatever its mode and returns its answer (tests, benchmarks).
// An unknown name answers "unknown command: {name}".
Outcome call_command(AppState& state, std::string_view name, Json args = Json::object());

// The text a host sends back for an answer: the value written as JSON, or the failure's message. A value
// that cannot be written (text that is not UTF-8) fails with the JSON writer's error text.
Result<std::string> response_from_result(const Outcome& outcome);

// Every command the dispatcher knows with how it runs: the features' tables joined with the commands not
// built yet (those answer "{name} is not built yet").
const std::vector<CommandEntry>& command_table();

// The commands whose feature has not landed yet, with how each will run.
const std::vector<CommandEntry>& commands_not_built();

}  // namespace pelto
