// Stands in for the web view's JavaScript engine: a shared library built without RTTI and
// without the sanitizers, whose own copy of libstdc++'s shared_ptr code is a weak, exported
// symbol that a program's copy would take over if the program exported one.
#include <memory>

namespace {
struct Node {
  virtual ~Node() = default;
};
}  // namespace

extern "C" __attribute__((visibility("default"))) int no_rtti_drop_last_use() {
  auto node = std::make_shared<Node>();
  std::weak_ptr<Node> watcher = node;
  node.reset();  // the last use with a weak reference left: the cold release path
  return watcher.expired() ? 1 : 0;
}
