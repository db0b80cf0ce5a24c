/*
 * Turns the result of a practice-loop step into either nothing or a thrown ui::UiError that the
 * window's error boundary shows. It also builds the lesson buttons that run such steps.
 * master_then_move_on marks the unit first and moves on only after that.
 */
#include "ludora/components/lesson_step.hpp"

#include <string>

#include "ludora/components/classes.hpp"
#include "ui/error.hpp"
#include "ui/hooks.hpp"

namespace ludora::components::lesson_step {

namespace {

// The folder's trouble is the likely cause: it is full, gone, or held by another program.
constexpr std::string_view kFolderHint =
    " Check that the progress folder is there and has room, then press again.";

}  // namespace

void show_if_failed(vantu::Result<void, vantu::ChainedError> step, std::string_view what_failed) {
  // A missing exercise is no failure. NoExercisesAvailable, raised directly or as a cause, returns
  // quietly.
  if (step || context::no_exercises_available(step.error())) return;
  throw ui::UiError(std::string(what_failed) + std::string(kFolderHint) + " (" +
                    step.error().display() + ")");
}

void master_then_move_on(const context::AppContext& ctx, Master master,
                         std::string_view what_failed) {
  // The empty record (empty exercise_id) has nothing to mark. A failed mark throws here, so the
  // move below never runs.
  if (!ctx.current.peek().exercise_id.empty()) show_if_failed((ctx.*master)(), what_failed);
  show_if_failed(ctx.next_exercise(/*score=*/false), kNotMoved);
}

ui::Element lesson_button(const char* caption, void (*press)(const context::AppContext& ctx)) {
  using namespace ui::html;
  const auto& ctx = ui::use_context<context::AppContext>();
  // The copy of ctx shares its signals, so the click acts on the live state.
  return button({.cls = kActionButton, .onclick = [ctx, press] { press(ctx); }}, text(caption));
}

}  // namespace ludora::components::lesson_step
