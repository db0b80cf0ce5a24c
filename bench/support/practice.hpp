// A library folder with some practice behind it, for the application's benchmarks: a fresh
// folder's first batch holds the welcome letter alone.
#pragma once

#include <cstdlib>
#include <filesystem>

#include "ludora/context.hpp"

namespace ludora::bench {

// Opens `folder` and presses "Next lesson" `turns` times, marking every item right but one
// in ten, so the child moves on through the courses.
inline void practise(const std::filesystem::path& folder, int turns) {
  const context::AppContext context = context::AppContext::create();
  if (!context.open_library(folder)) std::abort();
  for (int turn = 0; turn < turns; ++turn) {
    {
      auto shown = context.current.write();
      for (std::size_t i = 0; i < shown->items.size(); ++i) {
        shown->items[i].correct = (i + static_cast<std::size_t>(turn)) % 10 != 0;
      }
    }
    if (!context.next_exercise(true)) std::abort();
  }
}

}  // namespace ludora::bench
