#include "ludora/components/next_lesson.hpp"

#include "ludora/components/lesson_step.hpp"
#include "ludora/context.hpp"

namespace ludora::components::next_lesson {

ui::Element NextLesson() {
  // A score that was not recorded is shown; with no further exercise the current one stays.
  return lesson_step::lesson_button("Next lesson", [](const context::AppContext& ctx) {
    lesson_step::show_if_failed(ctx.next_exercise(/*score=*/true), lesson_step::kNotScored);
  });
}

}  // namespace ludora::components::next_lesson
