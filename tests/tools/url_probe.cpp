// Reads one JSON string per line and prints, per line, what the explorer's address checks make of it:
// {"check": normalised address or error, "origin": origin or null, "transport": "ok" or error}.
#include <iostream>
#include <string>

#include "rpc/explorer.h"
#include "util/json.h"

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty()) continue;
    std::string input = pelto::Json::parse(line).get<std::string>();
    pelto::Json out = pelto::Json::object();
    auto checked = pelto::rpc::check_explorer_url(input);
    out["check"] = checked.ok() ? *checked : checked.error();
    auto origin = pelto::rpc::url_origin(input);
    out["origin"] = origin ? pelto::Json(*origin) : pelto::Json(nullptr);
    auto transport = pelto::rpc::check_token_transport(input);
    out["transport"] = transport.ok() ? std::string("ok") : transport.error();
    std::cout << out.dump() << "\n";
  }
  return 0;
}
