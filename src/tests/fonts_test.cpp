/*
 * Pins the exact CSS text produced by `font_face_rule` and `font_faces_css`, whitespace included,
 * and checks that the font-face records are built only once.
 */
#include "ludora/fonts.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FontFacesCss, SixRulesSpectralFirstEachWithItsNewlineAndEightSpaces) {
  // Rebuilds one rule: a leading newline, indented lines, a closing brace line and then eight
  // trailing spaces.
  auto rule = [](const std::string& family, const std::string& file, const std::string& weight,
                 const std::string& style) {
    return "\n            @font-face {\n              font-family: \"" + family +
           "\";\n              src: url(\"/assets/fonts/" + file +
           "\") format(\"truetype\");\n              font-weight: " + weight +
           ";\n              font-style: " + style + ";\n            }\n        ";
  };
  // Six rules are joined by single newlines: three Spectral `.ttf` faces, then three OpenDyslexic
  // `.otf` faces. Every one, the `.otf` files included, declares `format("truetype")`.
  const std::string expected =
      rule("Spectral", "Spectral-Regular.ttf", "normal", "normal") + "\n" +
      rule("Spectral", "Spectral-Bold.ttf", "bold", "normal") + "\n" +
      rule("Spectral", "Spectral-Italic.ttf", "normal", "italic") + "\n" +
      rule("OpenDyslexic", "OpenDyslexic-Regular.otf", "normal", "normal") + "\n" +
      rule("OpenDyslexic", "OpenDyslexic-Bold.otf", "bold", "normal") + "\n" +
      rule("OpenDyslexic", "OpenDyslexic-Italic.otf", "normal", "italic");
  EXPECT_EQ(ludora::font_faces_css(), expected);
}

TEST(FontFacesCss, ARuleIsOneNewlineThenSevenLinesEndingInEightSpaces) {
  const std::string rule = ludora::font_face_rule(
      {.family = "F", .weight = "bold", .style = "italic", .url = "/assets/f.otf"});
  EXPECT_EQ(rule,
            "\n"
            "            @font-face {\n"
            "              font-family: \"F\";\n"
            "              src: url(\"/assets/f.otf\") format(\"truetype\");\n"
            "              font-weight: bold;\n"
            "              font-style: italic;\n"
            "            }\n"
            "        ");
}

TEST(FontFaces, TheRecordsAreBuiltOnce) {
  // Equal data pointers across two calls show that `font_faces()` hands back the same storage each
  // time rather than rebuilding the records.
  EXPECT_EQ(ludora::font_faces().data(), ludora::font_faces().data());
  EXPECT_EQ(ludora::font_faces().size(), 6u);
}

}  // namespace
