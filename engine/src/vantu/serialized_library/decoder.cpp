// The decoder of the library's binary form (see serialized_library.hpp): one front-to-back pass
// over the bytes that builds every value in place and interns each identifier as it meets it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "vantu/serialized_library.hpp"
#include "vantu/serialized_library/identifier_lookup.hpp"
#include "vantu/serialized_library/layout.hpp"
#include "vantu/utf8.hpp"

namespace vantu {
namespace {

using namespace serialized;

// A count from the bytes never reserves more than this on its own.
constexpr std::size_t kMaxReserveBytes = 1024 * 1024;

// A cursor over the bytes. Every read returns false after recording why.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes)
      : begin_(bytes.data()),
        p_(bytes.data()),
        end_(bytes.data() + bytes.size()),
        ids_(expected_identifiers()),
        empty_(ids_.empty()) {}

  std::size_t consumed() const { return static_cast<std::size_t>(p_ - begin_); }
  DecodeError take_error() { return std::move(*error_); }

  bool read(SerializedCourseLibrary& library) {
    return for_fields(library, [this](auto& field) {
      ids_.start_field();
      return this->read(field);
    });
  }

 private:
  std::size_t remaining() const { return static_cast<std::size_t>(end_ - p_); }

  // The library opens with the type map, whose count is the number of units: nearly every
  // identifier the decode meets. The count is believed only up to one unit per 128 bytes (a
  // unit takes hundreds), so a damaged count grows the identifier table (which is never
  // freed) no more than the bytes warrant.
  std::size_t expected_identifiers() const {
    std::uint64_t units = 0;
    if (p_ != end_ && *p_ <= 250) {
      units = *p_;
    } else if (p_ != end_) {
      const std::size_t payload = payload_size(*p_);
      if (payload != 0 && remaining() >= 1 + payload) units = little_endian(p_ + 1, payload);
    }
    return static_cast<std::size_t>(std::min<std::uint64_t>(units, remaining() / 128));
  }

  // A value to read into. Identifiers start as a copy of one empty handle, which spares a
  // call into the identifier table for every default-constructed one.
  template <class T>
  T blank() const {
    if constexpr (std::is_same_v<T, InternedString>) {
      return empty_;
    } else if constexpr (std::is_same_v<T, data::CourseManifest>) {
      return T{empty_, {}, {}, {}, {}, {}, {}, {}, {}, {}};
    } else if constexpr (std::is_same_v<T, data::LessonManifest>) {
      return T{empty_, {}, {}, empty_, {}, {}, {}, {}, {}};
    } else if constexpr (std::is_same_v<T, data::ExerciseManifest>) {
      return T{empty_, empty_, empty_, {}, {}, {}, {}};
    } else {
      return T{};
    }
  }

  // Converts into blank<T>(), so that a map builds its new value in place.
  struct Blank {
    const Reader* reader;
    template <class T>
    operator T() const {
      return reader->blank<T>();
    }
  };

  bool fail(DecodeError e) {
    error_.emplace(std::move(e));
    return false;
  }

  // The one-byte form, which nearly every length and count takes, is read inline.
  template <unsigned Bits>
  bool varint(std::uint64_t& out) {
    if (p_ != end_ && *p_ <= 250) [[likely]] {
      out = *p_++;
      return true;
    }
    return long_varint<Bits>(out);
  }

  template <unsigned Bits>
  [[gnu::noinline]] bool long_varint(std::uint64_t& out) {
    if (p_ == end_) return fail(DecodeError::truncated(1));
    const std::uint8_t first = *p_;
    const std::size_t payload = payload_size(first);
    if (payload == 0 || (Bits < 64 && payload == 8)) {
      return fail(DecodeError::invalid_integer_encoding(Bits, first));
    }
    if (remaining() < 1 + payload) {
      return fail(DecodeError::truncated(1 + payload - remaining()));
    }
    out = little_endian(p_ + 1, payload);
    p_ += 1 + payload;
    return true;
  }

  // The bytes after a first byte above 250; 0 for the rejected forms.
  static std::size_t payload_size(std::uint8_t first) {
    return first == 251 ? 2 : first == 252 ? 4 : first == 253 ? 8 : 0;
  }

