// Starts the fixture Electrum server (tests/fixtures/electrum-server.js) for one scenario on
// 127.0.0.1, reads the ports it prints, and stops it when the handle goes away. All servers of one
// test process share one test CA, which is trusted through the TLS set-up's test parameter.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "electrum/client.h"
#include "util/json.h"

namespace pelto::test {

class ElectrumFixture {
 public:
  // Starts `node electrum-server.js --scenario {scenario} {options...}`; fails the calling test (and
  // answers null) when it does not come up.
  static std::unique_ptr<ElectrumFixture> start(const std::string& scenario, std::vector<std::string> options = {});
  ~ElectrumFixture();

  uint16_t tcp = 0, tls = 0, tls_self_signed = 0, tls_wrong_name = 0;
  std::string ca_file;  // the test CA (PEM) that signed the certificate on `tls`
  // What the scenario's builder says a sync must store: {"wallets": {...}, "states": [...]}.
  Json describe;

  rpc::ElectrumServer plain() const { return {"127.0.0.1", tcp, false}; }
  rpc::ElectrumServer secure(const std::string& host = "127.0.0.1") const { return {host, tls, true}; }
  // Sends a test-only request ("fixture.advance", "fixture.stats") over a fresh plain connection.
  Json control(const std::string& method) const;
  // What the server was asked that names a wallet's scripts or transactions: the count of each such
  // method ("blockchain.scripthash.*", "blockchain.transaction.*") under "methods", and the number of
  // script hashes whose history it was asked for under "histories".
  Json wallet_requests() const;

 private:
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
};

}  // namespace pelto::test
