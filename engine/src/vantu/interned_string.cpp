#include "vantu/interned_string.hpp"

#include <xxhash.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace vantu {
namespace {

using Entry = InternedString::Entry;

// Entries live in large blocks that are never freed; the table only points into them. The
// table is open addressing over entry pointers (null marks a free slot), at most half full.
class Table {
 public:
  Table() : slots_(kInitialSlots, nullptr) {
    const std::uint64_t h = hash_text("");
    empty_ = insert_locked(slot_for("", h), "", h);
  }

  const Entry* intern(std::string_view text) {
    const std::uint64_t h = hash_text(text);
    std::lock_guard lock(mutex_);
    const Entry*& slot = slot_for(text, h);
    if (slot != nullptr) return slot;
    return insert_locked(slot, text, h);
  }

  const Entry* empty() const noexcept { return empty_; }

  std::size_t size() {
    std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  static constexpr std::size_t kBlockSize = 64 * 1024;
  static constexpr std::size_t kInitialSlots = 1024;

  // The slot holding the text's entry, or the free slot where it belongs.
  const Entry*& slot_for(std::string_view text, std::uint64_t h) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
      const Entry*& slot = slots_[i];
      if (slot == nullptr) return slot;
      if (slot->hash == h && slot->size == text.size() &&
          (text.empty() || std::memcmp(slot->data, text.data(), text.size()) == 0)) {
        return slot;
      }
    }
  }

  const Entry* insert_locked(const Entry*& slot, std::string_view text, std::uint64_t h) {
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
    slot = e;
    if (2 * ++count_ > slots_.size()) grow();
    return e;
  }

  void grow() {
    std::vector<const Entry*> old(slots_.size() * 2, nullptr);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Entry* e : old) {
      if (e == nullptr) continue;
      std::size_t i = e->hash & mask;
      while (slots_[i] != nullptr) i = (i + 1) & mask;
      slots_[i] = e;
    }
  }

  std::mutex mutex_;
  std::vector<const Entry*> slots_;
  std::size_t count_ = 0;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* current_ = nullptr;
  std::size_t used_ = 0;
  const Entry* empty_ = nullptr;
};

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

InternedString::InternedString(std::string_view text) : entry_(table().intern(text)) {}

std::strong_ordering InternedString::operator<=>(const InternedString& other) const noexcept {
  if (entry_ == other.entry_) return std::strong_ordering::equal;
  const std::size_t n = std::min(entry_->size, other.entry_->size);
  const int c = n == 0 ? 0 : std::memcmp(entry_->data, other.entry_->data, n);
  if (c != 0) return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
  return entry_->size <=> other.entry_->size;
}

std::string InternedString::debug() const { return quote_debug(str()); }

std::size_t InternedString::table_size() { return table().size(); }

std::string quote_debug(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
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
