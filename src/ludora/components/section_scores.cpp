/*
 * Renders a titled, foldable section of course score rows. The fold state is a local signal that
 * folding_header toggles. While it is open, a column header and one CourseScore per identifier are
 * built, in the order of props.
 */
#include "ludora/components/section_scores.hpp"

#include "ludora/components/classes.hpp"
#include "ludora/components/course_score.hpp"
#include "ludora/components/folding_header.hpp"
#include "ui/hooks.hpp"

namespace ludora::components::section_scores {

ui::Element SectionScores(const SectionScoresProps& props) {
  using namespace ui::html;
  auto expanded = ui::use_signal(false);
  // Read once per render so that the header and the body agree on one value.
  const bool open = expanded();
  return div({.cls = "flex flex-col items-left"},
             folding_header("mx-2 my-4 p-2 text-xl border-b-2", props.title, expanded, open, "w-6"),
             when(open, [&] {
               std::vector<ui::Element> rows;
               rows.reserve(props.ids.size());
               for (const vantu::InternedString& id : props.ids) {
                 rows.push_back(
                     ui::component(course_score::CourseScore, course_score::CourseScoreProps{id}));
               }
               return div(
                   {.cls = "mx-6"},
                   div({.cls = "flex flex-row m-2 p-2 text-xl border-b-1"}, div({}, text("Course")),
                       div({.cls = kGrow}), div({}, text("Score")), div({.cls = "w-6"})),
                   std::move(rows));
             }));
}

}  // namespace ludora::components::section_scores
