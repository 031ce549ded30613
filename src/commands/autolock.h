// Auto-lock: the activity tracker behind the idle check.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

namespace pelto {

class ActivityTracker {
 public:
  ActivityTracker() = default;

 private:
  mutable std::mutex mu_;
  uint32_t minutes_ = 10;
};

}  // namespace pelto
