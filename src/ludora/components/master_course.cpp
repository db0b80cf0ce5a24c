/*
 * Renders the Master course button. Through lesson_step it marks the course of the exercise on
 * screen as mastered, then moves on unscored, and reports a failure with the course sentence.
 */
#include "ludora/components/master_course.hpp"

#include "ludora/components/lesson_step.hpp"
#include "ludora/context.hpp"

namespace ludora::components::master_course {

ui::Element MasterCourse() {
  return lesson_step::lesson_button("Master course", [](const context::AppContext& ctx) {
    lesson_step::master_then_move_on(ctx, &context::AppContext::master_current_course,
                                     lesson_step::kCourseNotMastered);
  });
}

}  // namespace ludora::components::master_course
