#include "ui/shell/window.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <utility>
#include <vector>

#include "ui/shell/bridge_script.hpp"

namespace ui::shell {

namespace {

constexpr const char* kLogDomain = "ui.shell";

void log_warning(const std::string& message) {
  g_log(kLogDomain, G_LOG_LEVEL_WARNING, "%s", message.c_str());
}

// The scheme hands out views of memory that lives as long as the process (the assets) without
// copying.
void finish_static(WebKitURISchemeRequest* request, std::string_view bytes, const char* mime) {
  GInputStream* stream =
      g_memory_input_stream_new_from_data(bytes.data(), static_cast<gssize>(bytes.size()), nullptr);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(bytes.size()), mime);
  g_object_unref(stream);
}

// The page, copied since it is built per window, with its Content-Security-Policy (none when
// the policy is empty).
void finish_page(WebKitURISchemeRequest* request, const std::string& bytes,
                 const std::string& policy) {
  gpointer copy = g_memdup2(bytes.data(), bytes.size());
  GInputStream* stream =
      g_memory_input_stream_new_from_data(copy, static_cast<gssize>(bytes.size()), g_free);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(bytes.size()));
  webkit_uri_scheme_response_set_content_type(response, "text/html");
  if (!policy.empty()) {
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  }
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

}  // namespace

struct Window::Impl {
  WindowOptions options;
  std::string page;
  ReadyHandler ready_handler;
  EventHandler event_handler;
  std::function<void()> closed_handler;

  WebKitWebContext* context = nullptr;  // owned
  GtkWidget* window = nullptr;          // owned by GTK's toplevel list until destroyed
  WebKitWebView* view = nullptr;        // owned by the window
  bool page_ready = false;              // the current load's bridge said "ready"
  GtkNativeDialog* dialog = nullptr;    // the folder dialog while it runs

  explicit Impl(WindowOptions opts) : options(std::move(opts)), page(page_html(options.title)) {}

  // --- the custom scheme: page and assets from memory

  static void serve(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const char* raw_path = webkit_uri_scheme_request_get_path(request);
    std::string_view path = raw_path != nullptr ? raw_path : "/";
    if (self->options.resources) {
      if (auto resource = self->options.resources(path)) {
        finish_static(request, resource->bytes, resource->mime_type.c_str());
        return;
      }
    }
    // Every other path is a route of the app: a reload after history.pushState asks for it.
    finish_page(request, self->page, self->options.content_security_policy);
  }

