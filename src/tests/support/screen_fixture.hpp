// Component tests of the screens: one view mounted on the test DOM under a root that provides
// an application context, optionally over the embedded library opened in a temporary folder.
// Header-only; one mounted screen at a time.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ludora/context.hpp"
#include "ui/hooks.hpp"
#include "ui/signal.hpp"
#include "ui/test_dom.hpp"
#include "vantu/data.hpp"
#include "vantu/graph.hpp"
#include "vantu/interned_string.hpp"
#include "vantu/temp_dir.hpp"

namespace screen_test {

using Node = ui::TestDom::Node;

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the root shows: the view, while `shown` holds; hiding and showing it again is leaving
// the route and coming back.
struct Host {
  ludora::context::AppContext ctx = ludora::context::AppContext::create();
  ui::Element (*view)() = nullptr;
  ui::Signal<bool> shown{true};
};

inline Host*& current_host() {
  static Host* host = nullptr;
  return host;
}

inline ui::Element HostRoot() {
  Host& host = *current_host();
  ui::use_context_provider<ludora::context::AppContext>([&host] { return host.ctx; });
  return ui::when(host.shown(), [&host] { return ui::component(host.view); });
}

class ScreenTest : public ::testing::Test {
 protected:
  static vantu::TempDir make_folder() {
    auto dir = vantu::TempDir::create();
    if (!dir) throw std::runtime_error(dir.error().display_alternate());
    return std::move(*dir);
  }

  void TearDown() override {
    app_.reset();
    current_host() = nullptr;
  }

  // Opens the embedded library in the temporary folder; call before mount.
  void open_library() {
    auto opened = host_.ctx.open_library(folder_.path());
    ASSERT_TRUE(opened) << opened.error().display_alternate();
  }

  void mount(ui::Element (*view)()) {
    host_.view = view;
    current_host() = &host_;
    app_ = std::make_unique<ui::TestApp>(HostRoot);
  }

  void revisit() {
    host_.shown.set(false);
    host_.shown.set(true);
  }

  ui::TestDom& dom() { return app_->dom; }
  std::string html() const { return app_->html(); }

  // The one element showing exactly `text`.
  const Node* only_text(std::string_view text) {
    auto found = dom().by_text(text);
    EXPECT_EQ(found.size(), 1u) << "elements showing \"" << text << "\"";
    return found.empty() ? nullptr : found.front();
  }
  std::vector<std::string> texts_of(const std::vector<const Node*>& nodes) {
    std::vector<std::string> out;
    for (const Node* n : nodes) out.push_back(ui::TestDom::text_of(*n));
    return out;
  }
  static std::string cls(const Node* node) {
    return node == nullptr ? "" : node->attr("class").value_or("");
  }

  const ludora::context::Engine& engine() { return *host_.ctx.engine.peek(); }

  // Records `score` for every exercise of every lesson of `course`.
  void score_course(vantu::InternedString course, vantu::data::MasteryScore score) {
    const auto vantu = engine().read();
    const auto graph = vantu->unit_graph().read();
    const auto lessons = graph->get_course_lessons(course);
    ASSERT_TRUE(lessons && !lessons->empty()) << course.str();
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    for (vantu::InternedString lesson : *lessons) {
      for (vantu::InternedString exercise :
           graph->get_lesson_exercises(lesson).value_or(vantu::UstrSet{})) {
        ASSERT_TRUE(vantu->score_exercise(exercise, score, now));
      }
    }
  }

  // Dropped last, once the engine (in host_) has let go of its files.
  vantu::TempDir folder_ = make_folder();
  Host host_;
  std::unique_ptr<ui::TestApp> app_;
};

}  // namespace screen_test
