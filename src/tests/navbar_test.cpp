#include "ludora/components/navbar.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ludora/app.hpp"
#include "ludora/components/navbar_link.hpp"
#include "ludora/fonts.hpp"
#include "ludora/route.hpp"
#include "support/practice_fixture.hpp"
#include "ui/backend.hpp"
#include "ui/router.hpp"

namespace ludora {
namespace {

using components::navbar_link::kCurrentLinkClass;
using components::navbar_link::kLinkClass;
using testing::PracticeTest;
using testing::Provide;

ui::Element Routes() { return ui::router<Route>(); }

// The navigation bar's row: its links' texts, and "|" for the spacer.
std::vector<std::string> bar(const ui::TestDom& dom) {
  const auto rows = dom.by_class("mt-5");
  if (rows.size() != 1) return {"no single bar"};
  std::vector<std::string> out;
  for (const auto* child : rows[0]->children) {
    if (child->tag == "a")
      out.push_back(ui::TestDom::text_of(*child));
    else if (child->has_class("grow") && child->children.empty())
      out.push_back("|");
    else
      out.push_back("?" + child->tag);
  }
  return out;
}

// Answers the folder dialog with `answer` for the length of a test.
class FolderAnswer {
 public:
  explicit FolderAnswer(std::optional<std::string> answer) {
    ui::set_folder_picker([this, answer](const std::string& title) {
      titles.push_back(title);
      return answer;
    });
  }
  ~FolderAnswer() { ui::set_folder_picker(nullptr); }
  std::vector<std::string> titles;
};

using NavbarTest = PracticeTest;

TEST_F(NavbarTest, ThreeLinksAndASpacerUntilALibraryOpensThroughTheDialog) {
  ui::TestApp app(App, "/practice");
  EXPECT_EQ(bar(app.dom), (std::vector<std::string>{"Home", "Practice", "|", "Help"}));

  {
    FolderAnswer cancelled(std::nullopt);
    ASSERT_TRUE(app.click_text("Select folder"));
    EXPECT_EQ(cancelled.titles, std::vector<std::string>{""});  // the dialog has no title
  }
  {
    FolderAnswer empty(std::string{});
    ASSERT_TRUE(app.click_text("Select folder"));
  }
  EXPECT_EQ(bar(app.dom), (std::vector<std::string>{"Home", "Practice", "|", "Help"}));
  EXPECT_FALSE(app.dom.by_text("Welcome to Ludora!").empty());
  EXPECT_FALSE(std::filesystem::exists(folder() / ".vantu"));

  FolderAnswer chosen(folder().string());
  ASSERT_TRUE(app.click_text("Select folder"));
  EXPECT_EQ(bar(app.dom), (std::vector<std::string>{"Home", "Practice", "Dictionary", "|", "Scores",
                                                    "Settings", "Help"}));
  EXPECT_TRUE(app.dom.by_text("Welcome to Ludora!").empty());
  EXPECT_FALSE(app.dom.by_text("Next lesson").empty());
  EXPECT_TRUE(std::filesystem::exists(folder() / ".vantu" / "practice_stats.db"));
  EXPECT_TRUE(app.dom.faults().empty());
}

TEST_F(NavbarTest, AFolderThatCannotBeOpenedShowsTheErrorAndKeepsTheWelcome) {
  const auto file = folder() / "not-a-folder";
  std::ofstream(file) << "x";
  ui::TestApp app(App, "/practice");
  FolderAnswer chosen(file.string());
  ASSERT_TRUE(app.click_text("Select folder"));
  const auto errors = testing::texts_of_class(app.dom, ui::kErrorMessageClass);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_FALSE(errors[0].empty());
  EXPECT_FALSE(app.dom.by_text("Select folder").empty());
  EXPECT_EQ(bar(app.dom), (std::vector<std::string>{"Home", "Practice", "|", "Help"}));
}

TEST_F(NavbarTest, TheCurrentRoutesLinkIsUnderlined) {
  open();
  const std::vector<std::pair<std::string, std::string>> routes = {
      {"/", "Home"},         {"/practice", "Practice"}, {"/dictionary", "Dictionary"},
      {"/scores", "Scores"}, {"/settings", "Settings"}, {"/help", "Help"}};
  for (const auto& [path, label] : routes) {
    ui::TestApp app(Provide<Routes>, path);
    // The bar's links only: a screen may hold links of its own (the manual's).
    std::vector<const ui::TestDom::Node*> links;
    for (const auto* a : app.dom.by_tag("a")) {
      if (a->parent != nullptr && a->parent->has_class("ml-10")) links.push_back(a);
    }
    ASSERT_EQ(links.size(), 6u) << path;
    for (const auto* link : links) {
      const bool current = ui::TestDom::text_of(*link) == label;
      EXPECT_EQ(link->attr("class"), current ? kCurrentLinkClass : kLinkClass)
          << path << ": " << ui::TestDom::text_of(*link);
    }
  }
}

TEST_F(NavbarTest, ALinkClickMovesTheUnderline) {
  open();
  ui::TestApp app(Provide<Routes>, "/");
  ASSERT_TRUE(app.click_text("Scores"));
  EXPECT_EQ(app.dom.history().back(), "/scores");
  for (const auto* link : app.dom.by_tag("a")) {
    const bool scores = ui::TestDom::text_of(*link) == "Scores";
    EXPECT_EQ(link->attr("class"), scores ? kCurrentLinkClass : kLinkClass);
  }
}

TEST_F(NavbarTest, PathsShowTheirScreenOrTheRoutersError) {
  struct Case {
    std::string path;
    std::string shown;  // a text the screen shows; empty for the router's error
  };
  const std::vector<Case> cases = {
      {"/practice?x=1#top", "Welcome to Ludora!"},
      {"/practice/", "Welcome to Ludora!"},
      {"/nowhere", ""},
      {"/practice/extra", ""},
  };
  for (const auto& c : cases) {
    ui::TestApp app(App, c.path);
    const auto errors = app.dom.by_class(ui::kRouteErrorClass);
    if (c.shown.empty()) {
      EXPECT_EQ(errors.size(), 1u) << c.path;
      EXPECT_TRUE(app.dom.by_text("Welcome to Ludora!").empty()) << c.path;
    } else {
      EXPECT_TRUE(errors.empty()) << c.path;
      EXPECT_EQ(app.dom.by_text(c.shown).size(), 1u) << c.path;
      EXPECT_EQ(bar(app.dom), (std::vector<std::string>{"Home", "Practice", "|", "Help"}));
    }
  }
}

TEST_F(NavbarTest, TheRootLinksTheIconAndStyleSheetAndDeclaresTheFonts) {
  ui::TestApp app(App, "/");
  const std::string head = app.dom.head_html();
  EXPECT_NE(head.find(R"(<link rel="icon" href="/assets/favicon.ico">)"), std::string::npos)
      << head;
  EXPECT_NE(head.find(R"(<link rel="stylesheet" href="/assets/tailwind.css">)"), std::string::npos)
      << head;
  const auto styles = app.dom.by_tag("style");
  ASSERT_EQ(styles.size(), 1u);
  EXPECT_EQ(ui::TestDom::text_of(*styles[0]), font_faces_css());
  const auto page = app.dom.by_class("h-screen");
  ASSERT_EQ(page.size(), 1u);
  EXPECT_EQ(page[0]->attr("class"),
            "flex flex-col h-screen overflow-auto bg-amber-50 text-amber-950 font-[Spectral]");
}

}  // namespace
}  // namespace ludora
