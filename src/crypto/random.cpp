/*
 * Fills a buffer from the kernel with getrandom, looping because one call can return fewer bytes
 * than asked.
 */
#include "crypto/random.h"

#include <sys/random.h>

#include <cerrno>

namespace pelto {

bool fill_os_random(std::span<uint8_t> out) {
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      // An interrupted call is retried rather than treated as a failure.
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace pelto
