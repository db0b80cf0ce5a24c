// The real window: one GtkWindow holding one WebKitWebView, which shows the page served
// from memory under ludora://app/ and runs the bridge script. The window is the web view back
// end: each batch goes to the page as one script call, and the page's events come back
// through a script message handler.
// Single-threaded: create, use and destroy it on the GTK main thread, after gtk_init.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/backend.hpp"

namespace ui::shell {

// The shell's custom scheme and the origin every page and asset is served under.
inline constexpr std::string_view kScheme = "ludora";
inline constexpr std::string_view kOrigin = "ludora://app";

// Bytes the scheme serves for a path other than the page and the bridge, with their type.
struct Resource {
  std::string_view bytes;  // must outlive the window (assets are linked into the binary)
  std::string mime_type;
};
using ResourceLookup = std::function<std::optional<Resource>(std::string_view path)>;

struct WindowOptions {
  std::string title;        // the window's title and the application name given to WebDriver
  bool automation = false;  // accept WebKitWebDriver sessions (opens a local listener)
  int width = 1100;
  int height = 800;
  ResourceLookup resources;  // assets; unknown paths get the page
  // Where the addresses go that the page opens out of the app: a user's click on an http(s)
  // link in the app's own page, or on one that asks for a new window anywhere in it.
  std::function<void(const std::string& uri)> open_external;
  // Sent with the page as its Content-Security-Policy header; empty: no policy. The bridge is
  // a user script and is not subject to it.
  std::string content_security_policy;
  // Run before the bridge in its world; see LaunchOptions::inner_html_sanitizer.
  std::string inner_html_sanitizer;
};

class Window final : public Backend {
 public:
  // Called once per page load, when the bridge is ready, with the page's path
  // (path, query and fragment). Whatever the previous load showed is gone by then: the page
  // is empty.
  using ReadyHandler = std::function<void(const std::string& path)>;
  // Called for each click, input and popstate from the page.
  using EventHandler = std::function<void(const Event&)>;

  explicit Window(WindowOptions options);
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  void on_ready(ReadyHandler handler);
  void on_event(EventHandler handler);
  // Called when the window is closed (by the user, or by WebDriver deleting its session).
  void on_closed(std::function<void()> handler);

  // Shows the window and loads the page at `path` (e.g. "/").
  void show(std::string_view path = "/");

  // Closes the window as the user's close button does (a running folder dialog is cancelled);
  // the closed handler runs. Nothing happens when it is closed already.
  void close();

  // Sends one flush's batch to the page. Batches while no page is ready are dropped: the
  // ready handler fills the next page whole.
  void apply(const std::vector<Mutation>& batch) override;

  // The native folder dialog, modal over this window. Empty when cancelled.
  std::optional<std::string> pick_folder(const std::string& title);

  // Opens `uri` with the system's handler for it (the browser, for a web address); a failure
  // is logged.
  void show_uri(const std::string& uri);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ui::shell
