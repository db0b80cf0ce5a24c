#include "ludora/components/lesson_step.hpp"

#include "ui/error.hpp"

namespace ludora::components::lesson_step {

void show_if_failed(vantu::Result<void, vantu::ChainedError> step) {
  if (step || context::no_exercises_available(step.error())) return;
  throw ui::UiError(step.error().display());
}

void master_then_move_on(const context::AppContext& ctx, Master master) {
  if (!ctx.current.peek().exercise_id.empty()) show_if_failed((ctx.*master)());
  show_if_failed(ctx.next_exercise(/*score=*/false));
}

}  // namespace ludora::components::lesson_step
