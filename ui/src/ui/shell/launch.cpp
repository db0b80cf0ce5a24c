#include "ui/shell/launch.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>

#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/assets.hpp"
#include "ui/runtime.hpp"
#include "ui/shell/logger.hpp"
#include "ui/shell/window.hpp"

namespace ui {

namespace {

// Ties the window to the one runtime of the application. The runtime and its tree outlive
// the page: a reload, or a web process that crashed and was reloaded, gets the whole tree
// as it stands. Events that arrive while a handler runs (the folder dialog spins a nested
// main loop) wait until it returns, so the runtime is never entered twice; a new page in that
// time is filled only afterwards.
class Session final : public Backend {
 public:
  Session(shell::Window& window, std::function<Element()> root, std::string title)
      : window_(window), root_(std::move(root)), title_(std::move(title)) {
    window_.on_ready([this](const std::string& path) {
      // What the old page sent before it went targets a page that is gone.
      pending_events_.clear();
      pending_page_ = path;
      if (!busy_) drain();
    });
    window_.on_event([this](const Event& event) {
      pending_events_.push_back(event);
      if (!busy_) drain();
    });
  }

  ~Session() override {
    window_.on_ready(nullptr);
    window_.on_event(nullptr);
  }

  // A new page that waits to be filled would not know the nodes a batch names.
  void apply(const std::vector<Mutation>& batch) override {
    if (!pending_page_) window_.apply(batch);
  }

 private:
  void drain() {
    busy_ = true;
    while (pending_page_ || !pending_events_.empty()) {
      if (pending_page_) {
        std::string path = std::move(*pending_page_);
        pending_page_.reset();
        if (runtime_) {
          runtime_->remount(path);
        } else {
          runtime_ = std::make_unique<Runtime>(*this, root_, path, title_);
          runtime_->mount();
        }
        continue;
      }
      Event event = std::move(pending_events_.front());
      pending_events_.pop_front();
      if (runtime_) runtime_->dispatch(event);
    }
    busy_ = false;
  }

  shell::Window& window_;
  std::function<Element()> root_;
  std::string title_;
  std::unique_ptr<Runtime> runtime_;
  std::optional<std::string> pending_page_;
  std::deque<Event> pending_events_;
  bool busy_ = false;
};

// A logout, a shutdown or Ctrl+C closes the window as its close button does, on the main loop,
// so the app closes its library as it does then. A second signal while closing changes
// nothing.
gboolean on_terminating_signal(gpointer data) {
  g_log("ui.shell", G_LOG_LEVEL_MESSAGE, "asked to quit; closing the window");
  static_cast<shell::Window*>(data)->close();
  return G_SOURCE_CONTINUE;
}

std::optional<shell::Resource> find_resource(std::string_view path) {
  auto asset = find_asset(path);
  if (!asset) return std::nullopt;
  return shell::Resource{asset->bytes, std::move(asset->mime_type)};
}

}  // namespace

bool automation_requested(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] != nullptr && std::string_view(argv[i]) == "--automation") return true;
  }
  return false;
}

std::string inline_hash_source(std::string_view text) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(text.data()),
                    static_cast<gssize>(text.size()));
  guint8 digest[32];
  gsize length = sizeof digest;
  g_checksum_get_digest(checksum, digest, &length);
  g_checksum_free(checksum);
  gchar* encoded = g_base64_encode(digest, length);
  std::string source = std::string("'sha256-") + encoded + "'";
  g_free(encoded);
  return source;
}

int launch(const std::string& app_name, std::function<Element()> root, int argc, char** argv,
           const LaunchOptions& options) {
  const bool automation = automation_requested(argc, argv);
  shell::install_default_logger();
  g_set_prgname(app_name.c_str());
  g_set_application_name(app_name.c_str());
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "%s: cannot open a display (set DISPLAY, or run it under xvfb-run)\n",
                 app_name.c_str());
    return 1;
  }
  if (automation) {
    g_log("ui.shell", G_LOG_LEVEL_MESSAGE, "WebDriver automation is on (listening on 127.0.0.1)");
  }

  shell::Window window(
      shell::WindowOptions{.title = app_name,
                           .automation = automation,
                           .resources = find_resource,
                           .open_external = [](const std::string& uri) { open_external(uri); },
                           .content_security_policy = options.content_security_policy,
                           .inner_html_sanitizer = options.inner_html_sanitizer});
  window.on_closed([] { gtk_main_quit(); });
  std::vector<guint> signal_sources;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    signal_sources.push_back(g_unix_signal_add(signal, on_terminating_signal, &window));
  }
  set_folder_picker([&window](const std::string& title) { return window.pick_folder(title); });
  const bool own_opener = !has_external_opener();
  if (own_opener) set_external_opener([&window](const std::string& uri) { window.show_uri(uri); });
  {
    Session session(window, std::move(root), app_name);
    window.show("/");
    gtk_main();
  }
  for (guint source : signal_sources) g_source_remove(source);
  set_folder_picker(nullptr);
  if (own_opener) set_external_opener(nullptr);
  return 0;
}

}  // namespace ui
