/*
 * Shows the Open panel while the shared context has no engine, and the current exercise once a
 * library is open.
 */
#include "ludora/views/practice.hpp"

#include "ludora/components/exercise.hpp"
#include "ludora/components/open.hpp"
#include "ludora/context.hpp"
#include "ui/hooks.hpp"

namespace ludora::views::practice {

ui::Element Practice() {
  const auto& ctx = ui::use_context<context::AppContext>();
  if (!ctx.engine()) return ui::component(components::open::Open);
  return ui::component(components::exercise::Exercise);
}

}  // namespace ludora::views::practice
