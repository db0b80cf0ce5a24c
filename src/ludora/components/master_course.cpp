#include "ludora/components/master_course.hpp"

#include "ludora/components/classes.hpp"
#include "ludora/context.hpp"
#include "ui/hooks.hpp"

namespace ludora::components::master_course {

ui::Element MasterCourse() {
  using namespace ui::html;
  const auto& ctx = ui::use_context<context::AppContext>();
  // Moves on even when the mark failed, so the tutor is never stuck on the exercise.
  return button({.cls = kActionButton,
                 .onclick =
                     [ctx] {
                       (void)ctx.master_current_course();
                       (void)ctx.next_exercise(false);
                     }},
                text("Master course"));
}

}  // namespace ludora::components::master_course
