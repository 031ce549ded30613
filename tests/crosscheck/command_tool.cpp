// Runs commands through the dispatcher on a database in the given folder, for the cross-checks that drive
// the application from Node: one JSON line in ({"command": …, "args": {…}}), one JSON line out
// ({"ok": value} or {"err": message}), until standard input ends.
#include <iostream>
#include <string>

#include "db/pool.h"
#include "dispatch/dispatcher.h"
#include "state.h"
#include "util/json_read.h"

using namespace pelto;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: pelto_crosscheck_commands <data folder>\n";
    return 2;
  }
  auto pool = db::open_database(argv[1]);
  if (!pool) {
    std::cerr << pool.error() << "\n";
    return 1;
  }
  AppState state;
  state.put_pool(*pool);
  for (std::string line; std::getline(std::cin, line);) {
    auto request = read_json(line);
    Json answer;
    if (!request || !request->is_object() || !request->contains("command")) {
      answer = {{"err", "a line must be one object with a command"}};
    } else {
      const std::string name = (*request)["command"].get<std::string>();
      Json args = request->contains("args") ? (*request)["args"] : Json::object();
      auto outcome = call_command(state, name, args);
      answer = outcome ? Json{{"ok", *outcome}} : Json{{"err", outcome.error()}};
    }
    std::cout << answer.dump() << std::endl;
  }
  state.take_pool();
  return 0;
}
