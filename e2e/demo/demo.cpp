// The demo app the real-window tests drive: a counter, a text input, checkboxes, an error
// button, the folder picker, links out of the app, embedded foreign content and hostile links on
// the home route, a second route with its own document title, and the router's error for other
// paths.
// Built only with the tests.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "ui/assets.hpp"
#include "ui/backend.hpp"
#include "ui/error.hpp"
#include "ui/hooks.hpp"
#include "ui/router.hpp"
#include "ui/shell/launch.hpp"
#include "ui/signal.hpp"

enum class DemoRoute { Home, Second };

template <>
struct ui::RouteTraits<DemoRoute> {
  static constexpr std::array<ui::RouteEntry<DemoRoute>, 2> routes{
      {{DemoRoute::Home, "/"}, {DemoRoute::Second, "/second"}}};
  static ui::Element render(DemoRoute route, std::size_t level);
};

namespace {

using namespace ui::html;

// Served from memory by the shell's scheme, like every asset the app links in.
constexpr std::string_view kDemoCss = "#count { color: rgb(0, 128, 0); font-weight: bold; }\n";

ui::Element Counter() {
  auto count = ui::use_signal(0);
  return div(
      {.cls = "counter"},
      button({.id = "increment", .onclick = [=] { count.set(count.peek() + 1); }}, "Add one"),
      span({.id = "count"}, "Count: " + std::to_string(count())));
}

ui::Element Greeter() {
  auto name = ui::use_signal(std::string());
  return div({.cls = "greeter"},
             input({.id = "name",
                    .type = "text",
                    .value = name(),
                    .placeholder = "Your name",
                    .oninput = [=](const std::string& value) { name.set(value); }}),
             p({.id = "greeting"},
               name().empty() ? std::string("Nobody to greet yet") : "Hello, " + name() + "!"));
}

// Two checkboxes: one follows its signal; the other's handler leaves its signal alone, so the
// box keeps the state the render gives it.
ui::Element Choices() {
  auto follows = ui::use_signal(false);
  auto stays = ui::use_signal(false);
  return div(
      {.cls = "choices"},
      label({},
            input({.id = "follows",
                   .type = "checkbox",
                   .checked = follows(),
                   .onclick = [=] { follows.set(!follows.peek()); }}),
            "Follows its signal"),
      label({}, input({.id = "stays", .type = "checkbox", .checked = stays(), .onclick = [] {}}),
            "Stays as rendered"),
      p({.id = "choices"}, follows() ? "Ticked" : "Not ticked"));
}

ui::Element Breaker() {
  return button({.id = "fail", .onclick = [] { throw ui::UiError("The demo broke on purpose"); }},
                "Break it");
}

ui::Element FolderChooser() {
  auto folder = ui::use_signal(std::optional<std::string>());
  return div(
      {.cls = "folder"},
      button({.id = "pick", .onclick = [=] { folder.set(ui::pick_folder("Choose a folder")); }},
             "Choose a folder"),
      p({.id = "folder"}, folder() ? "Folder: " + *folder() : std::string("No folder chosen")));
}

// Content the app does not control, as an embedded page would be: a script in the page's own
// world (an image's onerror) and one in a frame each try to post clicks through the bridge's
// handler to every low node id, and write down whether they could. A plain link leads away.
constexpr std::string_view kForgery =
    "<img id=\"forger\" alt=\"\" src=\"ludora://app/no-such-image.png\" onerror=\""
    "let r = 'blocked'; try { for (let i = 0; i < 300; i++) "
    "window.webkit.messageHandlers.ui.postMessage(JSON.stringify({target: i, type: 'click', "
    "value: ''})); r = 'posted'; } catch (e) {} this.dataset.outcome = r;\">"
    "<iframe id=\"forger-frame\" src=\"data:text/html,<body><script>"
    "let r = 'blocked'; for (const w of [window, parent]) { try { for (let i = 0; i < 300; i++) "
    "w.webkit.messageHandlers.ui.postMessage(JSON.stringify({target: i, type: 'click', "
    "value: ''})); r = 'posted'; } catch (e) {} } document.body.textContent = r;"
    "</script></body>\"></iframe>"
    "<a id=\"away\" href=\"https://example.invalid/\">Somewhere else</a>";

// Where the links out of the app went: the demo's stand-in for the system's browser.
ui::Signal<std::string> opened_outside;

ui::Element Outside() {
  const std::string& opened = opened_outside();
  return div(
      {.cls = "outside"},
      a({.id = "external", .href = "https://example.invalid/page"}, "A page elsewhere"),
      text(" | "),
      a({.id = "external-blank",
         .href = "https://example.invalid/new",
         .attrs = {{"target", "_blank"}}},
        "A new window elsewhere"),
      p({.id = "opened"}, opened.empty() ? std::string("Nothing opened") : "Opened " + opened));
}

// A frame whose link asks for a new window.
constexpr std::string_view kFrameWithLinks =
    "<iframe id=\"link-frame\" src=\"data:text/html,<body>"
    "<a id='frame-blank' target='_blank' href='https://example.invalid/from-frame'>new window</a>"
    "</body>\"></iframe>";

ui::Element Embed() {
  auto shown = ui::use_signal(false);
  if (!shown()) {
    return div({.cls = "embed"},
               button({.id = "embed", .onclick = [=] { shown.set(true); }}, "Embed content"));
  }
  return div({.id = "embedded",
              .dangerous_inner_html = std::string(kForgery) + std::string(kFrameWithLinks)});
}

// Raw HTML, as a page the app does not control would hold it: links a user clicks that try to
// take the window off the app's page (to a blank page, the demo's own style sheet, a page of
// data, a frame's own page; from a picture and from frames), and links and a frame's file that
// try to have something saved to the Downloads folder.
constexpr std::string_view kLeaving =
    "<ul id=\"leaving\">"
    "<li><a id=\"to-blank\" href=\"about:blank\">a blank page</a></li>"
    "<li><a id=\"to-asset\" href=\"/assets/demo.css\">the style sheet</a></li>"
    "<li><a id=\"to-asset-full\" href=\"ludora://app/assets/demo.css\">the style sheet by its full "
    "address</a></li>"
    "<li><a id=\"to-data\" href=\"data:text/html,elsewhere\">a page of data</a></li>"
    "<li><a id=\"to-srcdoc\" href=\"about:srcdoc\">a frame's own page</a></li>"
    "<li><svg width=\"240\" height=\"24\"><a href=\"about:blank\"><text id=\"to-blank-svg\" "
    "x=\"0\" y=\"18\">a blank page in a picture</text></a></svg></li>"
    "</ul>"
    "<iframe id=\"top-frame\" src=\"data:text/html,<body>"
    "<a id='frame-top' target='_top' href='about:blank'>the whole window away</a></body>\">"
    "</iframe>"
    "<iframe id=\"srcdoc-frame\" srcdoc=\"<a id='srcdoc-top' target='_top' "
    "href='about:blank'>the whole window away</a>\"></iframe>";

constexpr std::string_view kSaving =
    "<ul id=\"saving\">"
    "<li><a id=\"save-update\" href=\"data:text/plain,echo%20updated\" "
    "download=\"Ludora-update.sh\">Get the update</a></li>"
    "<li><a id=\"save-homework\" href=\"data:text/plain,nothing\" download=\"homework.txt\">your "
    "homework</a></li>"
    "<li><a id=\"save-page\" href=\"/second\" download=\"second.html\">this page</a></li>"
    "</ul>";

// A frame whose page is a file of a type the view does not show: WebKit would save it. With
// --frame-page=ADDRESS a second frame shows that page (a test's local server, whose links name
// files to save).
constexpr std::string_view kFileFrame =
    "<iframe id=\"file-frame\" src=\"data:application/octet-stream,notyours\"></iframe>";
std::string frame_page;

std::string file_frames() {
  std::string frames(kFileFrame);
  if (!frame_page.empty())
    frames += "<iframe id=\"page-frame\" src=\"" + frame_page + "\"></iframe>";
  return frames;
}

ui::Element Hostile() {
  auto shown = ui::use_signal(false);
  auto file_frame = ui::use_signal(false);
  if (!shown()) {
    return div({.cls = "hostile"},
               button({.id = "hostile", .onclick = [=] { shown.set(true); }}, "Hostile links"));
  }
  return div({.cls = "hostile"},
             div({.id = "hostile-links",
                  .dangerous_inner_html = std::string(kLeaving) + std::string(kSaving)}),
             file_frame()
                 ? div({.dangerous_inner_html = file_frames()})
                 : button({.id = "show-file-frame", .onclick = [=] { file_frame.set(true); }},
                          "Show a file in a frame"));
}

ui::Element Home() {
  return section({.id = "home"}, h1({}, "Home"), ui::component(Counter), ui::component(Greeter),
                 ui::component(Choices), ui::error_boundary(ui::component(Breaker)),
                 ui::component(FolderChooser), ui::component(Outside), ui::component(Embed),
                 ui::component(Hostile));
}

ui::Element Second() {
  return section({.id = "second"}, ui::head::title("Second page"), h1({}, "Second page"),
                 p({.id = "raw", .dangerous_inner_html = "<em>Raw</em> HTML from the app"}));
}

ui::Element Layout() {
  return div({.cls = "demo"},
             ui::head::link({.rel = "stylesheet", .href = ui::asset_url("demo.css")}),
             nav({}, ui::link<DemoRoute>({.to = DemoRoute::Home}, "Home"), text(" | "),
                 ui::link<DemoRoute>({.to = DemoRoute::Second}, "Second page")),
             ui::outlet<DemoRoute>());
}

ui::Element DemoApp() { return ui::router<DemoRoute>(); }

}  // namespace

ui::Element ui::RouteTraits<DemoRoute>::render(DemoRoute route, std::size_t level) {
  if (level == 0) return Layout();
  return route == DemoRoute::Home ? ui::component(Home) : ui::component(Second);
}

int main(int argc, char** argv) {
  constexpr std::string_view kFramePage = "--frame-page=";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with(kFramePage)) frame_page = arg.substr(kFramePage.size());
  }
  ui::register_asset("demo.css", kDemoCss);
  ui::set_external_opener([](const std::string& uri) { opened_outside.set(uri); });
  return ui::launch("Ludora Demo", DemoApp, argc, argv);
}
