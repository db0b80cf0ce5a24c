// Where errors go: the nearest error boundary above the failing handler, render or memo; the
// runtime's root boundary when there is no other; stderr when no runtime runs or the memo's
// component is gone.
#include <cstdio>
#include <optional>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "ui/error.hpp"
#include "ui/hooks.hpp"
#include "ui/instance.hpp"
#include "ui/runtime_impl.hpp"

namespace ui {
namespace {

// What an error boundary gives its subtree: where errors go.
struct BoundaryHandle {
  Signal<std::optional<std::string>> error;
};

// The default display of the last error above its children. The children stay mounted, so
// dismissing the error loses no state (the root boundary holds the whole application).
class BoundarySpec final : public detail::ComponentSpec {
 public:
  explicit BoundarySpec(std::vector<Element> children) : children_(std::move(children)) {}
  bool same_component(const ComponentSpec& other) const override {
    return dynamic_cast<const BoundarySpec*>(&other) != nullptr;
  }
  // Children are elements, which do not compare: a boundary follows its parent's renders.
  bool same_props(const ComponentSpec&) const override { return false; }
  Element render() const override {
    auto error = use_signal<std::optional<std::string>>(std::nullopt);
    provide_context(BoundaryHandle{error});
    const std::optional<std::string>& message = error();
    return fragment(ui::when(message.has_value(),
                             [&] {
                               using namespace html;
                               return div({.cls = kErrorClass, .attrs = {{"role", "alert"}}},
                                          div({.cls = kErrorMessageClass}, text(*message)),
                                          button({.cls = kErrorDismissClass,
                                                  .onclick = [error] { error.set(std::nullopt); }},
                                                 text(kErrorDismissText)));
                             }),
                    fragment(children_));
  }

 private:
  std::vector<Element> children_;
};

}  // namespace

namespace detail {

void report_to(Instance* from, std::string message) {
  if (from != nullptr) {
    if (auto handle = from->find_context(std::type_index(typeid(BoundaryHandle)))) {
      static_cast<BoundaryHandle*>(handle.get())->error.set(std::move(message));
      return;
    }
  }
  std::fprintf(stderr, "ui: unhandled error: %s\n", message.c_str());
}

void report_memo_error(OwnerId owner, std::string message) {
  if (owner == kNoOwner) {
    report_error(std::move(message));
  } else if (Instance* instance = find_instance(owner)) {
    report_to(instance, std::move(message));
  } else {
    // Its component left the tree; whatever took its place has nothing to do with it.
    std::fprintf(stderr, "ui: error in a memo of a removed component: %s\n", message.c_str());
  }
}

}  // namespace detail

void report_error(std::string message) {
  detail::Instance* target = detail::g_error_target;
  if (target == nullptr && detail::g_active != nullptr && detail::g_active->root)
    target = detail::g_active->root->instance.get();
  detail::report_to(target, std::move(message));
}

Element error_boundary(std::vector<Element> children) {
  return detail::component_element(std::make_shared<BoundarySpec>(std::move(children)), {});
}

}  // namespace ui
