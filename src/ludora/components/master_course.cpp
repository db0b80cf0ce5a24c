#include "ludora/components/master_course.hpp"

#include "ludora/components/classes.hpp"
#include "ludora/components/lesson_step.hpp"
#include "ludora/context.hpp"
#include "ui/hooks.hpp"

namespace ludora::components::master_course {

ui::Element MasterCourse() {
  using namespace ui::html;
  const auto& ctx = ui::use_context<context::AppContext>();
  return button({.cls = kActionButton,
                 .onclick =
                     [ctx] {
                       lesson_step::master_then_move_on(ctx,
                                                        &context::AppContext::master_current_course,
                                                        lesson_step::kCourseNotMastered);
                     }},
                text("Master course"));
}

}  // namespace ludora::components::master_course
