// The encoder of the library's binary form (see serialized_library.hpp), with which the library
// builder writes the embedded library: integers in their shortest form, map keys and set
// elements in byte order.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "vantu/serialized_library.hpp"
#include "vantu/serialized_library/layout.hpp"

namespace vantu {
namespace {

using namespace serialized;

// Appends the binary form to out_, with the overload picked by each field's type. Every overload
// returns true, so the chains in for_fields never stop early while encoding.
class Writer {
 public:
  std::vector<std::uint8_t> take() { return std::move(out_); }

  // The library's top-level fields go out in the order that for_fields in layout.hpp gives.
  void write(const SerializedCourseLibrary& library) {
    for_fields(library, [this](const auto& field) { return this->write(field); });
  }

 private:
  void put(std::uint8_t b) { out_.push_back(b); }

  void put_le(std::uint64_t v, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) put(static_cast<std::uint8_t>(v >> (8 * i)));
  }

  // Values 0 to 250 take one byte. A marker of 251, 252 or 253 is followed by 2, 4 or 8
  // little-endian bytes. For example, 300 (0x012C) becomes 251, 0x2C, 0x01, and 70000 becomes 252
  // and then four bytes.
  void varint(std::uint64_t v) {
    if (v <= 250) {
      put(static_cast<std::uint8_t>(v));
    } else if (v <= 0xFFFF) {
      put(251);
      put_le(v, 2);
    } else if (v <= 0xFFFFFFFF) {
      put(252);
      put_le(v, 4);
    } else {
      put(253);
      put_le(v, 8);
    }
  }

  // The length goes first as a varint, then the raw bytes with no terminator, so an empty text is
  // a single zero byte.
  bool write_text(std::string_view s) {
    varint(s.size());
    out_.insert(out_.end(), s.begin(), s.end());
    return true;
  }

  bool write(const std::string& s) { return write_text(s); }
  bool write(const InternedString& s) { return write_text(s.str()); }
  bool write(std::uint64_t v) {
    varint(v);
    return true;
  }
  bool write(bool b) {
    put(b ? 1 : 0);
    return true;
  }

  // Enumerators are cast to 32 bits and written as varints, so small values take one byte.
  template <class E>
  requires std::is_enum_v<E>
  bool write(E e) {
    varint(static_cast<std::uint32_t>(e));
    return true;
  }

  // A presence byte (1 or 0) comes first, and the value follows only when present.
  template <class T>
  bool write(const std::optional<T>& v) {
    put(v ? 1 : 0);
    if (v) write(*v);
    return true;
  }

  template <class A, class B>
  bool write(const std::pair<A, B>& p) {
    return write(p.first) && write(p.second);
  }

  template <class T>
  bool write(const std::vector<T>& v) {
    varint(v.size());
    for (const T& e : v) write(e);
    return true;
  }

  // The set is copied and sorted with InternedString's ordering, so the bytes do not depend on the
  // set's iteration order.
  bool write(const UstrSet& set) {
    std::vector<InternedString> sorted(set.begin(), set.end());
    std::sort(sorted.begin(), sorted.end());
    return write(sorted);
  }

  // Only pointers to the entries are sorted by key, which avoids copying the values. The count
  // comes first, then each key followed by its value.
  template <class V>
  bool write(const UstrMap<V>& map) {
    std::vector<const typename UstrMap<V>::value_type*> entries;
    entries.reserve(map.size());
    for (const auto& entry : map) entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(),
              [](const auto* a, const auto* b) { return a->first < b->first; });
    varint(entries.size());
    for (const auto* entry : entries) {
      write(entry->first);
      write(entry->second);
    }
    return true;
  }

  // std::map already iterates in its comparator's order, so no sorting is needed here.
  template <class K, class V>
  bool write(const std::map<K, V>& map) {
    varint(map.size());
    for (const auto& [key, value] : map) {
      write(key);
      write(value);
    }
    return true;
  }

  // Writes start and end, then sub_passages as a vector, which calls back into this overload for
  // each nested passage.
  bool write(const cg::music_piece::MusicPassage& p) {
    return write(p.start) && write(p.end) && write(p.sub_passages);
  }

  // The active alternative's index goes first as a varint, then that alternative's own encoding.
  template <class... Ts>
  bool write(const std::variant<Ts...>& v) {
    varint(static_cast<std::uint32_t>(v.index()));
    return std::visit([this](const auto& alternative) { return this->write(alternative); }, v);
  }

  // Covers every type with a for_fields overload except variants. Single-variant kinds get a
  // leading index 0, as if wrapped in a variant with one alternative.
  template <class T>
  requires Record<T> &&(!IsVariant<T>::value) bool write(const T& record) {
    if constexpr (kSingleVariantKind<T>) varint(0);
    return for_fields(record, [this](const auto& field) { return this->write(field); });
  }

  std::vector<std::uint8_t> out_;
};

}  // namespace

// Each call uses a fresh Writer, and its buffer is moved out at the end.
std::vector<std::uint8_t> encode_library(const SerializedCourseLibrary& library) {
  Writer writer;
  writer.write(library);
  return writer.take();
}

}  // namespace vantu
