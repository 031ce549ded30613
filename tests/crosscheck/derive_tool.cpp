// Reads descriptors from standard input and prints what our engine derives from them, one JSON line each,
// for the cross-check against independent libraries.
//
// Input lines:  <network> TAB <index,index,...> TAB <descriptor>
// Output lines: {"ok":true,"canonical":…,"branches":[{"text":…,"outputs":[{"index":…,"address":…,"script":…,
//                 "keys":[{"pubkey":…,"fingerprint":…,"path":…}]}]}]} or {"ok":false,"error":…}
// A descriptor without a multipath step is its own single branch.
//
// Merkle lines:  merkle TAB <txid> TAB <position> TAB <branch hash,branch hash,...>   (reversed hexadecimal)
// Output lines:  {"ok":true,"root":<reversed hexadecimal>} or {"ok":false,"error":…}
#include <iostream>
#include <sstream>
#include <string>

#include "bitcoin/block_header.h"
#include "bitcoin/descriptors.h"
#include "util/json.h"

using namespace pelto;
using namespace pelto::bitcoin;

namespace {

// Each hardened step prints its index without the hardened bit and adds an apostrophe, so a
// hardened 84 followed by a plain 0 gives m/84'/0.
std::string path_text(const std::vector<uint32_t>& path) {
  std::string out = "m";
  for (uint32_t s : path) {
    out += '/';
    out += std::to_string(s & ~kHardened);
    if (s & kHardened) out += '\'';
  }
  return out;
}

// Derives one output for each comma-separated index in the list. The first failure from derive_at
// returns that error through PELTO_TRY, and no outputs are reported for the branch.
Result<Json> derive_branch(const Descriptor& d, Network network, const std::string& indexes) {
  Json outputs = Json::array();
  std::stringstream list(indexes);
  for (std::string item; std::getline(list, item, ',');) {
    uint32_t index = static_cast<uint32_t>(std::stoul(item));
    Derived r = PELTO_TRY(derive_at(d, index, network));
    Json keys = Json::array();
    for (const DerivedKey& k : r.keys)
      keys.push_back({{"pubkey", to_hex(k.pubkey)}, {"fingerprint", to_hex(k.fingerprint)}, {"path", path_text(k.path)}});
    outputs.push_back({{"index", index}, {"address", r.address}, {"script", to_hex(r.script_pubkey)}, {"keys", keys}});
  }
  return Json{{"text", descriptor_to_string(d)}, {"outputs", outputs}};
}

// The canonical text comes from the whole parsed descriptor, while each branch comes from
// split_multipath. One failing branch turns the whole line into an error.
Json derive_line(const std::string& network_text, const std::string& indexes, const std::string& text) {
  auto parsed = parse_descriptor(text);
  if (!parsed) return Json{{"ok", false}, {"error", parsed.error()}};
  Json branches = Json::array();
  auto split = split_multipath(*parsed);
  if (!split) return Json{{"ok", false}, {"error", split.error()}};
  for (const Descriptor& d : *split) {
    auto branch = derive_branch(d, parse_network(network_text), indexes);
    if (!branch) return Json{{"ok", false}, {"error", branch.error()}};
    branches.push_back(*branch);
  }
  return Json{{"ok", true}, {"canonical", descriptor_to_string(*parsed)}, {"branches", branches}};
}

// An empty branch field gives no items, so the root is computed from the txid and the position
// alone. Any hash field that does not parse stops the line with an error.
Json merkle_line(const std::string& txid_text, const std::string& position, const std::string& branch_text) {
  Hash256 txid;
  if (!from_reversed_hex(txid_text, txid)) return Json{{"ok", false}, {"error", "malformed txid"}};
  std::vector<Hash256> branch;
  std::stringstream list(branch_text);
  for (std::string item; std::getline(list, item, ',');) {
    Hash256 h;
    if (!from_reversed_hex(item, h)) return Json{{"ok", false}, {"error", "malformed branch"}};
    branch.push_back(h);
  }
  auto root = merkle_root_from_branch(txid, branch, std::stoull(position));
  if (!root) return Json{{"ok", false}, {"error", root.error()}};
  return Json{{"ok", true}, {"root", reversed_hex(*root)}};
}

}  // namespace

int main() {
  // Only std::cin and std::cout are used, so unsyncing them from C stdio only makes reading and
  // writing faster.
  std::ios::sync_with_stdio(false);
  for (std::string line; std::getline(std::cin, line);) {
    // The fields are split at the first two tabs. A line without two tabs is answered with an
    // error and reading goes on with the next line.
    size_t a = line.find('\t'), b = line.find('\t', a + 1);
    if (a == std::string::npos || b == std::string::npos) {
      std::cout << Json{{"ok", false}, {"error", "malformed input line"}}.dump() << "\n";
      continue;
    }
    if (line.compare(0, a, "merkle") == 0) {
      size_t c = line.find('\t', b + 1);
      // With no third tab, everything after the second tab is the position. For example,
      // "merkle\tT\t5" gives position "5" and an empty branch.
      if (c == std::string::npos) c = line.size();
      const std::string branch = c < line.size() ? line.substr(c + 1) : "";
      std::cout << merkle_line(line.substr(a + 1, b - a - 1), line.substr(b + 1, c - b - 1), branch).dump() << "\n";
      continue;
    }
    // Everything after the second tab is taken as the descriptor, tabs included.
    std::cout << derive_line(line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)).dump() << "\n";
  }
  return 0;
}
