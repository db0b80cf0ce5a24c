// Patching a list of children: matched by key where they have one, by order where not; only
// the nodes that leave their relative order move, the others stay where they are.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/instance.hpp"
#include "ui/runtime_impl.hpp"

namespace ui {
namespace {

// The longest increasing subsequence of `seq` (entries < 0 skipped), as a mask.
std::vector<bool> lis_mask(const std::vector<int>& seq) {
  std::vector<int> tails;  // indices into seq
  std::vector<int> prev(seq.size(), -1);
  for (int i = 0; i < static_cast<int>(seq.size()); ++i) {
    if (seq[i] < 0) continue;
    auto it = std::lower_bound(tails.begin(), tails.end(), seq[i],
                               [&](int idx, int v) { return seq[idx] < v; });
    if (it != tails.begin()) prev[i] = *(it - 1);
    if (it == tails.end()) {
      tails.push_back(i);
    } else {
      *it = i;
    }
  }
  std::vector<bool> mask(seq.size(), false);
  for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = prev[i]) mask[i] = true;
  return mask;
}

}  // namespace

void Runtime::Impl::reconcile_children(Node& parent, std::vector<Element>&& next, Instance* owner,
                                       NodeId dom_parent, NodeId end_anchor) {
  auto& old = parent.children;
  const std::size_t old_n = old.size();
  const std::size_t new_n = next.size();

  // Match: common prefix and suffix in place, then the middle by key (keyed children) or by
  // order (the others).
  std::size_t start = 0;
  while (start < old_n && start < new_n && detail::compatible(*old[start], next[start])) ++start;
  std::size_t old_end = old_n;
  std::size_t new_end = new_n;
  while (old_end > start && new_end > start &&
         detail::compatible(*old[old_end - 1], next[new_end - 1])) {
    --old_end;
    --new_end;
  }

  // match[i]: the old index for new child i, or -1.
  std::vector<int> match(new_n, -1);
  for (std::size_t i = 0; i < start; ++i) match[i] = static_cast<int>(i);
  for (std::size_t i = new_end, j = old_end; i < new_n; ++i, ++j) match[i] = static_cast<int>(j);
  std::vector<bool> used(old_n, false);
  for (std::size_t i = 0; i < start; ++i) used[i] = true;
  for (std::size_t j = old_end; j < old_n; ++j) used[j] = true;
  if (start < new_end && start < old_end) {
    std::unordered_map<std::string_view, std::size_t> keyed;
    std::vector<std::size_t> unkeyed;
    for (std::size_t j = start; j < old_end; ++j) {
      if (old[j]->key.empty()) {
        unkeyed.push_back(j);
      } else {
        keyed.emplace(old[j]->key, j);
      }
    }
    std::size_t next_unkeyed = 0;
    for (std::size_t i = start; i < new_end; ++i) {
      std::optional<std::size_t> j;
      if (next[i].key.empty()) {
        if (next_unkeyed < unkeyed.size()) j = unkeyed[next_unkeyed++];
      } else if (auto it = keyed.find(next[i].key); it != keyed.end()) {
        j = it->second;
      }
      if (j && !used[*j] && detail::compatible(*old[*j], next[i])) {
        match[i] = static_cast<int>(*j);
        used[*j] = true;
      }
    }
  }
  for (std::size_t j = 0; j < old_n; ++j) {
    if (!used[j]) forget(*old[j], true);
  }

  // Nodes that keep their relative order stay; the others move.
  std::vector<int> middle(match.begin() + static_cast<std::ptrdiff_t>(start),
                          match.begin() + static_cast<std::ptrdiff_t>(new_end));
  std::vector<bool> stays = lis_mask(middle);

  // Place from the end, so that the anchor (the next sibling's first node) is always final.
  std::vector<std::unique_ptr<Node>> result(new_n);
  NodeId anchor = end_anchor;
  for (std::size_t k = new_n; k-- > 0;) {
    std::unique_ptr<Node> node;
    if (match[k] >= 0) node = std::move(old[static_cast<std::size_t>(match[k])]);
    const bool in_middle = k >= start && k < new_end;
    if (node) {
      patch(*node, std::move(next[k]), dom_parent, anchor);
      if (in_middle && !stays[k - start]) insert_roots(*node, dom_parent, anchor);
    } else {
      node = std::make_unique<Node>();
      create(*node, std::move(next[k]), owner, &parent);
      insert_roots(*node, dom_parent, anchor);
    }
    if (NodeId id = detail::first_dom(*node)) anchor = id;
    result[k] = std::move(node);
  }
  old = std::move(result);
}

}  // namespace ui
