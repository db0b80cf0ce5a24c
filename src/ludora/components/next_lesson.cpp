#include "ludora/components/next_lesson.hpp"

#include "ludora/components/classes.hpp"
#include "ludora/components/lesson_step.hpp"
#include "ludora/context.hpp"
#include "ui/hooks.hpp"

namespace ludora::components::next_lesson {

ui::Element NextLesson() {
  using namespace ui::html;
  const auto& ctx = ui::use_context<context::AppContext>();
  // A score that was not recorded is shown; with no further exercise the current one stays.
  return button({.cls = kActionButton,
                 .onclick =
                     [ctx] {
                       lesson_step::show_if_failed(ctx.next_exercise(true),
                                                   lesson_step::kNotScored);
                     }},
                text("Next lesson"));
}

}  // namespace ludora::components::next_lesson
