#include "ludora/views/scores.hpp"

namespace ludora::views::scores {

// Stands in until the screen is written.
ui::Element Scores() {
  using namespace ui::html;
  return div({.cls = "m-10 p-4 text-xl"}, text("Scores"));
}

}  // namespace ludora::views::scores
