// Argument texts a hostile caller sends to every command: numbers beyond double range, deep nesting,
// broken strings, huge strings and key counts. Each carries kSecretMarker where a secret would sit; no
// answer may ever contain it. Shared by the desktop bridge's test and the test host's.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace pelto::testing {

inline constexpr const char* kSecretMarker = "SECRET-d41d8cd98f";

// What one answer may take: far above what any command needs, even on a loaded machine, so that only a
// hang or work that grows out of proportion with the input shows (speed is for the benchmarks).
inline constexpr auto kAnswerBound = std::chrono::seconds(30);

struct HostileArgs {
  std::string name;
  std::string text;
};

inline std::vector<HostileArgs> hostile_args() {
  const std::string m = kSecretMarker;
  std::vector<HostileArgs> probes = {
      {"a number beyond double range", R"({"passphrase":")" + m + R"(","key":1e400,"minutes":1e400})"},
      {"a negative number beyond double range", R"({"amountSats":-1e999,"note":")" + m + R"("})"},
      {"deep nesting then another key",
       R"({"passphrase":")" + m + R"(","x":)" + std::string(90000, '[') + std::string(90000, ']') + R"(,"k":1})"},
      {"deep objects", R"({"passphrase":")" + m + R"(")" + [] {
         std::string s;
         for (int i = 0; i < 5000; ++i) s += ",\"a\":{\"b\":1";
         return s;
       }()},
      {"a lone surrogate", R"({"passphrase":")" + m + R"(\ud800","remember":false})"},
      {"a raw control character", "{\"passphrase\":\"" + m + "\x01\",\"remember\":false}"},
      {"invalid UTF-8", "{\"rpc_password\":\"" + m + "\xff\xfe\",\"token\":\"" + m + "\xc0\xaf\"}"},
      {"truncated in a string", R"({"passphrase":")" + m},
      {"two values", R"({"passphrase":")" + m + R"("} {"passphrase":")" + m + R"("})"},
      {"not an object", R"([")" + m + R"("])"},
      {"a repeated record field", R"({"input":{"name":")" + m + R"(","name":")" + m + R"("},"patch":{"notes":")" +
                                      m + R"(","notes":1},"cosigners":[{"xpub":")" + m + R"(","xpub":"x"}]})"},
      {"a body over the size cap", R"({"passphrase":")" + std::string(2 << 20, 'a') + m + R"("})"},
  };
  // Huge texts in every argument the commands read: each is refused or cut short, never echoed whole.
  const std::string big = std::string(20000, 'A') + m;
  std::string huge = "{";
  for (const char* key : {"id", "walletId", "listId", "key", "value", "which", "confirm", "host", "address", "text",
                          "name", "custodyType", "riskLevel", "network", "scriptType", "format", "template",
                          "instructions", "label", "note", "reviewBy", "acquiredAt", "optimization",
                          "destinationAddress", "input"}) {
    huge += std::string(huge.size() > 1 ? "," : "") + "\"" + key + "\":\"" + big + "\"";
  }
  std::string record = "{";
  for (const char* field : {"name", "custody_type", "risk_level", "source_type", "network", "descriptor", "xpub",
                            "master_fingerprint", "derivation_path", "kind", "host", "label", "cookie_path",
                            "base_url", "api_token"}) {
    record += std::string(record.size() > 1 ? "," : "") + "\"" + field + "\":\"" + big + "\"";
  }
  record += "}";
  probes.push_back({"huge texts", huge + "}"});
  probes.push_back({"a record of huge texts", R"({"input":)" + record + R"(,"patch":)" + record + "}"});
  // Many keys, under the size cap: reading them takes time linear in their number.
  std::string many = "{";
  for (int i = 0; i < 60000; ++i) many += "\"k" + std::to_string(i) + "\":0,";
  probes.push_back({"sixty thousand keys", many + "\"passphrase\":1,\"note\":\"" + m + "\\u0000\"}"});
  probes.push_back({"a hundred and fifty thousand keys", [] {
                      std::string s = "{";
                      for (int i = 0; i < 150000; ++i) s += "\"k" + std::to_string(i) + "\":0,";
                      return s + "\"x\":0}";
                    }()});
  return probes;
}

}  // namespace pelto::testing
