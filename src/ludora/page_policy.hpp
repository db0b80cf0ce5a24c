// The page's Content-Security-Policy. Course texts pass raw HTML through to the page, so the
// page may run no script of its own: no inline handler, no javascript: address, no script from
// anywhere (the UI layer's bridge is injected by the window and not subject to the policy).
// Styles, fonts and pictures come from the program's own origin only, the font rules' style
// element is allowed by its hash, and the one frame shows the dictionary's site. Course texts
// hold no frame (the window's sanitizer drops them); the frame's own links move within the
// dictionary's site, so its origin, not a path, is what frames may load.
#pragma once

#include <string>
#include <string_view>

namespace ludora {

// `app_origin` serves the page and its assets; `frame_origin` is the dictionary's;
// `font_style_hash` the hash source of the font rules' style text.
std::string content_security_policy(std::string_view app_origin, std::string_view frame_origin,
                                    std::string_view font_style_hash);

}  // namespace ludora
