#include "ludora/components/skip_lesson.hpp"

#include "ludora/components/classes.hpp"
#include "ludora/components/lesson_step.hpp"
#include "ludora/context.hpp"
#include "ui/hooks.hpp"

namespace ludora::components::skip_lesson {

ui::Element SkipLesson() {
  using namespace ui::html;
  const auto& ctx = ui::use_context<context::AppContext>();
  // Nothing is scored, but a batch that could not be read is shown: the tutor's folder is in
  // trouble, and the press would otherwise do nothing.
  return button({.cls = kActionButton,
                 .onclick =
                     [ctx] {
                       lesson_step::show_if_failed(ctx.next_exercise(false),
                                                   lesson_step::kNotMoved);
                     }},
                text("Skip lesson"));
}

}  // namespace ludora::components::skip_lesson
