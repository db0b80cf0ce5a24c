// The source of "now" for code that reads the current time itself, as a seam that tests
// replace with a fixed time. Thread-safe as long as the callable is.
#pragma once

#include <cstdint>
#include <functional>

namespace vantu {

// Returns the current UTC time in whole Unix seconds.
using UnixClock = std::function<std::int64_t()>;

// The system clock, truncated to whole seconds.
std::int64_t unix_now();

}  // namespace vantu
