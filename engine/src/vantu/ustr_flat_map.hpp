// Identifier-keyed tables for the look-ups that a walk over a large library makes by the
// hundred thousand.
//
// They hash the handle, not the text: a handle's hash needs no read of its table entry, which
// at a large library is a cache miss of its own. Handles differ from run to run, so these
// tables give no iteration: nothing can come to depend on their order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "vantu/huge_pages.hpp"
#include "vantu/interned_string.hpp"

namespace vantu {

// The handle's address, mixed so that neighbouring entries spread over the table.
inline std::size_t handle_hash(InternedString unit) noexcept {
  auto x = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(unit.c_str()));
  x *= 0x9E3779B97F4A7C15ULL;
  return static_cast<std::size_t>(x ^ (x >> 29));
}

// Open addressing with linear probing, the value held in its slot, at most half full.
// `Allocator` holds the slots: HugePageAllocator for a table that lives long and grows with
// the library (a short-lived one would pay for fresh pages at every use).
template <class V, template <class> class Allocator = std::allocator>
class UstrFlatMap {
 public:
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }

  const V* find(InternedString key) const noexcept {
    if (size_ == 0) return nullptr;
    const Slot& slot = slots_[probe(key)];
    return slot.full ? &slot.value : nullptr;
  }
  V* find(InternedString key) noexcept { return const_cast<V*>(std::as_const(*this).find(key)); }
  bool contains(InternedString key) const noexcept { return find(key) != nullptr; }

  V& insert_or_assign(InternedString key, V value) {
    auto [slot, inserted] = try_emplace(key, std::move(value));
    if (!inserted) *slot = std::move(value);
    return *slot;
  }

  // The key's value, and whether it was added (with `value`) by this call.
  std::pair<V*, bool> try_emplace(InternedString key, V value) {
    if (V* found = find(key)) return {found, false};
    if (2 * (size_ + 1) > slots_.size()) grow();
    Slot& slot = slots_[probe(key)];
    slot.key = key;
    slot.value = std::move(value);
    slot.full = true;
    ++size_;
    return {&slot.value, true};
  }

  // Removes the key; false when it was not there.
  bool erase(InternedString key) noexcept {
    if (size_ == 0) return false;
    std::size_t hole = probe(key);
    if (!slots_[hole].full) return false;
    // Later members of the probe run move back, so that no run has a gap.
    for (std::size_t next = (hole + 1) & mask_; slots_[next].full; next = (next + 1) & mask_) {
      const std::size_t home = handle_hash(slots_[next].key) & mask_;
      // The member may fill the hole when its home is not inside (hole, next].
      const bool home_after_hole = ((next - home) & mask_) < ((next - hole) & mask_);
      if (home_after_hole) continue;
      slots_[hole] = std::move(slots_[next]);
      hole = next;
    }
    slots_[hole] = Slot{};
    --size_;
    return true;
  }

  void clear() noexcept {
    slots_.clear();
    mask_ = 0;
    size_ = 0;
  }

 private:
  struct Slot {
    InternedString key;
    V value{};
    bool full = false;
  };

  // The key's slot, or the free slot where it would go.
  std::size_t probe(InternedString key) const noexcept {
    std::size_t i = handle_hash(key) & mask_;
    while (slots_[i].full && !(slots_[i].key == key)) i = (i + 1) & mask_;
    return i;
  }

  void grow() {
    // Copies of one free slot: a default key costs a call of its own.
    Slots old(slots_.empty() ? 16 : 2 * slots_.size(), Slot{});
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    for (Slot& moved : old) {
      if (moved.full) slots_[probe(moved.key)] = std::move(moved);
    }
  }

  using Slots = std::vector<Slot, Allocator<Slot>>;
  Slots slots_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
};

}  // namespace vantu
