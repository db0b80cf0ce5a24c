// Feeds outside bytes to the settings reader as a settings file's content. Whatever it reads
// must be written and read back unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ludora/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto settings = ludora::settings::parse_settings(text);
  if (!settings) return 0;
  auto again = ludora::settings::parse_settings(ludora::settings::format_settings(*settings));
  if (!again || !(*again == *settings)) std::abort();
  return 0;
}