  static std::uint64_t little_endian(const std::uint8_t* p, std::size_t n) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < n; ++i) value |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return value;
  }

  bool variant_index(std::uint32_t variants, std::uint32_t& out) {
    std::uint64_t index;
    if (!varint<32>(index)) return false;
    if (index >= variants) {
      return fail(DecodeError::invalid_variant_index(static_cast<std::uint32_t>(index), variants));
    }
    out = static_cast<std::uint32_t>(index);
    return true;
  }

  // Room for at most `count` elements of T, never more than kMaxReserveBytes, and never
  // more elements than bytes remain (each element takes at least one byte).
  template <class T>
  std::size_t reservation(std::uint64_t count) const {
    const std::uint64_t cap = std::min<std::uint64_t>(kMaxReserveBytes / sizeof(T), remaining());
    return static_cast<std::size_t>(std::min(count, cap));
  }

  bool text(std::string_view& out) {
    std::uint64_t n;
    if (!varint<64>(n)) return false;
    if (n > remaining()) return fail(DecodeError::truncated(n - remaining()));
    const auto len = static_cast<std::size_t>(n);
    const std::string_view view(reinterpret_cast<const char*>(p_), len);
    if (auto fault = utf8::first_fault(view)) {
      return fail(DecodeError::invalid_utf8(fault->valid_up_to, fault->error_len));
    }
    out = view;
    p_ += len;
    return true;
  }

  bool read(std::string& out) {
    std::string_view view;
    if (!text(view)) return false;
    out.assign(view);
    return true;
  }

  bool read(InternedString& out) {
    std::string_view view;
    if (!text(view)) return false;
    out = ids_.intern(view);
    return true;
  }

  bool read(std::uint64_t& out) { return varint<64>(out); }

  bool read(bool& out) {
    if (p_ == end_) return fail(DecodeError::truncated(1));
    const std::uint8_t b = *p_;
    if (b > 1) return fail(DecodeError::invalid_boolean(b));
    ++p_;
    out = b == 1;
    return true;
  }

  template <class E>
  requires std::is_enum_v<E>
  bool read(E& out) {
    static_assert(kEnumVariants<E> > 0);
    std::uint32_t index;
    if (!variant_index(kEnumVariants<E>, index)) return false;
    out = static_cast<E>(index);
    return true;
  }

  template <class T>
  bool read(std::optional<T>& out) {
    if (p_ == end_) return fail(DecodeError::truncated(1));
    const std::uint8_t tag = *p_;
    if (tag > 1) return fail(DecodeError::invalid_optional_tag(tag));
    ++p_;
    if (tag == 0) {
      out.reset();
      return true;
    }
    return read(out.emplace());
  }

  template <class A, class B>
  bool read(std::pair<A, B>& out) {
    return read(out.first) && read(out.second);
  }

  template <class T>
  bool read(std::vector<T>& out) {
    std::uint64_t count;
    if (!varint<64>(count)) return false;
    out.clear();
    out.reserve(reservation<T>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
      if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, InternedString>) {
        // Texts are built in place from the bytes.
        std::string_view view;
        if (!text(view)) return false;
        if constexpr (std::is_same_v<T, std::string>) {
          out.emplace_back(view);
        } else {
          out.push_back(ids_.intern(view));
        }
      } else {
        if (!read(out.emplace_back(blank<T>()))) return false;
      }
    }
    return true;
  }

  bool read(UstrSet& out) {
    std::uint64_t count;
    if (!varint<64>(count)) return false;
    out.clear();
    out.reserve(reservation<InternedString>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
      InternedString element = empty_;
      if (!read(element)) return false;
      out.insert(element);
    }
    return true;
  }

  // Unordered and ordered maps alike: a repeated key keeps the later value.
  template <class M>
  bool read_map(M& out) {
    std::uint64_t count;
    if (!varint<64>(count)) return false;
    out.clear();
    if constexpr (requires { out.reserve(std::size_t{}); }) {
      out.reserve(reservation<typename M::value_type>(count));
    }
    for (std::uint64_t i = 0; i < count; ++i) {
      auto key = blank<typename M::key_type>();
      if (!read(key)) return false;
      // The value is read in place; a repeated key reads into a fresh value that then
      // replaces the earlier one.
      auto [it, inserted] = out.try_emplace(std::move(key), Blank{this});
      if (inserted) {
        if (!read(it->second)) return false;
      } else {
        auto value = blank<typename M::mapped_type>();
        if (!read(value)) return false;
        it->second = std::move(value);
      }
    }
    return true;
  }

  template <class V>
  bool read(UstrMap<V>& out) {
    return read_map(out);
  }
  template <class K, class V>
  bool read(std::map<K, V>& out) {
    return read_map(out);
  }

  bool read(cg::music_piece::MusicPassage& out) {
    if (depth_ == kMaxPassageDepth) return fail(DecodeError::nesting_too_deep(kMaxPassageDepth));
    ++depth_;
    const bool ok = read(out.start) && read(out.end) && read_map(out.sub_passages);
    --depth_;
    return ok;
  }

  // The type map names every unit; its keys are kept in the order read, for the walks of the
  // later fields (see `intern`).
  // The type map names every unit; its keys are kept in the order read, for the walks of the
  // later fields (see IdentifierLookup).
  bool read(graph::InMemoryUnitGraph& graph) {
    return for_fields(graph, [this](auto& field) {
      ids_.start_field();
      if constexpr (std::is_same_v<std::remove_reference_t<decltype(field)>,
                                   UstrMap<data::UnitType>>) {
        ids_.start_type_map(expected_identifiers());
        const bool ok = this->read(field);
        ids_.end_type_map();
        return ok;
      } else {
        return this->read(field);
      }
    });
  }

  template <class... Ts>
  bool read(std::variant<Ts...>& out) {
    std::uint32_t index;
    if (!variant_index(sizeof...(Ts), index)) return false;
    return read_alternative(out, index);
  }

  template <std::size_t I = 0, class V>
  bool read_alternative(V& out, std::uint32_t index) {
    if constexpr (I < std::variant_size_v<V>) {
      if (index == I) return read(out.template emplace<I>());
      return read_alternative<I + 1>(out, index);
    } else {
      return false;
    }
  }

  template <class T>
  requires Record<T> &&(!IsVariant<T>::value) bool read(T& out) {
    if constexpr (kSingleVariantKind<T>) {
      std::uint32_t index;
      if (!variant_index(1, index)) return false;
    }
    return for_fields(out, [this](auto& field) { return this->read(field); });
  }

  const std::uint8_t* begin_;
  const std::uint8_t* p_;
  const std::uint8_t* end_;
  std::size_t depth_ = 0;
  std::optional<DecodeError> error_;
  IdentifierLookup ids_;
  const InternedString empty_;
};

}  // namespace

Result<std::pair<SerializedCourseLibrary, std::size_t>, DecodeError> decode_library_from_slice(
    std::span<const std::uint8_t> bytes) {
  Reader reader(bytes);
  SerializedCourseLibrary library;
  if (!reader.read(library)) return unexpected(reader.take_error());
  const std::size_t consumed = reader.consumed();
  return std::pair{std::move(library), consumed};
}

}  // namespace vantu
