/*
 * Builds the folding header row; the button's handler flips expanded from its peek value, while
 * the shown "+" or "-" comes from open, the value the caller's render read.
 */
#include "ludora/components/folding_header.hpp"

#include "ludora/components/classes.hpp"

namespace ludora::components {

ui::Element folding_header(const char* cls, const std::string& title, ui::Signal<bool> expanded,
                           bool open, const char* end_spacer) {
  using namespace ui::html;
  return div(
      {.cls = cls},
      div({.cls = "flex flex-row items-left"}, text(title), div({.cls = kGrow}),
          button({.cls = kToggleButton, .onclick = [expanded] { expanded.set(!expanded.peek()); }},
                 text(open ? "-" : "+")),
          div({.cls = end_spacer})));
}

}  // namespace ludora::components
