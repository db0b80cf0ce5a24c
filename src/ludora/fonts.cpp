/*
 * Builds the six shipped font records once, on first call, with URLs from the UI asset registry,
 * and turns each into an @font-face rule. font_faces_css joins one rule per record into the page's
 * style text.
 */
#include "ludora/fonts.hpp"

#include <array>

#include "ui/assets.hpp"

namespace ludora {

std::span<const FontFace> font_faces() {
  // The static array lives for the whole run, so the returned span stays valid for every caller.
  static const std::array<FontFace, 6> kFonts{{
      {"Spectral", "normal", "normal", ui::asset_url("fonts/Spectral-Regular.ttf")},
      {"Spectral", "bold", "normal", ui::asset_url("fonts/Spectral-Bold.ttf")},
      {"Spectral", "normal", "italic", ui::asset_url("fonts/Spectral-Italic.ttf")},
      {"OpenDyslexic", "normal", "normal", ui::asset_url("fonts/OpenDyslexic-Regular.otf")},
      {"OpenDyslexic", "bold", "normal", ui::asset_url("fonts/OpenDyslexic-Bold.otf")},
      {"OpenDyslexic", "normal", "italic", ui::asset_url("fonts/OpenDyslexic-Italic.otf")},
  }};
  return kFonts;
}

std::string font_face_rule(const FontFace& font) {
  // Every file is declared "truetype", the OpenType ones too; the web view reads both.
  return "\n            @font-face {\n"
         "              font-family: \"" +
         font.family +
         "\";\n"
         "              src: url(\"" +
         font.url +
         "\") format(\"truetype\");\n"
         "              font-weight: " +
         font.weight +
         ";\n"
         "              font-style: " +
         font.style +
         ";\n"
         "            }\n"
         "        ";
}

std::string font_faces_css() {
  std::string css;
  for (const FontFace& font : font_faces()) {
    // The separator goes only between rules: six rules get five extra newlines, and none comes
    // before the first.
    if (!css.empty()) css += '\n';
    css += font_face_rule(font);
  }
  return css;
}

}  // namespace ludora
