/*
 * Renders the welcome panel with its folder button. A press opens the folder picker, then asks the
 * context to open a library there. A failure becomes a UiError for the window's error boundary. A
 * success sets engine, which the navigation bar reads.
 */
#include "ludora/components/open.hpp"

#include <filesystem>

#include "ludora/components/classes.hpp"
#include "ludora/context.hpp"
#include "ui/backend.hpp"
#include "ui/error.hpp"
#include "ui/hooks.hpp"

namespace ludora::components::open {

ui::Element Open() {
  using namespace ui::html;
  const auto& ctx = ui::use_context<context::AppContext>();
  auto select_folder = [ctx] {
    // No title: the dialog's own heading says what it is for.
    const auto chosen = ui::pick_folder("");
    // A cancelled dialog or an empty path does nothing, and the panel stays as it is.
    if (!chosen || chosen->empty()) return;
    if (auto opened = ctx.open_library(std::filesystem::path(*chosen)); !opened) {
      throw ui::UiError(opened.error().display());
    }
  };
  return div(
      {.cls = "flex flex-col items-center h-full m-10 p-4"}, div({.cls = kGrow}),
      div({.cls = "text-2xl m-2 p-2"}, i({}, text("Welcome to Ludora!"))),
      ul({.cls = "text-l m-4 p-2 text-center list-decimal list-inside"},
         li({.cls = "p-1"}, text("Select the folder where you would like to store your progress.")),
         li({.cls = "p-1"}, text("If you have used the app before, select your existing folder.")),
         li({.cls = "p-1"}, text("Otherwise, create a folder in your preferred location."))),
      button({.cls = kActionButton, .onclick = select_folder}, text("Select folder")),
      div({.cls = kGrow}));
}

}  // namespace ludora::components::open
