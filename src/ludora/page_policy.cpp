/*
 * Fills the policy by position: {0} is the app origin for styles, fonts and pictures, {1} the
 * frame origin, and {2} the font style hash.
 */
#include "ludora/page_policy.hpp"

#include <fmt/format.h>

namespace ludora {

std::string content_security_policy(std::string_view app_origin, std::string_view frame_origin,
                                    std::string_view font_style_hash) {
  return fmt::format(
      "default-src 'none'; script-src 'none'; style-src {0} {2}; font-src {0}; img-src {0}; "
      "frame-src {1}; base-uri 'none'; form-action 'none'",
      app_origin, frame_origin, font_style_hash);
}

}  // namespace ludora
