// Unit identifiers: immutable texts interned in one process-wide table.
//
// A value is a single pointer to its table entry, so copying, comparing and hashing take no
// lock and touch no text. Entries are never freed, so a handle never dangles. Interning
// (the constructor from text) takes the table's lock. Thread-safe.
#pragma once

#include <fmt/format.h>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace vantu {

class InternedString {
 public:
  // The empty text.
  InternedString() noexcept;
  explicit InternedString(std::string_view text);

  std::string_view str() const noexcept { return {entry_->data, entry_->size}; }
  std::string to_string() const { return std::string(str()); }
  const char* c_str() const noexcept { return entry_->data; }
  std::size_t size() const noexcept { return entry_->size; }
  bool empty() const noexcept { return entry_->size == 0; }
  // The 64-bit hash of the text, computed once when the text entered the table.
  std::uint64_t hash() const noexcept { return entry_->hash; }

  // Equal texts share one entry, so equality is a comparison of handles.
  bool operator==(const InternedString& other) const noexcept { return entry_ == other.entry_; }
  // Byte order of the texts; a prefix comes before the longer text.
  std::strong_ordering operator<=>(const InternedString& other) const noexcept;

  // The text in double quotes, with quotes, backslashes and control characters escaped.
  std::string debug() const;

  struct Entry {
    std::uint64_t hash;
    std::size_t size;
    char data[1];  // size bytes of text and a terminating NUL
  };

 private:
  friend class InternBatch;
  explicit InternedString(const Entry* entry) noexcept : entry_(entry) {}

  const Entry* entry_;
};

// Interns many texts under one hold of the table's lock, for a decode that interns hundreds
// of thousands. Every few hundred texts it lets threads that wait for the lock take it first.
// While it lives, interning on its thread needs no lock (an InternedString built from text
// there goes straight to the table). Belongs to the thread that made it; a batch made inside
// another on that thread shares the outer one's hold.
class InternBatch {
 public:
  // Room for `expected` more texts is made at once, instead of growing the table as they come.
  explicit InternBatch(std::size_t expected = 0);
  ~InternBatch();
  InternBatch(const InternBatch&) = delete;
  InternBatch& operator=(const InternBatch&) = delete;

  // `hash` is hash_text(text), computed by the caller.
  InternedString intern(std::string_view text, std::uint64_t hash);

 private:
  std::size_t since_check_ = 0;
  bool owns_lock_ = false;
};

// The hash used for every identifier text (also by the table itself).
std::uint64_t hash_text(std::string_view text) noexcept;

// Quotes a text for a debug form: "…" with \" \\ \n \r \t and \u{…} for other controls.
std::string quote_debug(std::string_view text);

}  // namespace vantu

template <>
struct std::hash<vantu::InternedString> {
  std::size_t operator()(const vantu::InternedString& s) const noexcept {
    return static_cast<std::size_t>(s.hash());
  }
};

namespace vantu {

// Maps and sets keyed by identifiers; they hash by the stored hash.
template <class V>
using UstrMap = std::unordered_map<InternedString, V>;
using UstrSet = std::unordered_set<InternedString>;

}  // namespace vantu

template <>
struct fmt::formatter<vantu::InternedString> : fmt::formatter<std::string_view> {
  template <class Ctx>
  auto format(const vantu::InternedString& s, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(s.str(), ctx);
  }
};
