// Component tests of the application on the test DOM: a context over the embedded course
// library, opened in a fresh folder, provided to whatever root the test mounts.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ludora/context.hpp"
#include "ui/hooks.hpp"
#include "ui/test_dom.hpp"
#include "vantu/temp_dir.hpp"

namespace ludora::testing {

// The context the mounted root provides; set by the fixture for the length of one test.
inline context::AppContext* provided_context = nullptr;

// Provides provided_context to `Child`.
template <ui::Element (*Child)()>
ui::Element Provide() {
  ui::use_context_provider<context::AppContext>([] { return *provided_context; });
  return ui::component(Child);
}

class PracticeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = vantu::TempDir::create();
    ASSERT_TRUE(dir.has_value());
    folder_.emplace(std::move(*dir));
    provided_context = &ctx;
  }
  void TearDown() override { provided_context = nullptr; }

  void open() {
    auto opened = ctx.open_library(folder_->path());
    ASSERT_TRUE(opened.has_value()) << opened.error().display();
  }
  const std::filesystem::path& folder() const { return folder_->path(); }

  // An exercise on screen with one item per HTML text, all hidden and unmarked.
  void show(std::string_view exercise_id, const std::vector<std::string>& htmls) {
    context::CurrentExercise current;
    current.exercise_id = vantu::InternedString(exercise_id);
    for (const std::string& html : htmls) current.items.push_back({.html = html});
    ctx.current.set(std::move(current));
  }

  std::optional<vantu::TempDir> folder_;
  context::AppContext ctx = context::AppContext::create();
};

// The text of every node, in document order, that matches `cls`.
inline std::vector<std::string> texts_of_class(const ui::TestDom& dom, std::string_view cls) {
  std::vector<std::string> out;
  for (const auto* node : dom.by_class(cls)) out.push_back(ui::TestDom::text_of(*node));
  return out;
}

}  // namespace ludora::testing
