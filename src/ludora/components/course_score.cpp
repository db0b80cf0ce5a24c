/*
 * Renders one score row: it reads the unit's score and its blacklist mark from the engine, each
 * under its own read hold, then turns them into a label with utils::score_label and the settings'
 * label switch.
 */
#include "ludora/components/course_score.hpp"

#include <optional>
#include <string>

#include "ludora/components/classes.hpp"
#include "ludora/context.hpp"
#include "ludora/utils.hpp"
#include "ui/hooks.hpp"

namespace ludora::components::course_score {

ui::Element CourseScore(const CourseScoreProps& props) {
  using namespace ui::html;
  const auto& ctx = ui::use_context<context::AppContext>();
  const std::optional<context::Engine> engine = ctx.engine();
  // A score or a mark that cannot be read shows as not started and not mastered.
  float score = 0.0F;
  bool marked = false;
  if (engine) {
    {
      const auto vantu = engine->read();
      // The score is used only when the query succeeds and holds a value; an error or an empty
      // result leaves 0.
      if (auto result = vantu->get_unit_score(props.id); result && *result) score = **result;
    }
    {
      const auto vantu = engine->read();
      marked = vantu->blacklisted(props.id);
    }
  }
  const std::string label = utils::score_label(ctx.settings().show_score_labels, marked, score);
  return div({.cls = "flex flex-row"},
             div({.cls = "text-l m-2 p-2"}, text(utils::course_display_name(props.id))),
             div({.cls = kGrow}), div({.cls = "text-l m-2 p-2"}, text(label)), div({.cls = "w-8"}));
}

}  // namespace ludora::components::course_score
