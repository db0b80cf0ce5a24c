/*
 * Decides from a score and its count whether to warn, and does so only for exercise ids whose
 * inner part is unit_id::kWords. The level picks one of two red boxes built by the same helper,
 * and level 0 renders nothing.
 */
#include "ludora/components/intervention_warning.hpp"

#include "ludora/unit_id.hpp"

namespace ludora::components::intervention_warning {

// Checked from the stricter level down: a score of 2.4 with 6 scores gives 2, the same score with
// 5 scores gives 1, and 3.2 gives 0 at any count.
int intervention_level(float score, std::size_t score_count) {
  // Comparisons with a NaN are false, so it falls through to 0.
  if (score_count >= 6 && score <= 2.5F) return 2;
  if (score_count >= 3 && score <= 3.0F) return 1;
  return 0;
}

ui::Element InterventionWarning(const InterventionWarningProps& props) {
  using namespace ui::html;
  if (!unit_id::has_inner_part(props.exercise_id.str(), unit_id::kWords)) return ui::empty();
  auto box = [](const char* cls, const char* message) {
    return div({.cls = cls}, div({.cls = "ml-2 mr-4 text-2xl"}, text("⚠️")),
               div({}, text(message)));
  };
  // Any level other than 1 or 2 takes the default branch and renders nothing.
  switch (intervention_level(props.score, props.score_count)) {
    case 1:
      return box(
          "flex flex-row bg-red-600 text-amber-100 text-l mx-20 my-6 p-4 shadow-md/30 "
          "max-w-[60lvw]",
          "If the student performs poorly on this exercise, consider providing a Tier 2 "
          "intervention to detect and correct deficits in phonemic awareness. See the manual for "
          "detailed instructions.");
    case 2:
      return box(
          "flex flex-row bg-red-700 text-amber-100 text-l mx-20 my-6 p-4 shadow-lg/30 "
          "max-w-[60lvw]",
          "If the student performs poorly on this exercise, consider providing a Tier 3 "
          "intervention to detect and correct deficits in phonemic awareness and include "
          "additional multisensory support. See the manual for detailed instructions.");
    default:
      return ui::empty();
  }
}

}  // namespace ludora::components::intervention_warning
