// The resident memory of this process as /proc/self/status tells it: how much is resident now, and the
// peak, which a test resets just before the work it measures (CTest runs each test in its own process).
#pragma once

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace pelto::testing {

// A field of /proc/self/status in KiB ("VmRSS:" now, "VmHWM:" the peak); 0 when absent.
inline long status_kib(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
  }
  return 0;
}

// Lowers the peak to what is resident now; false when the kernel refuses.
inline bool reset_peak_memory() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5" << std::flush;
  return out.good();
}

}  // namespace pelto::testing
