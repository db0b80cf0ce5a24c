#include <gtest/gtest.h>

#include <string>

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
          base + R"("></iframe></div>)");
}

TEST_F(HomeDictionaryTest, TheFrameFollowsEveryKeystrokeAndAVisitStartsEmpty) {
  mount(Dictionary);
  const std::string base(ludora::links::kDictionaryBaseAddress);
  const auto* input = dom().by_tag("input").at(0);
  // One input event per character; the frame loads each text on the way.
  struct Key {
    char key;
    const char* src;
  };
  for (const Key& k :
       {Key{'c', "c"}, Key{'a', "ca"}, Key{'t', "cat"}, Key{' ', "cat "}, Key{'f', "cat f"}}) {
    ASSERT_TRUE(dom().type_into(input, std::string(1, k.key)));
    EXPECT_EQ(frame_src(), base + k.src);
  }
  // Appended as typed, without percent-encoding.
  ASSERT_TRUE(dom().set_value(input, "ice cream?"));
  EXPECT_EQ(frame_src(), base + "ice cream?");
  ASSERT_TRUE(dom().set_value(input, ""));
  EXPECT_EQ(frame_src(), base);

  ASSERT_TRUE(dom().set_value(input, "dog"));
  revisit();
  EXPECT_EQ(frame_src(), base);
  EXPECT_EQ(dom().by_tag("input").at(0)->value, "");
  EXPECT_TRUE(dom().faults().empty());
}

}  // namespace
