// Reads payment links, one JSON string per line, and prints what the payment QR command answers for each,
// one JSON line each: {"ok":true,"size":…,"modules":…} or {"ok":false,"error":…}.
#include <iostream>
#include <string>

#include "dispatch/dispatcher.h"
#include "util/json_read.h"

using namespace pelto;

int main() {
  AppState state;
  std::string line;
  while (std::getline(std::cin, line)) {
    auto text = read_json(line);
    Json out = Json::object();
    if (!text || !text->is_string()) {
      out["ok"] = false;
      out["error"] = "input line is not a JSON string";
    } else {
      auto qr = call_command(state, "payment_qr", {{"text", *text}});
      out["ok"] = qr.ok();
      if (qr) {
        out["size"] = (*qr)["size"];
        out["modules"] = (*qr)["modules"];
      } else {
        out["error"] = qr.error();
      }
    }
    std::cout << out.dump() << '\n';
  }
  return 0;
}
