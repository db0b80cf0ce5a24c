// The launcher: what an application's main() calls. It installs the default logger (see
// logger.hpp), opens one window titled with the application's name (the page's title too),
// mounts the root component in its web view, installs the native folder picker behind
// ui::pick_folder and the system's browser behind ui::open_external (unless an opener is
// installed already) and runs the GTK main loop until the window closes. The component
// tree lives as long as the window: a reload of the page shows it as it was.
//
//   int main(int argc, char** argv) { return ui::launch("Ludora", App, argc, argv); }
//
// With "--automation" among the arguments (WebKitWebDriver starts its browser that way) the
// window accepts WebDriver sessions; without it automation stays off, because it opens an
// unauthenticated listener on 127.0.0.1.
// SIGTERM, SIGINT and SIGHUP close the window as the user would, on the main loop.
// Call once, on the main thread. Register assets (ui::register_asset) before. App code logs
// through GLib (g_message, g_warning, g_info, g_debug with its own G_LOG_DOMAIN).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "ui/element.hpp"

namespace ui {

struct LaunchOptions {
  // The page's Content-Security-Policy; empty: none.
  std::string content_security_policy;
  // A script run before the bridge in its script world that defines
  // globalThis.uiSanitizeHtml(html), returning the DocumentFragment to insert for every
  // dangerous_inner_html; empty: inner HTML goes in as given.
  std::string inner_html_sanitizer;
};

// Reads GTK's own options and "--automation" from argv. Returns the process's exit code:
// 0 once the window has closed, 1 when no display could be opened.
int launch(const std::string& app_name, std::function<Element()> root, int argc, char** argv,
           const LaunchOptions& options = {});

// The Content-Security-Policy source that allows exactly this inline text (a style element's):
// 'sha256-' and the base64 of its SHA-256 digest, in single quotes.
std::string inline_hash_source(std::string_view text);

// Whether argv asks for WebDriver automation.
bool automation_requested(int argc, char** argv);

}  // namespace ui
