// Identifier-keyed tables for the look-ups that a walk over a large library makes by the
// hundred thousand: UstrFlatTable, the one open-addressing table, and UstrFlatMap on top of it
// (the graph view keeps its index in a UstrFlatTable of its own slots).
//
// They hash the handle, not the text: a handle's hash needs no read of its table entry, which
// at a large library is a cache miss of its own. Handles differ from run to run, so these
// tables give no iteration: nothing can come to depend on their order.
//
// Threading: none of their own. Const look-ups may run on many threads at once; a change needs
// the table to itself, as a standard container does.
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

// Open addressing with linear probing, at most half full, over slots that hold their key.
// A `Slot` has a `key` and a `taken()` test; a default-made slot is free. The slot carries the
// value itself, so that a hit costs one memory access.
// `Allocator` holds the slots: HugePageAllocator for a table that lives long and grows with
// the library (a short-lived one would pay for fresh pages at every use).
template <class Slot, template <class> class Allocator = std::allocator>
class UstrFlatTable {
 public:
  // Keys held.
  std::size_t size() const noexcept { return size_; }
  // Slots, taken or free; none until the first key or reserve.
  std::size_t slots() const noexcept { return slots_.size(); }

  // Room for `n` keys without growing.
  void reserve(std::size_t n) {
    std::size_t want = slots_.empty() ? 16 : slots_.size();
    while (want < 2 * n) want *= 2;
    if (want != slots_.size()) rehash(want);
  }

  // The key's slot, or the free slot where it would go. The table must have slots.
  const Slot& probe(InternedString key) const noexcept {
    for (std::size_t i = handle_hash(key) & mask_;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (!slot.taken() || slot.key == key) return slot;
    }
  }
  Slot& probe(InternedString key) noexcept {
    return const_cast<Slot&>(std::as_const(*this).probe(key));
  }
  // Where the key's probe starts, to fetch ahead. The table must have slots.
  const Slot* home(InternedString key) const noexcept { return &slots_[handle_hash(key) & mask_]; }

  // The key's slot, and whether the key was added by this call. An added slot holds the key
  // and is counted, but the caller makes it taken before the table is used again.
  std::pair<Slot*, bool> claim(InternedString key) {
    if (slots_.empty()) rehash(16);
    Slot& slot = probe(key);
    if (slot.taken()) return {&slot, false};
    return {&add(slot, key), true};
  }

  // Adds the key in `free_slot`, the free slot that probe(key) gave, or, when the table is
  // full, in its slot after the table grew. The result is as claim's for an added key.
  Slot& add(Slot& free_slot, InternedString key) {
    if (2 * (size_ + 1) <= slots_.size()) return add_at(free_slot, key);
    rehash(2 * slots_.size());
    return add_at(probe(key), key);
  }

  // Frees the key's slot; false when the key was not there.
  bool erase(InternedString key) noexcept {
    if (size_ == 0) return false;
    Slot* hole = &probe(key);
    if (!hole->taken()) return false;
    // Later members of the probe run move back, so that no run has a gap.
    std::size_t at = static_cast<std::size_t>(hole - slots_.data());
    for (std::size_t next = (at + 1) & mask_; slots_[next].taken(); next = (next + 1) & mask_) {
      const std::size_t home = handle_hash(slots_[next].key) & mask_;
      // The member may fill the hole when its home is not inside (hole, next].
      const bool home_after_hole = ((next - home) & mask_) < ((next - at) & mask_);
      if (home_after_hole) continue;
      slots_[at] = std::move(slots_[next]);
      at = next;
    }
    slots_[at] = Slot{};
    --size_;
    return true;
  }

  void clear() noexcept {
    slots_.clear();
    mask_ = 0;
    size_ = 0;
  }

 private:
  Slot& add_at(Slot& slot, InternedString key) noexcept {
    slot.key = key;
    ++size_;
    return slot;
  }

  void rehash(std::size_t count) {
    // Copies of one free slot: a default key costs a call of its own.
    Slots old(count, Slot{});
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    for (Slot& moved : old) {
      if (moved.taken()) probe(moved.key) = std::move(moved);
    }
  }

  using Slots = std::vector<Slot, Allocator<Slot>>;
  Slots slots_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
};

// A map from identifiers to values of `V`, in a UstrFlatTable.
template <class V, template <class> class Allocator = std::allocator>
class UstrFlatMap {
 public:
  std::size_t size() const noexcept { return table_.size(); }
  bool empty() const noexcept { return table_.size() == 0; }

  const V* find(InternedString key) const noexcept {
    if (table_.size() == 0) return nullptr;
    const Slot& slot = table_.probe(key);
    return slot.full ? &slot.value : nullptr;
  }
  V* find(InternedString key) noexcept { return const_cast<V*>(std::as_const(*this).find(key)); }
  bool contains(InternedString key) const noexcept { return find(key) != nullptr; }

  V& insert_or_assign(InternedString key, V value) {
    Slot& slot = *table_.claim(key).first;
    slot.value = std::move(value);
    slot.full = true;
    return slot.value;
  }

  // The key's value, and whether it was added (with `value`) by this call.
  std::pair<V*, bool> try_emplace(InternedString key, V value) {
    auto [slot, added] = table_.claim(key);
    if (added) {
      slot->value = std::move(value);
      slot->full = true;
    }
    return {&slot->value, added};
  }

  // Removes the key; false when it was not there.
  bool erase(InternedString key) noexcept { return table_.erase(key); }

  void clear() noexcept { table_.clear(); }

 private:
  struct Slot {
    InternedString key;
    V value{};
    bool full = false;
    bool taken() const noexcept { return full; }
  };

  UstrFlatTable<Slot, Allocator> table_;
};

}  // namespace vantu