  // --- the bridge: events in, batches out

  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                gpointer data) {
    auto* self = static_cast<Impl*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) {
      log_warning("bridge: message is not a string");
      return;
    }
    gchar* text = jsc_value_to_string(value);
    std::string json = text;
    g_free(text);
    auto event = event_from_json(json);
    if (!event) {
      log_warning("bridge: unreadable message " + json);
      return;
    }
    self->handle(*event);
  }

  void handle(const Event& event) {
    if (event.type == "ready") {
      page_ready = true;
      if (ready_handler) ready_handler(event.value);
    } else if (event.type == "bridge-error") {
      log_warning("bridge: " + event.value);
    } else if (event.type == "open-external") {
      if (options.open_external) options.open_external(event.value);
    } else if (page_ready && event_handler) {
      event_handler(event);
    }
  }

  static void on_evaluated(GObject* source, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (value != nullptr) g_object_unref(value);
    if (error != nullptr) {
      log_warning(std::string("bridge: applying a batch failed: ") + error->message);
      g_error_free(error);
    }
  }

  void send(const std::vector<Mutation>& batch) {
    if (view == nullptr || !page_ready || batch.empty()) return;
    std::string script = "window.__ui.apply(" + to_json(batch) + ");";
    webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()),
                                        std::string(kBridgeWorld).c_str(), nullptr, nullptr,
                                        on_evaluated, nullptr);
  }

  // --- page lifecycle

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent load_event, gpointer data) {
    // A new document replaces the old one: its nodes are gone until the bridge is ready. Until
    // the commit the old document stays, and a load that fails or is ignored never gets there.
    if (load_event == WEBKIT_LOAD_COMMITTED) static_cast<Impl*>(data)->page_ready = false;
  }

  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                 gpointer) {
    log_warning(std::string("loading ") + (uri != nullptr ? uri : "?") +
                " failed: " + error->message);
    // No error page in place of the app for a page the window would not show anyway.
    return uri != nullptr && is_app_uri(uri) ? FALSE : TRUE;
  }

  static void on_web_process_terminated(WebKitWebView* view,
                                        WebKitWebProcessTerminationReason reason, gpointer) {
    // Reloading gives a fresh page; the ready handler then mounts the app again.
    log_warning(reason == WEBKIT_WEB_PROCESS_CRASHED
                    ? "the web process crashed; reloading"
                    : "the web process ran out of memory; reloading");
    webkit_web_view_reload(view);
  }

  // The window shows only the app's own screens. WebKit does not tell a navigation action of the
  // window's own frame from one of a frame it embeds, so the address decides for every frame:
  // the app's screens go through, and so do web pages and data: documents, which a frame may
  // show (the dictionary's frame shows other sites); in the window's own frame those are stopped
  // at their response, and one that fails before that leaves the app's page in place
  // (on_load_failed). Everything else, about:blank, about:srcdoc and the addresses of the app's
  // assets included, is refused before it loads; in a frame too, where about:blank changes
  // nothing (a frame starts on a blank page) and a srcdoc frame stays empty, since about:srcdoc
  // would replace the window's own page as well.
  // No response is saved to a file: one the policy would download is ignored, in every frame.
  // The app's own page hands the user's clicks on links out of it to the bridge; a link in a
  // frame that asks for a new window opens outside too, when the user clicked it.
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri != nullptr && webkit_navigation_action_is_user_gesture(action) &&
          self->options.open_external) {
        self->options.open_external(uri);
      }
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* raw_uri =
          webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      std::string_view uri = raw_uri != nullptr ? raw_uri : "";
      if (self->may_navigate(uri)) return FALSE;
      log_warning("navigation to " + std::string(uri) + " refused");
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    const char* raw_uri =
        webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    std::string_view uri = raw_uri != nullptr ? raw_uri : "";
    if (would_download(response)) {
      log_warning("response of " + std::string(uri) + " would be saved to a file; ignored");
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    if (self->is_app_page(uri)) return FALSE;
    log_warning("navigation to " + std::string(uri) + " ignored");
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  static bool would_download(WebKitResponsePolicyDecision* response) {
    if (!webkit_response_policy_decision_is_mime_type_supported(response)) return true;
    SoupMessageHeaders* headers =
        webkit_uri_response_get_http_headers(webkit_response_policy_decision_get_response(response));
    if (headers == nullptr) return false;
    char* disposition = nullptr;
    const bool parsed = soup_message_headers_get_content_disposition(headers, &disposition, nullptr);
    const bool attachment = parsed && disposition != nullptr &&
                            g_ascii_strcasecmp(disposition, "inline") != 0;
    g_free(disposition);
    return attachment;
  }

  bool may_navigate(std::string_view uri) const {
    if (is_app_uri(uri)) return is_app_page(uri);
    for (std::string_view allowed : {"http:", "https:", "data:"}) {
      if (g_ascii_strncasecmp(uri.data(), allowed.data(), allowed.size()) == 0) return true;
    }
    return false;
  }

  // An address of the app that the scheme answers with the page (what serve() does for it).
  bool is_app_page(std::string_view uri) const {
    if (!is_app_uri(uri)) return false;
    std::string_view path = uri.substr(kOrigin.size());
    path = path.substr(0, path.find_first_of("?#"));
    if (path.empty()) return true;
    return !options.resources || !options.resources(path);
  }

  static bool is_app_uri(std::string_view uri) {
    if (uri.substr(0, kOrigin.size()) != kOrigin) return false;
    std::string_view rest = uri.substr(kOrigin.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
  }

  // --- downloads: the app saves nothing its pages offer, in any frame

  static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    log_warning(std::string("download of ") + (uri != nullptr ? uri : "?") + " cancelled");
    // Without a destination no file is written, replaced or removed, should the download get
    // that far.
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
    webkit_download_cancel(download);
  }

  static gboolean on_decide_destination(WebKitDownload* download, gchar*, gpointer) {
    webkit_download_cancel(download);
    return TRUE;
  }

  // --- the context menu: copying is all a tutor needs

  // Every other item navigates, reloads, opens, saves or inspects something. A menu left empty
  // is not shown.
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                  WebKitHitTestResult* hit, gpointer) {
    const bool editable = webkit_hit_test_result_context_is_editable(hit);
    std::vector<WebKitContextMenuItem*> dropped;
    for (GList* l = webkit_context_menu_get_items(menu); l != nullptr; l = l->next) {
      auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
      if (!kept_in_menu(webkit_context_menu_item_get_stock_action(item), editable)) {
        dropped.push_back(item);
      }
    }
    for (WebKitContextMenuItem* item : dropped) webkit_context_menu_remove(menu, item);
    return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
  }

  static bool kept_in_menu(WebKitContextMenuAction action, bool editable) {
    switch (action) {
      case WEBKIT_CONTEXT_MENU_ACTION_COPY:
        return true;
      case WEBKIT_CONTEXT_MENU_ACTION_CUT:
      case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
      case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
        return editable;
      default:
        return false;
    }
  }

  static void on_view_close(WebKitWebView*, gpointer data) {
    // WebDriver closes the view when it deletes its session.
    auto* self = static_cast<Impl*>(data);
    if (self->window != nullptr) gtk_widget_destroy(self->window);
  }

  static void on_window_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->window = nullptr;
    self->view = nullptr;
    self->page_ready = false;
    if (self->closed_handler) self->closed_handler();
  }

  // --- WebDriver automation, only with --automation

  static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
    // The session drives the app's own view; the view stays owned by the window.
    return static_cast<Impl*>(data)->view;
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer data) {
    auto* self = static_cast<Impl*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, self->options.title.c_str());
    webkit_application_info_set_version(info, 1, 0, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), self);
  }

  void build() {
    context = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(context, std::string(kScheme).c_str(), serve, this,
                                           nullptr);
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), this);
    if (options.automation) {
      webkit_web_context_set_automation_allowed(context, TRUE);
      g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), this);
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    std::string signal = "script-message-received::" + std::string(kMessageHandler);
    g_signal_connect(content, signal.c_str(), G_CALLBACK(on_script_message), this);
    const std::string world(kBridgeWorld);
    webkit_user_content_manager_register_script_message_handler_in_world(
        content, std::string(kMessageHandler).c_str(), world.c_str());
    // Only the app's own top page gets the bridge; frames it embeds never do.
    const std::string app_pages = std::string(kOrigin) + "/*";
    const gchar* const allow[] = {app_pages.c_str(), nullptr};
    WebKitUserScript* bridge = webkit_user_script_new_for_world(
        bridge_script(options.inner_html_sanitizer).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, world.c_str(), allow, nullptr);
    webkit_user_content_manager_add_script(content, bridge);
    webkit_user_script_unref(bridge);

    view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                     "is-controlled-by-automation", options.automation ? TRUE : FALSE, nullptr));
    g_object_unref(content);  // the view holds it
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    // A page taken back from the cache would show without its bridge, dead to every click: Back
    // and Forward load the page afresh instead, and the bridge fills it again.
    webkit_settings_set_enable_page_cache(settings, FALSE);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
    g_signal_connect(view, "close", G_CALLBACK(on_view_close), this);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), this);

    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), options.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), options.width, options.height);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), this);
  }

  ~Impl() {
    if (window != nullptr) {
      g_signal_handlers_disconnect_by_data(window, this);
      if (view != nullptr) g_signal_handlers_disconnect_by_data(view, this);
      gtk_widget_destroy(window);
    }
    if (context != nullptr) {
      g_signal_handlers_disconnect_by_data(context, this);
      g_object_unref(context);
    }
  }
};

