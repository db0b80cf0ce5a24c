#include "ludora/components/exercise.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ludora/components/classes.hpp"
#include "ludora/components/exercise_example.hpp"
#include "ludora/components/instructions.hpp"
#include "ludora/components/intervention_warning.hpp"
#include "ludora/components/master_course.hpp"
#include "ludora/components/master_lesson.hpp"
#include "ludora/components/next_lesson.hpp"
#include "ludora/components/skip_lesson.hpp"
#include "ludora/context.hpp"
#include "ludora/utils.hpp"
#include "ui/hooks.hpp"
#include "ui/runtime.hpp"

namespace ludora::components::exercise {

namespace {

std::string lesson_type_text(vantu::data::course_generator::literacy::LiteracyLessonType type) {
  using vantu::data::course_generator::literacy::LiteracyLessonType;
  return type == LiteracyLessonType::Dictation ? "Dictation" : "Reading";
}

}  // namespace

ui::Element Exercise() {
  using namespace ui::html;
  const auto& ctx = ui::use_context<context::AppContext>();
  auto marked_count = ui::use_memo([ctx] {
    std::size_t n = 0;
    for (const auto& item : ctx.current().items) n += item.correct ? 1 : 0;
    return n;
  });
  auto item_count = ui::use_memo([ctx] { return ctx.current().items.size(); });
  // Marking an example changes `current` but not what the engine says of the exercise.
  auto exercise_id = ui::use_memo([ctx] { return ctx.current().exercise_id; });
  // Asked here once for the score label and the intervention warning, which takes them as props:
  // the warning is shown in this view alone.
  auto exercise_score = ui::use_memo([ctx, exercise_id] {
    (void)ctx.engine_writes();
    return ctx.unit_score_or_zero(exercise_id());
  });
  auto exercise_score_count = ui::use_memo([ctx, exercise_id] {
    (void)ctx.engine_writes();
    return ctx.recent_score_count(exercise_id());
  });
  // Named for its caption; it labels the score of the exercise on screen.
  auto lesson_score_label = ui::use_memo([ctx, exercise_score] {
    const float score = ctx.engine() ? exercise_score() : 0.1F;
    return utils::score_label(ctx.settings().show_score_labels, false, score);
  });

  // A new exercise starts at the top of the page, where the title, the score and the
  // intervention warning are: the last one may have been scrolled to its buttons. Its title
  // takes the focus from the button that moved on, which a new button may now stand in for.
  auto& scrolled_for = ui::use_ref<std::optional<std::uint64_t>>(std::nullopt);
  if (const std::uint64_t shown = ctx.exercises_shown(); scrolled_for != shown) {
    scrolled_for = shown;
    ui::scroll_to_top();
    ui::focus(kTitleId);
  }

  const auto& current = ctx.current();
  const std::string title = utils::lesson_display_name(current.exercise_id);
  const std::size_t items = current.items.size();
  ui::Element examples;
  if (items > 0 || !ctx.batch().empty()) {
    std::vector<ui::Element> list;
    list.reserve(items);
    for (std::size_t index = 0; index < items; ++index) {
      list.push_back(ui::component(exercise_example::ExerciseExample,
                                   exercise_example::ExerciseExampleProps{index}));
    }
    examples = fragment(std::move(list));
  } else {
    examples = div({.cls = kNoticeText}, text("No lessons available"));
  }

  return div(
      {.cls = "flex flex-col items-center h-full m-5 p-2"},
      div({.cls = "flex flex-row text-2xl mt-4 w-[90%] items-center"}, div({.cls = kGrow}),
          // A ring for the keyboard's focus only: after a click it would only frame the title.
          i({.cls = "focus-visible:outline-2 focus-visible:outline-offset-8 "
                    "focus-visible:outline-amber-600",
             .id = kTitleId,
             .attrs = {{"tabindex", "-1"}}},
            text(title)),
          div({.cls = kGrow})),
      div({.cls = "flex flex-row text-l w-[90%] mt-4 mb-2"}, div({.cls = kGrow}),
          div({.cls = "p-2",
               .dangerous_inner_html =
                   "Lesson type: <b> " + lesson_type_text(current.lesson_type) + " </b>"}),
          div({.cls = kBasis6}), div({.cls = "p-2"}, text("Lesson score: " + lesson_score_label())),
          ui::component(instructions::Instructions), div({.cls = kGrow})),
      ui::component(intervention_warning::InterventionWarning,
                    intervention_warning::InterventionWarningProps{
                        current.exercise_id, exercise_score(), exercise_score_count()}),
      div({.cls = "flex flex-col m-2 p-2 border-b-2 border-t-2 items-center w-[90%]"},
          std::move(examples)),
      div({.cls = "m-2 p-2"}, text("Mastered " + std::to_string(marked_count()) + " of " +
                                   std::to_string(item_count()) + " examples")),
      div({.cls = "flex flex-row items-center w-full m-2 pb-6"}, div({.cls = kBasis16}),
          ui::component(master_course::MasterCourse), div({.cls = kBasis2}),
          ui::component(master_lesson::MasterLesson), div({.cls = kBasis2}),
          ui::component(skip_lesson::SkipLesson), div({.cls = kGrow}),
          ui::component(next_lesson::NextLesson), div({.cls = kBasis16})),
      div({.cls = kGrow}));
}

}  // namespace ludora::components::exercise
