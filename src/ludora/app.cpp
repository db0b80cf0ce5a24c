/*
 * Builds the root element: it provides the one AppContext for every component below, links the
 * favicon and the Tailwind sheet by asset URL, inlines the font faces in a style element and wraps
 * the router in a full-height column.
 */
#include "ludora/app.hpp"

#include "ludora/context.hpp"
#include "ludora/fonts.hpp"
#include "ludora/route.hpp"
#include "ui/assets.hpp"
#include "ui/hooks.hpp"
#include "ui/router.hpp"

namespace ludora {

ui::Element App() {
  using namespace ui::html;
  const std::string font_css = font_faces_css();
  ui::use_context_provider<context::AppContext>([] { return context::AppContext::create(); });
  return fragment(ui::head::link({.rel = "icon", .href = ui::asset_url("favicon.ico")}),
                  ui::head::link({.rel = "stylesheet", .href = ui::asset_url("tailwind.css")}),
                  ui::element("style", {}, font_css),
                  div({.cls = "flex flex-col h-screen overflow-auto bg-amber-50 text-amber-950 "
                              "font-[Spectral]"},
                      ui::router<Route>()));
}

}  // namespace ludora
