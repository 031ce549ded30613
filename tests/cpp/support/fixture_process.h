// Starts one of the Node protocol servers of tests/fixtures on loopback and reads the ports it prints.
// The server ends when this object goes away (stdin closes and it gets SIGTERM).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "util/json.h"

namespace pelto::testing {

class FixtureProcess {
 public:
  // script: path relative to tests/fixtures; waits for the "PORTS {json}" line while the fixture is alive,
  // up to three minutes (a few seconds on a loaded machine; only a hung fixture takes that long).
  FixtureProcess(const std::string& script, std::vector<std::string> args);
  ~FixtureProcess();
  FixtureProcess(const FixtureProcess&) = delete;
  FixtureProcess& operator=(const FixtureProcess&) = delete;

  const Json& ports() const { return ports_; }
  int port(const std::string& name) const { return ports_.at(name).get<int>(); }

 private:
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  Json ports_;
};

// GET over loopback with no limits of interest (fixture logs); throws on failure.
Json fetch_json(const std::string& url);

}  // namespace pelto::testing
