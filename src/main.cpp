// Ludora: one window in which a tutor practises reading and writing with a child.
#include <cstdio>
#include <string_view>

#include "ludora/app.hpp"
#include "ludora/fonts.hpp"
#include "ludora/linked_assets.hpp"
#include "ludora/links.hpp"
#include "ludora/page_policy.hpp"
#include "ui/shell/launch.hpp"
#include "ui/shell/window.hpp"

int main(int argc, char** argv) {
  // Tests that drive the window may put a local page server in place of the online dictionary.
  constexpr std::string_view kLocalDictionary = "--dictionary-address=";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!arg.starts_with(kLocalDictionary)) continue;
    const std::string_view address = arg.substr(kLocalDictionary.size());
    if (!ui::automation_requested(argc, argv) ||
        !ludora::links::use_local_dictionary_for_tests(address)) {
      std::fprintf(stderr,
                   "ludora: --dictionary-address takes http://127.0.0.1:PORT/.../ and only with "
                   "--automation\n");
      return 2;
    }
  }
  ludora::register_linked_assets();
  const std::string policy = ludora::content_security_policy(
      ui::shell::kOrigin, ludora::links::origin_of(ludora::links::dictionary_base_address()),
      ui::inline_hash_source(ludora::font_faces_css()));
  return ui::launch("Ludora", [] { return ui::component(ludora::App); }, argc, argv,
                    {.content_security_policy = policy,
                     .inner_html_sanitizer = ludora::inner_html_sanitizer()});
}
