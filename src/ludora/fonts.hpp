// The fonts the application ships and the style text that declares them to the page.
// The records are built once, on first use, and live for the whole run; read them from the UI
// thread (asset URLs come from the UI layer's registry).
#pragma once

#include <span>
#include <string>

namespace ludora {

struct FontFace {
  std::string family;
  std::string weight;  // a CSS font-weight: "normal" or "bold"
  std::string style;   // a CSS font-style: "normal" or "italic"
  std::string url;     // where the page loads the font file from
};

// Spectral regular, bold, italic, then OpenDyslexic regular, bold, italic.
std::span<const FontFace> font_faces();

// One @font-face rule: it starts with a newline and ends with eight spaces.
std::string font_face_rule(const FontFace& font);

// Every font's rule, in the order of font_faces, separated by single newlines.
std::string font_faces_css();

}  // namespace ludora
