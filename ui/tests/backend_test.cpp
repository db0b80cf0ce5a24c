/*
 * Tests the backend's boundary helpers through their public functions: how a mutation batch
 * becomes JSON, how an incoming event is parsed back, and the process-wide seams for folder
 * picking, assets and opening outside links. The picker and opener are global hooks, so each test
 * that installs one sets it back to null before returning.
 */
#include "ui/backend.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ui/assets.hpp"

namespace {

using Op = ui::Mutation::Op;

// Each op writes only the members it uses. ScrollToTop drops its id and value, and Focus keeps its
// id but drops name and value, even when those fields are set. Quotes in a value come out escaped,
// and an Insert keeps a before of 0.
TEST(Backend, BatchJsonLeavesOutMembersThatDoNotApply) {
  const std::vector<ui::Mutation> batch = {
      {.op = Op::CreateElement, .id = 2, .name = "div"},
      {.op = Op::CreateText, .id = 3, .value = "a \"quoted\" <text>"},
      {.op = Op::SetAttribute, .id = 2, .name = "class", .value = "grow"},
      {.op = Op::Insert, .id = 3, .parent = 2, .before = 0},
      {.op = Op::Remove, .id = 4},
      {.op = Op::Listen, .id = 2, .name = "click"},
      {.op = Op::PushHistory, .value = "/help"},
      {.op = Op::ScrollToTop, .id = 9, .value = "ignored"},
      {.op = Op::Focus, .id = 9, .name = "ignored", .value = "ignored"},
  };
  EXPECT_EQ(ui::to_json(batch), R"([{"op":"CreateElement","id":2,"name":"div"},)"
                                R"({"op":"CreateText","id":3,"value":"a \"quoted\" <text>"},)"
                                R"({"op":"SetAttribute","id":2,"name":"class","value":"grow"},)"
                                R"({"op":"Insert","id":3,"parent":2,"before":0},)"
                                R"({"op":"Remove","id":4},)"
                                R"({"op":"Listen","id":2,"name":"click"},)"
                                R"({"op":"PushHistory","value":"/help"},)"
                                R"({"op":"ScrollToTop"},)"
                                R"({"op":"Focus","id":9}])");
  // An empty batch is an empty JSON array, not an empty string.
  EXPECT_EQ(ui::to_json({}), "[]");
  // Bytes that are not UTF-8 do not fail the batch.
  EXPECT_NE(ui::to_json({{.op = Op::SetText, .id = 5, .value = "\xFF"}}).find("SetText"),
            std::string::npos);
}

// A missing value parses as an empty string. Each of these gives nullopt: a missing, negative or
// past-32-bit target, an empty type, a value that is not a string, a top-level array, truncated
// text and empty input.
TEST(Backend, EventFromJson) {
  struct Case {
    const char* json;
    std::optional<ui::Event> event;
  };
  const Case table[] = {
      {R"({"target":7,"type":"click"})", ui::Event{.target = 7, .type = "click", .value = ""}},
      {R"({"target":7,"type":"input","value":"ca"})",
       ui::Event{.target = 7, .type = "input", .value = "ca"}},
      {R"({"target":0,"type":"popstate","value":"/help"})",
       ui::Event{.target = 0, .type = "popstate", .value = "/help"}},
      {R"({"type":"click"})", std::nullopt},
      {R"({"target":-1,"type":"click"})", std::nullopt},
      {R"({"target":4294967296,"type":"click"})", std::nullopt},
      {R"({"target":1,"type":""})", std::nullopt},
      {R"({"target":1,"type":"input","value":3})", std::nullopt},
      {R"([1,2])", std::nullopt},
      {R"({"target":1,)", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(ui::event_from_json(c.json), c.event);
  }
}

// With no picker installed, pick_folder gives nullopt. Once one is installed, it receives the
// title unchanged and its answer is returned as is.
TEST(Backend, FolderPickerSeam) {
  ui::set_folder_picker(nullptr);
  EXPECT_EQ(ui::pick_folder("Choose"), std::nullopt);
  std::string asked;
  ui::set_folder_picker([&](const std::string& title) -> std::optional<std::string> {
    asked = title;
    return "/home/tutor/library";
  });
  EXPECT_EQ(ui::pick_folder("Choose"), "/home/tutor/library");
  EXPECT_EQ(asked, "Choose");
  ui::set_folder_picker(nullptr);
}

// With two arguments, the MIME type comes from the name's extension, and a third argument
// overrides it. find_asset ignores a query string, needs the /assets/ prefix that asset_url adds,
// and finds nothing for an unregistered name. mime_type_for ignores letter case and falls back to
// application/octet-stream when there is no extension.
TEST(Assets, RegisteredBytesAreFoundUnderTheirUrl) {
  static constexpr char kCss[] = "body{}";
  ui::register_asset("tailwind.css", kCss);
  ui::register_asset("fonts/Spectral-Regular.ttf", "ttf-bytes");
  ui::register_asset("blob", "x", "application/x-custom");
  EXPECT_EQ(ui::asset_url("fonts/Spectral-Regular.ttf"), "/assets/fonts/Spectral-Regular.ttf");
  const auto css = ui::find_asset(ui::asset_url("tailwind.css"));
  ASSERT_TRUE(css);
  EXPECT_EQ(css->bytes, "body{}");
  EXPECT_EQ(css->mime_type, "text/css");
  EXPECT_EQ(ui::find_asset("/assets/fonts/Spectral-Regular.ttf?v=1")->mime_type, "font/ttf");
  EXPECT_EQ(ui::find_asset("/assets/blob")->mime_type, "application/x-custom");
  EXPECT_FALSE(ui::find_asset("/assets/missing.png"));
  EXPECT_FALSE(ui::find_asset("/tailwind.css"));
  EXPECT_EQ(ui::mime_type_for("cover.PNG"), "image/png");
  EXPECT_EQ(ui::mime_type_for("README"), "application/octet-stream");
}

// With no opener, open_external refuses everything. With one, only http and https addresses are
// handed on, in any letter case and with something after the slashes. Other schemes, a scheme
// without slashes, a bare path and the empty string return false and never reach the opener.
TEST(Backend, OnlyWebAddressesAreOpenedOutside) {
  std::vector<std::string> opened;
  ui::set_external_opener(nullptr);
  EXPECT_FALSE(ui::open_external("https://en.wiktionary.org/wiki/cat"));
  ui::set_external_opener([&](const std::string& uri) { opened.push_back(uri); });
  const std::pair<const char*, bool> table[] = {
      {"https://en.wiktionary.org/wiki/cat", true},
      {"http://example.org/", true},
      {"HTTPS://EXAMPLE.ORG/a?b#c", true},
      {"https://", false},
      {"https:example.org", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ludora://app/help", false},
      {"mailto:tutor@example.org", false},
      {"/help", false},
      {"", false},
  };
  for (const auto& [uri, opens] : table) {
    SCOPED_TRACE(uri);
    EXPECT_EQ(ui::open_external(uri), opens);
  }
  // The opener saw exactly the accepted addresses, in the order they were tried.
  EXPECT_EQ(opened, (std::vector<std::string>{"https://en.wiktionary.org/wiki/cat",
                                              "http://example.org/", "HTTPS://EXAMPLE.ORG/a?b#c"}));
  ui::set_external_opener(nullptr);
}

}  // namespace
