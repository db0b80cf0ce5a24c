#include "ludora/components/skip_lesson.hpp"

#include "ludora/components/classes.hpp"
#include "ludora/context.hpp"
#include "ui/hooks.hpp"

namespace ludora::components::skip_lesson {

ui::Element SkipLesson() {
  using namespace ui::html;
  const auto& ctx = ui::use_context<context::AppContext>();
  return button({.cls = kActionButton, .onclick = [ctx] { (void)ctx.next_exercise(false); }},
                text("Skip lesson"));
}

}  // namespace ludora::components::skip_lesson
