// The decoder's way from an identifier's text to its handle, cheaper than the identifier table
// for the repeats a library is full of.
//
// Every identifier is interned through one batch, which holds the identifier table's lock for
// the whole decode (letting go now and then). At a large library that table is far out of the
// cache, so cheaper ways to a handle come first:
// - Most repeats come close together (a manifest's own id after its key, the lesson and course
//   of neighbouring exercises): the last few handles are compared.
// - The encoder puts map keys and set elements in byte order, so each field walks forward
//   through the units in the type map's order: the handle is searched for from where the
//   field's walk stands, in a few comparisons of neighbouring texts.
// - A small table of handles by hash, which stays in the cache, answers the other repeats of a
//   small library (dependencies, which point back).
// None relies on the order: a text not found these ways is interned as usual.
//
// Internal to serialized_library/. Belongs to one decode on the thread that runs it (its batch
// holds the identifier table's lock).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "vantu/interned_string.hpp"

namespace vantu::serialized {

class IdentifierLookup {
 public:
  // `expected` is the number of identifiers the decode is believed to meet.
  explicit IdentifierLookup(std::size_t expected) : batch_(expected) {
    recent_.fill(empty_);
    seen_.assign(kSeen, Seen{0, empty_});
  }

  // One handle of the empty text, to copy instead of asking the identifier table.
  const InternedString& empty() const { return empty_; }

  // The next field walks the type map's keys from the first.
  void start_field() {
    cursor_ = 0;
    walk_misses_ = 0;
  }

  // While the type map is read, its keys are kept in the order read, for the later fields'
  // walks.
  void start_type_map(std::size_t expected) {
    order_.reserve(expected);
    recording_ = true;
  }
  void end_type_map() { recording_ = false; }

  InternedString intern(std::string_view text) {
    if (text.empty()) return empty_;
    if (recording_) {
      const InternedString handle = batch_.intern(text, hash_text(text));
      order_.push_back(handle);
      return handle;
    }
    for (const InternedString r : recent_) {
      if (same_text(r, text)) return r;
    }
    InternedString handle = empty_;
    if (!walk_ahead(text, handle)) {
      const std::uint64_t h = hash_text(text);
      Seen& seen = seen_[h % kSeen];
      if (seen.hash == h && same_text(seen.handle, text)) {
        handle = seen.handle;
      } else {
        handle = batch_.intern(text, h);
        seen = {h, handle};
      }
    }
    recent_[next_recent_++ % kRecent] = handle;
    return handle;
  }

 private:
  // Identifiers share long prefixes and differ near the end, so the last bytes go first.
  static bool same_text(InternedString handle, std::string_view text) {
    const std::string_view stored = handle.str();
    if (stored.size() != text.size()) return false;
    const std::size_t n = text.size();
    if (n >= 8) {
      std::uint64_t a;
      std::uint64_t b;
      std::memcpy(&a, stored.data() + n - 8, 8);
      std::memcpy(&b, text.data() + n - 8, 8);
      if (a != b) return false;
    }
    return std::memcmp(stored.data(), text.data(), n) == 0;
  }

  static int compare_text(InternedString handle, std::string_view text) {
    const std::string_view stored = handle.str();
    const std::size_t n = std::min(stored.size(), text.size());
    const int c = n == 0 ? 0 : std::memcmp(stored.data(), text.data(), n);
    if (c != 0) return c;
    return stored.size() < text.size() ? -1 : stored.size() > text.size() ? 1 : 0;
  }

  // A field whose identifiers do not follow the type map's order (dependencies point back to
  // earlier units) stops searching along it after a run of misses.
  static constexpr std::size_t kMissesBeforeGivingUp = 16;

  bool walk_ahead(std::string_view text, InternedString& out) {
    if (walk_misses_ == kMissesBeforeGivingUp) return false;
    if (find_ahead(text, out)) {
      walk_misses_ = 0;
      return true;
    }
    ++walk_misses_;
    return false;
  }

  // Searches the type map's keys from the cursor on, no further than kSearchAhead: doubling
  // steps until one passes the text, then halving. On a hit the cursor moves past it.
  static constexpr std::size_t kSearchAhead = 256;
  bool find_ahead(std::string_view text, InternedString& out) {
    if (cursor_ >= order_.size()) return false;
    int c = compare_text(order_[cursor_], text);
    if (c > 0) return false;  // behind the walk
    const std::size_t n = std::min(order_.size(), cursor_ + kSearchAhead);
    std::size_t lo = cursor_;  // order_[lo] <= text
    std::size_t hi = n;        // order_[hi] > text, or the end of the search
    for (std::size_t step = 1; c < 0; step *= 2) {
      const std::size_t next = lo + step;
      if (next >= n) break;
      c = compare_text(order_[next], text);
      if (c > 0) {
        hi = next;
      } else {
        lo = next;
      }
      if (c >= 0) break;
    }
    while (c != 0 && hi - lo > 1) {
      const std::size_t mid = lo + (hi - lo) / 2;
      c = compare_text(order_[mid], text);
      if (c > 0) {
        hi = mid;
      } else {
        lo = mid;
      }
    }
    if (c != 0) return false;
    out = order_[lo];
    cursor_ = lo + 1;
    return true;
  }

  const InternedString empty_;
  InternBatch batch_;
  std::vector<InternedString> order_;  // the type map's keys, in the order read
  std::size_t cursor_ = 0;             // where the current field's walk stands in order_
  std::size_t walk_misses_ = 0;        // searches along order_ that failed in a row
  bool recording_ = false;             // reading the type map
  static constexpr std::size_t kRecent = 4;
  struct Seen {
    std::uint64_t hash;
    InternedString handle;
  };
  static constexpr std::size_t kSeen = 1024;
  std::vector<Seen> seen_;
  std::array<InternedString, kRecent> recent_;
  std::size_t next_recent_ = 0;
};

}  // namespace vantu::serialized
