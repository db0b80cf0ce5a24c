// The page's outside inputs to the UI layer: paths (the router) and event messages (the bridge).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/backend.hpp"
#include "ui/router.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (ui::percent_decode(text).size() > text.size()) __builtin_trap();
  if (const auto split = ui::split_path(text)) {
    std::size_t total = split->query.size() + split->fragment.size();
    for (const auto& segment : split->segments) total += segment.size();
    if (total > text.size()) __builtin_trap();
  }
  if (const auto event = ui::event_from_json(std::string(text))) {
    if (event->type.empty()) __builtin_trap();
  }
  return 0;
}
