#include "vantu/interned_string.hpp"

#include <xxhash.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace vantu {
namespace {

using Entry = InternedString::Entry;

// Entries live in large blocks that are never freed; the table only points into them. The
// table is open addressing over entry pointers (0 marks a free slot), at most three quarters
// full. The unused top 16 bits of each pointer hold the top 16 bits of its entry's hash, so a
// probe that passes over other entries rarely has to read them.
class Table {
 public:
  Table() : slots_(kInitialSlots, 0) { empty_ = intern_locked("", hash_text("")); }

  const Entry* intern(std::string_view text, std::uint64_t h) {
    if (held_by_this_thread) return intern_locked(text, h);
    waiting_.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard lock(mutex_);
    waiting_.fetch_sub(1, std::memory_order_relaxed);
    return intern_locked(text, h);
  }

  // The caller holds the lock.
  const Entry* intern_locked(std::string_view text, std::uint64_t h) {
    std::uintptr_t& slot = slot_for(text, h);
    if (slot != 0) return entry_of(slot);
    return insert_locked(slot, text, h);
  }

  const Entry* empty() const noexcept { return empty_; }

  // Grows the table once so that `more` entries fit. The caller holds the lock.
  void make_room(std::size_t more) {
    std::size_t slots = slots_.size();
    while (3 * slots < 4 * (count_ + more)) slots *= 2;
    if (slots > slots_.size()) grow(slots);
  }

  bool held() const noexcept { return held_by_this_thread; }

  void lock() {
    mutex_.lock();
    held_by_this_thread = true;
  }
  void unlock() {
    held_by_this_thread = false;
    mutex_.unlock();
  }

  // For a holder of the lock over many texts: when other threads wait to intern, lets them
  // take the lock (a mutex handed back at once would rarely reach them), then takes it again.
  void let_waiters_in() {
    if (waiting_.load(std::memory_order_relaxed) == 0) return;
    unlock();
    for (int i = 0; i < kMaxYields && waiting_.load(std::memory_order_relaxed) != 0; ++i) {
      std::this_thread::yield();
    }
    lock();
  }

 private:
  static constexpr std::size_t kBlockSize = 64 * 1024;
  static constexpr std::size_t kInitialSlots = 1024;
  static constexpr int kMaxYields = 1000;
  static constexpr unsigned kTagShift = 48;
  static constexpr std::uintptr_t kPointerMask = (std::uintptr_t{1} << kTagShift) - 1;

  static std::uintptr_t tag_of(std::uint64_t h) noexcept {
    return static_cast<std::uintptr_t>(h >> kTagShift) << kTagShift;
  }
  static const Entry* entry_of(std::uintptr_t slot) noexcept {
    return reinterpret_cast<const Entry*>(slot & kPointerMask);
  }

  // The slot holding the text's entry, or the free slot where it belongs.
  std::uintptr_t& slot_for(std::string_view text, std::uint64_t h) {
    const std::size_t mask = slots_.size() - 1;
    const std::uintptr_t tag = tag_of(h);
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
      std::uintptr_t& slot = slots_[i];
      if (slot == 0) return slot;
      if ((slot & ~kPointerMask) != tag) continue;
      const Entry* e = entry_of(slot);
      if (e->hash == h && e->size == text.size() &&
          (text.empty() || std::memcmp(e->data, text.data(), text.size()) == 0)) {
        return slot;
      }
    }
  }

  const Entry* insert_locked(std::uintptr_t& slot, std::string_view text, std::uint64_t h) {
    const std::size_t bytes =
        (offsetof(Entry, data) + text.size() + 1 + alignof(Entry) - 1) & ~(alignof(Entry) - 1);
    char* place;
    if (bytes > kBlockSize / 4) {
      blocks_.emplace_back(new char[bytes]);
      place = blocks_.back().get();
    } else {
      if (used_ + bytes > kBlockSize || blocks_.empty() || current_ == nullptr) {
        blocks_.emplace_back(new char[kBlockSize]);
        current_ = blocks_.back().get();
        used_ = 0;
      }
      place = current_ + used_;
      used_ += bytes;
    }
    auto* e = reinterpret_cast<Entry*>(place);
    e->hash = h;
    e->size = text.size();
    if (!text.empty()) std::memcpy(e->data, text.data(), text.size());
    e->data[text.size()] = '\0';
    const auto address = reinterpret_cast<std::uintptr_t>(e);
    if ((address & ~kPointerMask) != 0) std::abort();  // not a user-space address of 48 bits
    slot = address | tag_of(h);
    if (4 * ++count_ > 3 * slots_.size()) grow(2 * slots_.size());
    return e;
  }

  void grow(std::size_t slots) {
    std::vector<std::uintptr_t> old(slots, 0);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const std::uintptr_t slot : old) {
      if (slot == 0) continue;
      std::size_t i = entry_of(slot)->hash & mask;
      while (slots_[i] != 0) i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }

  static thread_local bool held_by_this_thread;

  std::mutex mutex_;
  std::atomic<int> waiting_{0};  // threads in intern() that do not hold the lock yet
  std::vector<std::uintptr_t> slots_;
  std::size_t count_ = 0;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* current_ = nullptr;
  std::size_t used_ = 0;
  const Entry* empty_ = nullptr;
};

thread_local bool Table::held_by_this_thread = false;

Table& table() {
  // Leaked on purpose: handles may be used by static destructors of other objects.
  static Table* t = new Table();
  return *t;
}

}  // namespace

std::uint64_t hash_text(std::string_view text) noexcept {
  return XXH3_64bits(text.data(), text.size());
}

InternedString::InternedString() noexcept : entry_(table().empty()) {}

InternedString::InternedString(std::string_view text)
    : entry_(table().intern(text, hash_text(text))) {}

std::strong_ordering InternedString::operator<=>(const InternedString& other) const noexcept {
  if (entry_ == other.entry_) return std::strong_ordering::equal;
  const std::size_t n = std::min(entry_->size, other.entry_->size);
  const int c = n == 0 ? 0 : std::memcmp(entry_->data, other.entry_->data, n);
  if (c != 0) return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
  return entry_->size <=> other.entry_->size;
}

// A few hundred texts take some microseconds: no thread waits longer than that.
constexpr std::size_t kTextsPerCheck = 256;

InternBatch::InternBatch(std::size_t expected) {
  Table& t = table();
  owns_lock_ = !t.held();  // a batch inside another on the same thread shares its hold
  if (owns_lock_) t.lock();
  t.make_room(expected);
}

InternBatch::~InternBatch() {
  if (owns_lock_) table().unlock();
}

InternedString InternBatch::intern(std::string_view text, std::uint64_t hash) {
  Table& t = table();
  if (owns_lock_ && ++since_check_ == kTextsPerCheck) {
    since_check_ = 0;
    t.let_waiters_in();
  }
  return InternedString(t.intern_locked(text, hash));
}

std::string InternedString::debug() const { return quote_debug(str()); }

// Not the JSON printer's escapes: a debug form, for people, shows \0 and \u{7f}, bytes as given.
std::string quote_debug(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace vantu
