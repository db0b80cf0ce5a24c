// What the lesson buttons of the exercise view do with a step of the practice loop: a step
// that failed goes to the window's error display, so that it never reads as done. The engine
// having no exercise left is no failure and shows nothing. Single-threaded: the UI thread.
#pragma once

#include <string_view>

#include "ludora/context.hpp"
#include "ui/element.hpp"
#include "vantu/error.hpp"
#include "vantu/result.hpp"

namespace ludora::components::lesson_step {

// Hands a failed `step` to the error boundary, ending the click there: `what_failed`, a
// sentence for the tutor, a hint at the likely cause, then the engine's own message. Returns when
// it succeeded or found no exercise left.
void show_if_failed(vantu::Result<void, vantu::ChainedError> step, std::string_view what_failed);

using Master = vantu::Result<void, vantu::ChainedError> (context::AppContext::*)() const;

// What the tutor reads first when a step failed; a hint at the folder and the engine's own
// message follow.
inline constexpr std::string_view kNotScored =
    "Ludora could not save the marks or choose the next exercise.";
inline constexpr std::string_view kLessonNotMastered = "The lesson was not marked as mastered.";
inline constexpr std::string_view kCourseNotMastered = "The course was not marked as mastered.";
inline constexpr std::string_view kNotMoved = "Ludora could not choose the next exercise.";

// Marks the lesson or course of the exercise on screen as mastered (`master`), then shows the
// next exercise without a score. A mark that failed is shown and the exercise stays on screen.
// With no exercise on screen there is nothing to mark, and the button only moves on.
void master_then_move_on(const context::AppContext& ctx, Master master,
                         std::string_view what_failed);

// A lesson button: `caption` on the buttons' one style, doing `press` with the context when
// pressed. Call it while the button's component renders.
ui::Element lesson_button(const char* caption, void (*press)(const context::AppContext& ctx));

}  // namespace ludora::components::lesson_step
