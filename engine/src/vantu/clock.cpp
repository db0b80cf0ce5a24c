/*
 * Reads the system clock as whole seconds since the Unix epoch, truncated.
 */
#include "vantu/clock.hpp"

#include <chrono>

namespace vantu {

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace vantu
