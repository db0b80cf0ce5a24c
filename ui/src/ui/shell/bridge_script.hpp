// The page the shell serves for every path that is not an asset, and the bridge script the
// shell injects into it (in its own script world) to apply mutation batches. Both live in the
// binary.
#pragma once

#include <string>
#include <string_view>

namespace ui::shell {

// The script message handler the bridge posts events through.
inline constexpr std::string_view kMessageHandler = "ui";
// The script world the bridge and its handler live in, apart from the page's own scripts.
inline constexpr std::string_view kBridgeWorld = "ludora-bridge";

// The page: an empty mount point (the shell injects the bridge). The title is HTML-escaped here.
std::string page_html(std::string_view title);
// The bridge script's source: defines window.__ui.apply(batch) and posts every listened
// event and every popstate that the user's own action caused (trusted events only), a user's
// click on a link out of the app ("open-external", value: the address) and one "ready"
// message per page load. A non-empty `sanitizer` runs first (see
// LaunchOptions::inner_html_sanitizer), and every inner HTML then goes through it.
std::string bridge_script(std::string_view sanitizer = {});

}  // namespace ui::shell
