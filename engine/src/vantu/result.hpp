// The result type of every fallible engine operation: a value or an error, never an exception.
#pragma once

#include <tl/expected.hpp>
#include <utility>

namespace vantu {

template <class T, class E>
using Result = tl::expected<T, E>;

using tl::unexpected;

}  // namespace vantu

// Error passing inside a function that returns a Result:
//   VANTU_TRY(expr)        returns the error of a failed `expr`;
//   VANTU_LET(name, expr)  does the same, and otherwise binds the value of `expr` to `name`.
// The error must convert to the function's error type. The _CONTEXT forms turn the error into
// a ChainedError (they need "vantu/error.hpp") whose outermost message is `message`; the
// message is evaluated only when `expr` failed.
#define VANTU_RESULT_CAT2(a, b) a##b
#define VANTU_RESULT_CAT(a, b) VANTU_RESULT_CAT2(a, b)
#define VANTU_RESULT_TMP VANTU_RESULT_CAT(vantu_result_, __LINE__)

#define VANTU_TRY(expr)                                                 \
  do {                                                                  \
    auto vantu_try_result_ = (expr);                                    \
    if (!vantu_try_result_) {                                           \
      return ::vantu::unexpected(std::move(vantu_try_result_).error()); \
    }                                                                   \
  } while (false)

#define VANTU_TRY_CONTEXT(expr, message)                                                 \
  do {                                                                                   \
    auto vantu_try_result_ = (expr);                                                     \
    if (!vantu_try_result_) {                                                            \
      return ::vantu::unexpected(                                                        \
          ::vantu::into_chained(std::move(vantu_try_result_).error()).context(message)); \
    }                                                                                    \
  } while (false)

#define VANTU_LET(name, expr)                                        \
  auto VANTU_RESULT_TMP = (expr);                                    \
  if (!VANTU_RESULT_TMP) {                                           \
    return ::vantu::unexpected(std::move(VANTU_RESULT_TMP).error()); \
  }                                                                  \
  auto name = std::move(*VANTU_RESULT_TMP)

#define VANTU_LET_CONTEXT(name, expr, message)                                        \
  auto VANTU_RESULT_TMP = (expr);                                                     \
  if (!VANTU_RESULT_TMP) {                                                            \
    return ::vantu::unexpected(                                                       \
        ::vantu::into_chained(std::move(VANTU_RESULT_TMP).error()).context(message)); \
  }                                                                                   \
  auto name = std::move(*VANTU_RESULT_TMP)
