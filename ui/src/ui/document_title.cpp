// The document's title: a stack of the mounted head::title elements over the application's
// name. The title mounted last shows; when it leaves, the one it covered comes back. The
// page hears of the title only when it changes, at the end of the flush.
#include <algorithm>

#include "ui/runtime_impl.hpp"

namespace ui {

void Runtime::Impl::add_title(Node& n) {
  titles.push_back(&n);
  titles_changed = true;
}

void Runtime::Impl::retitle(Node& n, std::string title) {
  n.tag = std::move(title);
  titles_changed = true;
}

void Runtime::Impl::drop_title(const Node& n) {
  std::erase(titles, &n);
  titles_changed = true;
}

void Runtime::Impl::send_title() {
  if (!titles_changed) return;
  titles_changed = false;
  const std::string& title = titles.empty() ? base_title : titles.back()->tag;
  if (shown_title == title) return;
  shown_title = title;
  emit({.op = Mutation::Op::SetTitle, .value = title});
}

}  // namespace ui
