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

// A text with its hash computed once, so a look-up does not hash the text again.
struct Key {
  std::string_view text;
  std::uint64_t hash;
};

struct EntryHash {
  using is_transparent = void;
  std::size_t operator()(const Key& k) const noexcept { return k.hash; }
  std::size_t operator()(const Entry* e) const noexcept { return e->hash; }
};

struct EntryEq {
  using is_transparent = void;
  static std::string_view view(const Entry* e) noexcept { return {e->data, e->size}; }
  static std::string_view view(const Key& k) noexcept { return k.text; }
  template <class A, class B>
  bool operator()(const A& a, const B& b) const noexcept {
    return view(a) == view(b);
  }
};

// Entries live in large blocks that are never freed; the table only points into them.
class Table {
 public:
  Table() { empty_ = insert_locked("", hash_text("")); }

  const Entry* intern(std::string_view text) {
    const std::uint64_t h = hash_text(text);
    std::lock_guard lock(mutex_);
    if (auto it = set_.find(Key{text, h}); it != set_.end()) return *it;
    return insert_locked(text, h);
  }

  const Entry* empty() const noexcept { return empty_; }

  std::size_t size() {
    std::lock_guard lock(mutex_);
    return set_.size();
  }

 private:
  static constexpr std::size_t kBlockSize = 64 * 1024;

  const Entry* insert_locked(std::string_view text, std::uint64_t h) {
    const std::size_t bytes = (offsetof(Entry, data) + text.size() + 1 + alignof(Entry) - 1) &
                              ~(alignof(Entry) - 1);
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
    set_.insert(e);
    return e;
  }

  std::mutex mutex_;
  std::unordered_set<const Entry*, EntryHash, EntryEq> set_;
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
