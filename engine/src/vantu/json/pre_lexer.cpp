// The pre-lexer's test for numbers beyond a double's range.
#include "vantu/json/pre_lexer.hpp"

#include <charconv>
#include <cstddef>
#include <string_view>
#include <system_error>

namespace vantu::json::detail {

// Checks the run against JSON's number grammar first and answers false for anything outside it,
// leaving that error to the lexer. Only a well-formed run that from_chars reports out of range is
// then sorted into too large or too small, by the decimal position of its first significant digit.
bool beyond_double(std::string_view run) {
  std::size_t i = 0;
  if (i < run.size() && run[i] == '-') ++i;
  const std::size_t int_begin = i;
  if (i < run.size() && run[i] == '0') {
    ++i;
  } else {
    if (i >= run.size() || !is_digit(run[i])) return false;
    while (i < run.size() && is_digit(run[i])) ++i;
  }
  const std::size_t int_end = i;
  std::size_t frac_begin = i;
  std::size_t frac_end = i;
  if (i < run.size() && run[i] == '.') {
    frac_begin = ++i;
    while (i < run.size() && is_digit(run[i])) ++i;
    frac_end = i;
    if (frac_begin == frac_end) return false;
  }
  long long exponent = 0;
  bool has_exponent = false;
  if (i < run.size() && (run[i] == 'e' || run[i] == 'E')) {
    has_exponent = true;
    ++i;
    bool negative = false;
    if (i < run.size() && (run[i] == '+' || run[i] == '-')) negative = run[i++] == '-';
    if (i >= run.size() || !is_digit(run[i])) return false;
    for (; i < run.size() && is_digit(run[i]); ++i) {
      // Exponent digits past a billion are still consumed but no longer added, so a long exponent
      // cannot overflow; an exponent that size is out of range either way.
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (run[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  if (i != run.size()) return false;
  // Without an exponent, fewer than 309 integer digits always fit.
  if (!has_exponent && int_end - int_begin < 309) return false;
  double ignored = 0.0;
  const auto [end, ec] = std::from_chars(run.data(), run.data() + run.size(), ignored);
  (void)end;
  if (ec != std::errc::result_out_of_range) return false;
  // Out of range either way: too large when the first significant digit stands at or above
  // the units.
  long long magnitude = exponent;
  std::size_t first = int_begin;
  while (first < int_end && run[first] == '0') ++first;
  // This is the leading digit's power of ten: for 12e307 it is 307 + 2 - 1 = 308, too large. For
  // 0.005e-400 the loop below gives -400 - 3 = -403, too small.
  if (first < int_end) return magnitude + static_cast<long long>(int_end - first) - 1 > 0;
  for (std::size_t f = frac_begin; f < frac_end; ++f) {
    if (run[f] != '0') {
      magnitude -= static_cast<long long>(f - frac_begin) + 1;
      return magnitude > 0;
    }
  }
  return false;
}

}  // namespace vantu::json::detail
