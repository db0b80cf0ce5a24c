/*
 * Builds the Settings screen and writes its choices back. Each checkbox row reads one Settings
 * flag through a member pointer. A click flips that flag under the settings signal's write lock,
 * then saves through save_settings_if_open, which writes to the open library folder or does
 * nothing when none is open. A failed save is thrown as its UiError. Below the flags sits the
 * mastered courses and lessons list.
 */
#include "ludora/views/settings.hpp"

#include <optional>
#include <string>

#include "ludora/components/classes.hpp"
#include "ludora/components/mastered_list.hpp"
#include "ludora/settings.hpp"
#include "ui/hooks.hpp"

namespace ludora::views::settings {
namespace {

using Flag = bool ludora::settings::Settings::*;

// Flips one flag in memory, then saves; a failed save leaves the flag flipped, and the next
// successful save writes it.
void toggle(const context::AppContext& ctx, Flag flag) {
  {
    // The write guard ends with this block, before the save reads the settings again through peek.
    auto settings = ctx.settings.write();
    (*settings).*flag = !((*settings).*flag);
  }
  if (auto saved = save_settings_if_open(ctx); !saved) throw saved.error();
}

ui::Element checkbox_row(const context::AppContext& ctx, const char* label, Flag flag) {
  using namespace ui::html;
  return div({.cls = "flex flex-row m-4 p-2 text-l"}, text(label),
             input({.cls = "ml-2 m-1 size-4 border border-amber-950 text-amber-900 "
                           "hover:bg-amber-400 shadow-md/30",
                    .type = "checkbox",
                    .checked = ctx.settings().*flag,
                    .onclick = [ctx, flag] { toggle(ctx, flag); }}));
}

}  // namespace

vantu::Result<void, ui::UiError> save_settings_if_open(const context::AppContext& ctx) {
  const std::optional<std::filesystem::path> folder = ctx.library_path.peek();
  if (!folder) return {};
  // The chained error becomes a UiError carrying its alternate display text.
  return ludora::settings::save_settings(ctx.settings.peek(), *folder)
      .map_error([](const vantu::ChainedError& e) { return ui::UiError(e.display_alternate()); });
}

ui::Element Settings() {
  using namespace ui::html;
  using ludora::settings::Settings;
  const auto& ctx = ui::use_context<context::AppContext>();
  return div(
      {.cls = "flex flex-col items-left text-l m-5 p-2"},
      div({}, div({.cls = components::kSectionHeading}, text("Accessibility")),
          checkbox_row(ctx, "Larger font size for examples", &Settings::use_larger_font),
          checkbox_row(ctx, "Dyslexia-friendly font for examples", &Settings::use_dyslexia_font),
          checkbox_row(ctx, "Show score labels (useful to colorblind users)",
                       &Settings::show_score_labels)),
      div({}, div({.cls = components::kSectionHeading}, text("Mastered courses and lessons")),
          div({.cls = "m-4 p-2 text-l"}, ui::component(components::mastered_list::MasteredList))));
}

}  // namespace ludora::views::settings
