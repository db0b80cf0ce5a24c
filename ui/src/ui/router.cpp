/*
 * Turns path text into the decoded parts the router compares. percent_decode replaces each %XX
 * escape with its byte. split_path cuts off the fragment and then the query, splits the rest at
 * slashes and decodes each segment, keeping the raw text of any segment whose decoding fails
 * valid_utf8. detail::path_matches runs the same split over a route's declared path, so both sides
 * are trimmed and decoded alike before their segment lists are compared.
 */
#include "ui/router.hpp"

#include <fmt/format.h>

namespace ui {
namespace {

// Value of one hex digit in either case, or -1 for any other character, which percent_decode reads
// as "not an escape".
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads one sequence at a time: the lead byte's high bits give the length and its payload bits,
// and each continuation byte adds six bits; e.g. C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, at least
// 0x80 for two bytes, so it passes.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut short by the end of the string fails.
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past the last code point are not UTF-8.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += len;
  }
  return true;
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both hex digits must be present and valid; otherwise the '%' is copied as written, e.g. "%4"
    // stays "%4" while "%41" becomes "A".
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        // The decoded byte is not looked at again, so "%2541" gives "%41", not "A".
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::optional<SplitPath> split_path(std::string_view text) {
  SplitPath split;
  // The fragment is cut first, so a '?' after the '#' stays in the fragment instead of starting a
  // query.
  if (const auto hash = text.find('#'); hash != std::string_view::npos) {
    split.fragment = percent_decode(text.substr(hash + 1));
    text = text.substr(0, hash);
  }
  if (const auto question = text.find('?'); question != std::string_view::npos) {
    split.query = percent_decode(text.substr(question + 1));
    text = text.substr(0, question);
  }
  // Checked once query and fragment are gone, so "" or "?x" alone is not a path.
  if (text.empty() || text.front() != '/') return std::nullopt;
  // Only one slash goes: "/help/" splits like "/help", while "/help//" keeps an empty last
  // segment.
  if (text.back() == '/') text.remove_suffix(1);
  if (text.empty()) return split;  // "/": no segment
  text.remove_prefix(1);
  while (true) {
    const auto slash = text.find('/');
    // With npos the substr runs to the end, so the last segment is taken whole before the loop
    // stops.
    const std::string_view raw = text.substr(0, slash);
    std::string decoded = percent_decode(raw);
    // Decoding happens after splitting, so an encoded "%2F" stays inside its segment instead of
    // splitting it.
    split.segments.push_back(valid_utf8(decoded) ? std::move(decoded) : std::string(raw));
    if (slash == std::string_view::npos) break;
    text = text.substr(slash + 1);
  }
  return split;
}

std::string RouteParseError::message() const {
  // An empty tried list is how parse_route marks text that split_path rejected: no route was
  // tried.
  if (tried.empty()) return fmt::format("\"{}\" is not a path: a path begins with \"/\"", path);
  return fmt::format("No page matches \"{}\" (tried {})", path, fmt::join(tried, ", "));
}

namespace detail {

bool path_matches(std::string_view route_path, const std::vector<std::string>& segments) {
  // A route path without a leading '/' matches nothing.
  auto split = split_path(route_path);
  return split && split->segments == segments;
}

}  // namespace detail
}  // namespace ui
