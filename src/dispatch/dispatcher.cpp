#include "dispatch/dispatcher.h"

#include <atomic>
#include <exception>
#include <unordered_map>

#include "bitcoin/secret_screen.h"
#include "dispatch/features.h"
#include "runtime/runtime.h"

namespace pelto {
namespace {

struct Registry {
  std::unordered_map<std::string_view, Command> commands;
  std::vector<CommandEntry> table;
  Registry() {
    for (auto& feature : feature_tables())
      for (auto& command : feature) add(std::move(command));
    for (const auto& entry : commands_not_built()) {
      std::string text = std::string(entry.name) + " is not built yet";
      add(Command{entry.name, entry.mode, [text](AppState&, Args&) -> Outcome { return fail(text); }});
    }
  }
  // A name listed twice keeps its first entry; the command-table test names any such clash.
  void add(Command command) {
    if (commands.count(command.name)) return;
    table.push_back({command.name, command.mode});
    commands.emplace(command.name, std::move(command));
  }
};

const Registry& registry() {
  static const Registry* r = new Registry();
  return *r;
}

const Command* find_command(std::string_view name) {
  const Registry& r = registry();
  auto it = r.commands.find(name);
  return it == r.commands.end() ? nullptr : &it->second;
}

// Reads nothing, runs the handler and turns anything thrown into the answer's message.
Outcome run_guarded(const Handler& handler, AppState& state, Args& args) {
  try {
    return handler(state, args);
  } catch (const std::exception& e) {
    return fail(e.what());
  } catch (...) {
    return fail("internal error");
  }
}

// Calls `reply` at most once, whatever happens to the copies of it.
Reply once(Reply reply) {
  auto answered = std::make_shared<std::atomic<bool>>(false);
  auto shared = std::make_shared<Reply>(std::move(reply));
  return [answered, shared](Outcome outcome) {
    if (!answered->exchange(true)) (*shared)(std::move(outcome));
  };
}

void dispatch_parsed(AppState& state, const Command& command, Result<Args> parsed, Reply reply) {
  Reply answer = once(std::move(reply));
  if (!parsed.ok()) {
    answer(parsed.take_error());
    return;
  }
  const Handler& handler = command.handler;
  if (command.mode == RunMode::Async) {
    auto args = std::make_shared<Args>(std::move(parsed).value());
    AppState* st = &state;
    async_runtime().post([handler, args, st, answer] { answer(run_guarded(handler, *st, *args)); });
    return;
  }
  // Inline, sync and thread commands answer on the calling thread (a thread command starts its own
  // thread inside its handler and answers at once).
  Args args = std::move(parsed).value();
  answer(run_guarded(handler, state, args));
}

}  // namespace

const std::vector<CommandEntry>& command_table() { return registry().table; }

Result<std::string> response_from_result(const Outcome& outcome) {
  if (!outcome.ok()) return fail(outcome.error());
  try {
    return outcome->dump();
  } catch (const Json::exception& e) {
    return fail(e.what());
  }
}

bool dispatch_command(AppState& state, std::string_view name, std::string_view json_args, Reply reply) {
  const Command* command = find_command(name);
  if (!command) return false;
  dispatch_parsed(state, *command, Args::parse(name, json_args), std::move(reply));
  return true;
}

bool dispatch_command(AppState& state, std::string_view name, Json args, Reply reply) {
  const Command* command = find_command(name);
  if (!command) return false;
  Result<Args> parsed = args.is_object() ? Result<Args>(Args(std::string(name), std::move(args)))
                                         : Result<Args>(fail("invalid args for command `" + std::string(name) +
                                                             "`: expected an object"));
  dispatch_parsed(state, *command, std::move(parsed), std::move(reply));
  return true;
}

Outcome call_command(AppState& state, std::string_view name, Json args) {
  const Command* command = find_command(name);
  if (!command) return fail("unknown command: " + bitcoin::quote_input(name));
  if (!args.is_object()) return fail("invalid args for command `" + std::string(name) + "`: expected an object");
  Args parsed(std::string(name), std::move(args));
  return run_guarded(command->handler, state, parsed);
}

}  // namespace pelto
