// Ludora: one window in which a tutor practises reading and writing with a child.
#include "ludora/app.hpp"
#include "ludora/linked_assets.hpp"
#include "ui/shell/launch.hpp"

int main(int argc, char** argv) {
  ludora::register_linked_assets();
  return ui::launch(
      "Ludora", [] { return ui::component(ludora::App); }, argc, argv);
}
