#include "ludora/components/next_lesson.hpp"

#include "ludora/components/classes.hpp"
#include "ludora/context.hpp"
#include "ui/hooks.hpp"

namespace ludora::components::next_lesson {

ui::Element NextLesson() {
  using namespace ui::html;
  const auto& ctx = ui::use_context<context::AppContext>();
  // With no further exercise the current one stays on screen: the error is not the tutor's.
  return button({.cls = kActionButton, .onclick = [ctx] { (void)ctx.next_exercise(true); }},
                text("Next lesson"));
}

}  // namespace ludora::components::next_lesson
