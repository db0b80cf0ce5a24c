/*
 * Tests the `Home` and `Dictionary` views and the dictionary's address encoding. Rendered trees
 * are compared as exact HTML. For the dictionary, typing, replacing or clearing text must point a
 * single iframe at the base address plus the word as one encoded path segment. A fresh visit
 * starts with empty text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ludora/links.hpp"
#include "ludora/views/dictionary.hpp"
#include "ludora/views/home.hpp"
#include "support/screen_fixture.hpp"

namespace {

using ludora::views::dictionary::Dictionary;
using ludora::views::home::Home;

class HomeDictionaryTest : public screen_test::ScreenTest {
 protected:
  std::string frame_src() {
    const auto frames = dom().by_tag("iframe");
    EXPECT_EQ(frames.size(), 1u);
    return frames.empty() ? "" : frames[0]->attr("src").value_or("<none>");
  }
};

TEST_F(HomeDictionaryTest, HomeShowsTheNameAndTheCoverPicture) {
  mount(Home);
  EXPECT_EQ(
      html(),
      R"(<div class="flex flex-col items-center h-full text-amber-950"><div class="grow"></div>)"
      R"(<div class="text-4xl mb-8"><i>Ludora</i></div><div><img class="mx-auto size-[50lvh] )"
      R"(max-w-[80lvw] max-h-[50lvh] object-scale-down" id="logo" src="/assets/cover.png"></div>)"
      R"(<div class="grow"></div></div>)");
}

TEST_F(HomeDictionaryTest, TheDictionaryTree) {
  mount(Dictionary);
  const std::string base(ludora::links::kDictionaryBaseAddress);
  EXPECT_TRUE(base.starts_with("https://"));
  EXPECT_TRUE(base.ends_with("/wiki/"));
  EXPECT_EQ(
      html(),
      R"(<div class="flex flex-col m-10 items-center h-full"><div class="flex flex-row text-xl )"
      R"(w-[80%]"><div class="p-2">Search:</div><input class="text-xl ml-2 mr-2 p-2 w-full )"
      R"(bg-amber-50 border-0 border-b-2 border-amber-950 focus:outline-none focus:ring-0" )"
      R"(spellcheck="false"></div><div class="text-l p-2 mt-4"><i>Powered by Wiktionary</i></div>)"
      R"(<iframe class="m-4 border border-amber-950 h-full w-[90%] shadow-md/30" src=")" +
          base +
          R"(" sandbox="allow-scripts allow-same-origin allow-forms allow-popups">)"
          R"(</iframe></div>)");
}

TEST_F(HomeDictionaryTest, TheFrameFollowsEveryKeystrokeAndAVisitStartsEmpty) {
  mount(Dictionary);
  const std::string base(ludora::links::kDictionaryBaseAddress);
  // Each keystroke sends one input event, and the frame must reflect the text typed so far. A
  // space becomes `%20`.
  const auto* input = dom().by_tag("input").at(0);
  // One input event per character; the frame loads each text on the way.
  struct Key {
    char key;
    const char* src;
  };
  // Each text gets a frame of its own, which no later keystroke navigates.
  std::vector<ui::NodeId> frames{dom().by_tag("iframe").at(0)->id};
  for (const Key& k :
       {Key{'c', "c"}, Key{'a', "ca"}, Key{'t', "cat"}, Key{' ', "cat%20"}, Key{'f', "cat%20f"}}) {
    ASSERT_TRUE(dom().type_into(input, std::string(1, k.key)));
    EXPECT_EQ(frame_src(), base + k.src);
    ASSERT_EQ(dom().by_tag("iframe").size(), 1u);
    // Every keystroke must produce an iframe node with a new id, and every earlier frame node must
    // be gone from the tree.
    const ui::NodeId shown = dom().by_tag("iframe").at(0)->id;
    EXPECT_EQ(std::find(frames.begin(), frames.end(), shown), frames.end()) << k.src;
    for (const ui::NodeId old : frames) EXPECT_EQ(dom().node(old), nullptr) << k.src;
    frames.push_back(shown);
  }
  // One path segment, whatever is typed.
  ASSERT_TRUE(dom().set_value(input, "ice cream?"));
  EXPECT_EQ(frame_src(), base + "ice%20cream%3F");
  ASSERT_TRUE(dom().set_value(input, ""));
  EXPECT_EQ(frame_src(), base);

  ASSERT_TRUE(dom().set_value(input, "dog"));
  // Even after "dog" is typed, a revisit starts with an empty input and the frame at the base
  // address.
  revisit();
  EXPECT_EQ(frame_src(), base);
  EXPECT_EQ(dom().by_tag("input").at(0)->value, "");
  EXPECT_TRUE(dom().faults().empty());
}

// The typed word is one path segment of the dictionary's address: nothing typed can climb out
// of the word pages, start a query or a fragment, or name another host.
TEST(DictionaryAddress, TheWordIsOnePathSegment) {
  using ludora::views::dictionary::dictionary_url;
  using ludora::views::dictionary::encode_path_segment;
  struct Case {
    std::string word;
    std::string segment;
  };
  // Reserved characters, `%`, backslash and NUL are percent-encoded. UTF-8 bytes become uppercase
  // hex, e.g. é → `%C3%A9`. Letters, digits and `.` `_` `-` `~` stay as typed. `%2e%2e` is encoded
  // again rather than decoded. A word that is exactly `.` or `..` becomes empty, so it cannot act
  // as a dot segment, while `...` and `.a` are kept.
  const Case cases[] = {
      {"cat", "cat"},
      {"", ""},
      {"ice cream", "ice%20cream"},
      {"../../outside?x=1#frag", "..%2F..%2Foutside%3Fx%3D1%23frag"},
      {"../x?y#z", "..%2Fx%3Fy%23z"},
      {"100%", "100%25"},
      {"%2e%2e", "%252e%252e"},
      {"café", "caf%C3%A9"},
      {"naïve über", "na%C3%AFve%20%C3%BCber"},
      {"Mr._Tom-s~", "Mr._Tom-s~"},
      {"a+b&c=d", "a%2Bb%26c%3Dd"},
      {"back\\slash", "back%5Cslash"},
      {"//evil.example", "%2F%2Fevil.example"},
      {std::string("nul\0byte", 8), "nul%00byte"},
      {".", ""},
      {"..", ""},
      {"...", "..."},
      {".a", ".a"},
  };
  const std::string base(ludora::links::kDictionaryBaseAddress);
  for (const Case& c : cases) {
    EXPECT_EQ(encode_path_segment(c.word), c.segment) << c.word;
    // The full address is the base followed by the encoded segment, with nothing in between.
    EXPECT_EQ(dictionary_url(c.word), base + c.segment) << c.word;
  }
}

}  // namespace
