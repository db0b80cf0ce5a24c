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
// The bridge script's source: defines window.__ui.apply(batch) (a mutation that fails is
// posted as "bridge-error" and skipped; while a dialog of the core's, aria-modal, is on the page
// everything around it is inert) and posts the user's own presses: each listened event, a click
// on a link out of the app ("open-external", value: the address), each popstate the user caused;
// and one "ready" message per page load. One press is one click: a script's event, the second
// (or third) click of a double-click and the repeats of a held Enter or Space outside a text
// field post nothing and do nothing that they would (no link is followed, no checkbox flips, no
// button is pressed again). A non-empty `sanitizer` runs first (see
// LaunchOptions::inner_html_sanitizer), and every inner HTML then goes through it.
std::string bridge_script(std::string_view sanitizer = {});

}  // namespace ui::shell
