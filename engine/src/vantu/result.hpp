// The result type of every fallible engine operation: a value or an error, never an exception.
#pragma once

#include <tl/expected.hpp>

namespace vantu {

template <class T, class E>
using Result = tl::expected<T, E>;

using tl::unexpected;

}  // namespace vantu
