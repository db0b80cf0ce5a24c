#include "ludora/components/skip_lesson.hpp"

#include "ludora/components/lesson_step.hpp"
#include "ludora/context.hpp"

namespace ludora::components::skip_lesson {

ui::Element SkipLesson() {
  // Nothing is scored, but a batch that could not be read is shown: the tutor's folder is in
  // trouble, and the press would otherwise do nothing.
  return lesson_step::lesson_button("Skip lesson", [](const context::AppContext& ctx) {
    lesson_step::show_if_failed(ctx.next_exercise(/*score=*/false), lesson_step::kNotMoved);
  });
}

}  // namespace ludora::components::skip_lesson
