/*
 * Renders the Master lesson button. Through lesson_step it marks the lesson of the exercise on
 * screen as mastered, then moves on unscored, and reports a failure with the lesson sentence.
 */
#include "ludora/components/master_lesson.hpp"

#include "ludora/components/lesson_step.hpp"
#include "ludora/context.hpp"

namespace ludora::components::master_lesson {

ui::Element MasterLesson() {
  return lesson_step::lesson_button("Master lesson", [](const context::AppContext& ctx) {
    lesson_step::master_then_move_on(ctx, &context::AppContext::master_current_lesson,
                                     lesson_step::kLessonNotMastered);
  });
}

}  // namespace ludora::components::master_lesson
