// The "Settings" screen: the three accessibility flags, each saved to the open library's
// settings file at the click that changes it, and the list of mastered lessons and courses.
// UI thread only.
#pragma once

#include "ludora/context.hpp"
#include "ui/element.hpp"
#include "ui/error.hpp"
#include "vantu/result.hpp"

namespace ludora::views::settings {

// Saves `settings` to the open library folder's settings file; with no folder open, does
// nothing and succeeds.
vantu::Result<void, ui::UiError> save_settings_if_open(const context::AppContext& ctx);

ui::Element Settings();

}  // namespace ludora::views::settings
