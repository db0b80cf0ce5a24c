#include "ludora/components/master_lesson.hpp"

#include "ludora/components/classes.hpp"
#include "ludora/context.hpp"
#include "ui/hooks.hpp"

namespace ludora::components::master_lesson {

ui::Element MasterLesson() {
  using namespace ui::html;
  const auto& ctx = ui::use_context<context::AppContext>();
  // Moves on even when the mark failed, so the tutor is never stuck on the exercise.
  return button({.cls = kActionButton,
                 .onclick =
                     [ctx] {
                       (void)ctx.master_current_lesson();
                       (void)ctx.next_exercise(false);
                     }},
                text("Master lesson"));
}

}  // namespace ludora::components::master_lesson