Window::Window(WindowOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {
  impl_->build();
}

Window::~Window() = default;

void Window::on_ready(ReadyHandler handler) { impl_->ready_handler = std::move(handler); }
void Window::on_event(EventHandler handler) { impl_->event_handler = std::move(handler); }
void Window::on_closed(std::function<void()> handler) {
  impl_->closed_handler = std::move(handler);
}

void Window::show(std::string_view path) {
  if (impl_->window == nullptr) return;
  std::string uri =
      std::string(kOrigin) + (path.empty() || path.front() != '/' ? "/" : "") + std::string(path);
  webkit_web_view_load_uri(impl_->view, uri.c_str());
  gtk_widget_show_all(impl_->window);
}

void Window::close() {
  // A running folder dialog returns as cancelled; its handler then finds the window gone.
  if (impl_->dialog != nullptr) gtk_native_dialog_hide(impl_->dialog);
  if (impl_->window != nullptr) gtk_widget_destroy(impl_->window);
}

void Window::apply(const std::vector<Mutation>& batch) { impl_->send(batch); }

void Window::show_uri(const std::string& uri) {
  GError* error = nullptr;
  if (!gtk_show_uri_on_window(impl_->window != nullptr ? GTK_WINDOW(impl_->window) : nullptr,
                              uri.c_str(), GDK_CURRENT_TIME, &error)) {
    log_warning("opening " + uri + " failed: " + (error != nullptr ? error->message : "?"));
    if (error != nullptr) g_error_free(error);
  }
}

std::optional<std::string> Window::pick_folder(const std::string& title) {
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      title.c_str(), impl_->window != nullptr ? GTK_WINDOW(impl_->window) : nullptr,
      GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select", "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  impl_->dialog = GTK_NATIVE_DIALOG(dialog);
  // Start in the home folder: the default "Recent" view has no folder to select.
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), g_get_home_dir());
  std::optional<std::string> chosen;
  const gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog));
  impl_->dialog = nullptr;
  if (response == GTK_RESPONSE_ACCEPT && impl_->window != nullptr) {
    if (gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      chosen = path;
      g_free(path);
    }
  }
  g_object_unref(dialog);
  return chosen;
}

}  // namespace ui::shell
