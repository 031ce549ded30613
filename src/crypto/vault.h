// The vault: a lock around an optional 32-byte key; locked means no key.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>

namespace pelto {

class Vault {
 public:
  bool is_unlocked() const {
    std::lock_guard<std::mutex> guard(mu_);
    return key_.has_value();
  }

 private:
  mutable std::mutex mu_;
  std::optional<std::array<uint8_t, 32>> key_;
};

}  // namespace pelto
