// The page the shell serves for every path that is neither the bridge script nor an asset,
// and the bridge script that applies mutation batches in it. Both live in the binary.
#pragma once

#include <string>
#include <string_view>

namespace ui::shell {

// Where the page loads the bridge script from, under the shell's own origin.
inline constexpr std::string_view kBridgePath = "/__ui/bridge.js";
// The script message handler the bridge posts events through.
inline constexpr std::string_view kMessageHandler = "ui";

// The page: an empty mount point and the bridge. The title is HTML-escaped here.
std::string page_html(std::string_view title);
// The bridge script's source: defines window.__ui.apply(batch) and posts every listened
// event, every popstate and one "ready" message per page load.
std::string_view bridge_script();

}  // namespace ui::shell
