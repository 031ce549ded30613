// Bytes from the operating system's random generator.
#pragma once

#include <cstdint>
#include <span>

namespace pelto {

// Fills `out` from getrandom(2); answers false only when the kernel refuses.
bool fill_os_random(std::span<uint8_t> out);

}  // namespace pelto
