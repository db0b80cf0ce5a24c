#include "vantu/serialized_library.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <type_traits>
#include <variant>

namespace vantu {
namespace {

namespace cg = data::course_generator;

// A count from the bytes never reserves more than this on its own.
constexpr std::size_t kMaxReserveBytes = 1024 * 1024;

// ---------------------------------------------------------------------------------------
// Record layouts, shared by the reader and the writer. `f` is called on every field in
// binary order and returns false to stop.

template <class T, class U>
concept Same = std::same_as<std::remove_const_t<T>, U>;

template <class G, class F>
requires Same<G, graph::InMemoryUnitGraph>
bool for_fields(G& g, F&& f) {
  return f(g.type_map) && f(g.course_lesson_map) && f(g.starting_lessons_map) &&
         f(g.lesson_course_map) && f(g.lesson_exercise_map) && f(g.exercise_lesson_map) &&
         f(g.dependency_graph) && f(g.dependent_graph) && f(g.dependency_sinks) &&
         f(g.superseded_graph) && f(g.superseding_graph);
}

template <class L, class F>
requires Same<L, SerializedCourseLibrary>
bool for_fields(L& l, F&& f) {
  return f(l.graph) && f(l.courses) && f(l.lessons) && f(l.exercises);
}

template <class M, class F>
requires Same<M, data::CourseManifest>
bool for_fields(M& m, F&& f) {
  return f(m.id) && f(m.name) && f(m.dependencies) && f(m.superseded) && f(m.description) &&
         f(m.aux_strings) && f(m.metadata) && f(m.extra_asset) && f(m.instructions) &&
         f(m.generator);
}

template <class M, class F>
requires Same<M, data::LessonManifest>
bool for_fields(M& m, F&& f) {
  return f(m.id) && f(m.dependencies) && f(m.superseded) && f(m.course_id) && f(m.name) &&
         f(m.description) && f(m.metadata) && f(m.extra_asset) && f(m.instructions);
}

template <class M, class F>
requires Same<M, data::ExerciseManifest>
bool for_fields(M& m, F&& f) {
  return f(m.id) && f(m.lesson_id) && f(m.course_id) && f(m.name) && f(m.description) &&
         f(m.exercise_type) && f(m.exercise_asset);
}

template <class A, class F>
requires Same<A, data::MarkdownAsset>
bool for_fields(A& a, F&& f) { return f(a.path); }
template <class A, class F>
requires Same<A, data::InlinedAsset>
bool for_fields(A& a, F&& f) { return f(a.content); }
template <class A, class F>
requires Same<A, data::InlinedUniqueAsset>
bool for_fields(A& a, F&& f) { return f(a.content); }

template <class A, class F>
requires Same<A, data::FlashcardAsset>
bool for_fields(A& a, F&& f) { return f(a.front) && f(a.back); }

template <class A, class F>
requires Same<A, data::LiteracyAsset>
bool for_fields(A& a, F&& f) { return f(a.lesson_type) && f(a.examples) && f(a.second_examples); }

template <class A, class F>
requires Same<A, data::SoundSliceAsset>
bool for_fields(A& a, F&& f) { return f(a.link) && f(a.description) && f(a.backup); }

template <class A, class F>
requires Same<A, data::TranscriptionLinkAsset>
bool for_fields(A& a, F&& f) { return f(a.text) && f(a.link); }

template <class G, class F>
requires Same<G, cg::SimpleGenerator>
bool for_fields(G&, F&&) { return true; }
template <class G, class F>
requires Same<G, cg::literacy::LiteracyConfig>
bool for_fields(G& g, F&& f) { return f(g.generate_dictation); }

template <class A, class F>
requires Same<A, cg::music_piece::SoundFile>
bool for_fields(A& a, F&& f) { return f(a.path); }
template <class A, class F>
requires Same<A, cg::music_piece::ScoreFile>
bool for_fields(A& a, F&& f) { return f(a.path); }
template <class G, class F>
requires Same<G, cg::music_piece::MusicPieceConfig>
bool for_fields(G& g, F&& f) { return f(g.music_asset) && f(g.passages); }
// MusicPassage is read and written by hand: it carries the nesting depth.

template <class L, class F>
requires Same<L, cg::transcription::TranscriptionLink>
bool for_fields(L& l, F&& f) { return f(l.url); }
template <class A, class F>
requires Same<A, cg::transcription::TranscriptionAsset>
bool for_fields(A& a, F&& f) {
  return f(a.short_id) && f(a.track_name) && f(a.artist_name) && f(a.album_name) && f(a.duration) &&
         f(a.external_link);
}
template <class P, class F>
requires Same<P, cg::transcription::TranscriptionPassages>
bool for_fields(P& p, F&& f) { return f(p.asset) && f(p.intervals); }
template <class G, class F>
requires Same<G, cg::transcription::TranscriptionConfig>
bool for_fields(G& g, F&& f) {
  return f(g.inlined_dependencies) && f(g.improvisation_instructions) && f(g.passages) &&
         f(g.skip_advanced_lessons) && f(g.skip_singing_lessons);
}

struct AnyField {
  template <class T>
  bool operator()(T&) const {
    return true;
  }
};
template <class T>
concept Record = requires(T& t) {
  for_fields(t, AnyField{});
};

// Records that are closed kinds of one variant: their index 0 comes before their fields.
template <class T>
constexpr bool kSingleVariantKind = std::is_same_v<T, cg::transcription::TranscriptionLink> ||
                                    std::is_same_v<T, cg::transcription::TranscriptionAsset>;

// Enumerations without data, with their number of variants.
template <class E>
constexpr std::uint32_t kEnumVariants = 0;
template <>
constexpr std::uint32_t kEnumVariants<data::UnitType> = 3;
template <>
constexpr std::uint32_t kEnumVariants<data::ExerciseType> = 2;
template <>
constexpr std::uint32_t kEnumVariants<cg::literacy::LiteracyLessonType> = 2;

template <class T>
struct IsVariant : std::false_type {};
template <class... Ts>
struct IsVariant<std::variant<Ts...>> : std::true_type {};

// ---------------------------------------------------------------------------------------
// UTF-8 validation (well-formed sequences only: no overlong forms, surrogates or values
// above U+10FFFF). Reports the offset of the first bad byte and, when the string does not
// end inside it, the length of the bad sequence.

struct Utf8Fault {
  std::size_t valid_up_to;
  std::optional<std::size_t> error_len;
};

inline bool is_continuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

std::optional<Utf8Fault> check_utf8_slow(const std::uint8_t* s, std::size_t n, std::size_t i) {
  while (i < n) {
    const std::uint8_t b = s[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t width;
    std::uint8_t lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      width = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      width = 3;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      width = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      return Utf8Fault{i, 1};
    }
    for (std::size_t k = 1; k < width; ++k) {
      if (i + k >= n) return Utf8Fault{i, std::nullopt};
      const std::uint8_t c = s[i + k];
      const bool ok = k == 1 ? (c >= lo && c <= hi) : is_continuation(c);
      if (!ok) return Utf8Fault{i, k};
    }
    i += width;
  }
  return std::nullopt;
}

inline std::optional<Utf8Fault> check_utf8(const std::uint8_t* s, std::size_t n) {
  std::size_t i = 0;
  // Identifiers and examples are nearly always ASCII: test eight bytes at a time.
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, s + i, 8);
    if (word & 0x8080808080808080ULL) break;
  }
  if (i + 8 > n && i < n && n >= 8) {
    // Every block was ASCII: the last eight bytes cover the tail, overlapping checked ones.
    std::uint64_t word;
    std::memcpy(&word, s + n - 8, 8);
    if (!(word & 0x8080808080808080ULL)) return std::nullopt;
  }
  for (; i < n; ++i) {
    if (s[i] & 0x80) return check_utf8_slow(s, n, i);
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------
// The reader: a cursor over the bytes. Every read returns false after recording why.

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes)
      : begin_(bytes.data()),
        p_(bytes.data()),
        end_(bytes.data() + bytes.size()),
        batch_(expected_identifiers()) {
    recent_.fill(empty_);
    seen_.assign(kSeen, Seen{0, empty_});
  }

  std::size_t consumed() const { return static_cast<std::size_t>(p_ - begin_); }
  DecodeError take_error() { return std::move(*error_); }

  bool read(SerializedCourseLibrary& library) {
    return for_fields(library, [this](auto& field) {
      start_walk();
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
    if (auto fault = check_utf8(p_, len)) {
      return fail(DecodeError::invalid_utf8(fault->valid_up_to, fault->error_len));
    }
    out = std::string_view(reinterpret_cast<const char*>(p_), len);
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
    out = intern(view);
    return true;
  }

  // Every identifier is interned through one batch, which holds the identifier table's lock
  // for the whole decode (letting go now and then). At a large library that table is far
  // out of the cache, so cheaper ways to a handle come first:
  // - Most repeats come close together (a manifest's own id after its key, the lesson and
  //   course of neighbouring exercises): the last few handles are compared.
  // - The writer puts map keys and set elements in byte order, so each field walks forward
  //   through the units in the type map's order: the handle is searched for from where the
  //   field's walk stands, in a few comparisons of neighbouring texts.
  // - A small table of handles by hash, which stays in the cache, answers the other repeats
  //   of a small library (dependencies, which point back).
  // None relies on the order: a text not found these ways is interned as usual.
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

  void start_walk() {
    cursor_ = 0;
    walk_misses_ = 0;
  }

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
          out.push_back(intern(view));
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
  bool read(graph::InMemoryUnitGraph& graph) {
    return for_fields(graph, [this](auto& field) {
      start_walk();
      if constexpr (std::is_same_v<std::remove_reference_t<decltype(field)>,
                                   UstrMap<data::UnitType>>) {
        order_.reserve(expected_identifiers());
        recording_ = true;
        const bool ok = this->read(field);
        recording_ = false;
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

  const InternedString empty_;
  const std::uint8_t* begin_;
  const std::uint8_t* p_;
  const std::uint8_t* end_;
  std::size_t depth_ = 0;
  std::optional<DecodeError> error_;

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

// ---------------------------------------------------------------------------------------
// The writer: the same forms, integers in their shortest form.

class Writer {
 public:
  std::vector<std::uint8_t> take() { return std::move(out_); }

  void write(const SerializedCourseLibrary& library) {
    for_fields(library, [this](const auto& field) { return this->write(field); });
  }

 private:
  void put(std::uint8_t b) { out_.push_back(b); }

  void put_le(std::uint64_t v, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) put(static_cast<std::uint8_t>(v >> (8 * i)));
  }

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

  template <class E>
  requires std::is_enum_v<E>
  bool write(E e) {
    varint(static_cast<std::uint32_t>(e));
    return true;
  }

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

  bool write(const UstrSet& set) {
    std::vector<InternedString> sorted(set.begin(), set.end());
    std::sort(sorted.begin(), sorted.end());
    return write(sorted);
  }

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

  template <class K, class V>
  bool write(const std::map<K, V>& map) {
    varint(map.size());
    for (const auto& [key, value] : map) {
      write(key);
      write(value);
    }
    return true;
  }

  bool write(const cg::music_piece::MusicPassage& p) {
    return write(p.start) && write(p.end) && write(p.sub_passages);
  }

  template <class... Ts>
  bool write(const std::variant<Ts...>& v) {
    varint(static_cast<std::uint32_t>(v.index()));
    return std::visit([this](const auto& alternative) { return this->write(alternative); }, v);
  }

  template <class T>
  requires Record<T> &&(!IsVariant<T>::value) bool write(const T& record) {
    if constexpr (kSingleVariantKind<T>) varint(0);
    return for_fields(record, [this](const auto& field) { return this->write(field); });
  }

  std::vector<std::uint8_t> out_;
};

}  // namespace

// ---------------------------------------------------------------------------------------

DecodeError DecodeError::truncated(std::uint64_t missing_bytes) {
  DecodeError e(Kind::Truncated);
  e.missing_ = missing_bytes;
  return e;
}

DecodeError DecodeError::invalid_integer_encoding(unsigned target_bits, std::uint8_t first_byte) {
  DecodeError e(Kind::InvalidIntegerEncoding);
  e.target_bits_ = target_bits;
  e.byte_ = first_byte;
  return e;
}

DecodeError DecodeError::invalid_optional_tag(std::uint8_t tag) {
  DecodeError e(Kind::InvalidOptionalTag);
  e.byte_ = tag;
  return e;
}

DecodeError DecodeError::invalid_boolean(std::uint8_t byte) {
  DecodeError e(Kind::InvalidBoolean);
  e.byte_ = byte;
  return e;
}

DecodeError DecodeError::invalid_utf8(std::size_t valid_up_to,
                                      std::optional<std::size_t> error_len) {
  DecodeError e(Kind::InvalidUtf8);
  e.valid_up_to_ = valid_up_to;
  e.error_len_ = error_len;
  return e;
}

DecodeError DecodeError::invalid_variant_index(std::uint32_t index, std::uint32_t variants) {
  DecodeError e(Kind::InvalidVariantIndex);
  e.index_ = index;
  e.variants_ = variants;
  return e;
}

DecodeError DecodeError::nesting_too_deep(std::size_t limit) {
  DecodeError e(Kind::NestingTooDeep);
  e.depth_limit_ = limit;
  return e;
}

std::string DecodeError::display() const {
  switch (kind_) {
    case Kind::Truncated:
      return fmt::format("unexpected end of input: {} more byte{} needed", missing_,
                         missing_ == 1 ? "" : "s");
    case Kind::InvalidIntegerEncoding: {
      const char* form = byte_ == 253   ? "the 64-bit form"
                         : byte_ == 254 ? "the 128-bit form"
                                        : "a reserved form";
      return fmt::format(
          "invalid integer encoding: first byte {} ({}) cannot start a {}-bit integer", byte_, form,
          target_bits_);
    }
    case Kind::InvalidOptionalTag:
      return fmt::format("invalid optional tag: found {}, expected 0 to 1", byte_);
    case Kind::InvalidBoolean:
      return fmt::format("invalid boolean: found byte {}, expected 0 or 1", byte_);
    case Kind::InvalidUtf8:
      if (error_len_) {
        return fmt::format("invalid UTF-8 in a string: invalid sequence of {} byte{} at offset {}",
                           *error_len_, *error_len_ == 1 ? "" : "s", valid_up_to_);
      }
      return fmt::format(
          "invalid UTF-8 in a string: incomplete sequence at offset {} at the end of the string",
          valid_up_to_);
    case Kind::InvalidVariantIndex:
      return fmt::format("invalid value: integer `{}`, expected variant index 0 <= i < {}", index_,
                         variants_);
    case Kind::NestingTooDeep:
      return fmt::format("music passages nested deeper than {} levels", depth_limit_);
  }
  return "invalid course library";
}

std::string DecodeError::debug() const {
  static constexpr const char* kNames[] = {
      "Truncated",   "InvalidIntegerEncoding", "InvalidOptionalTag", "InvalidBoolean",
      "InvalidUtf8", "InvalidVariantIndex",    "NestingTooDeep"};
  return fmt::format("DecodeError::{}({})", kNames[static_cast<int>(kind_)],
                     quote_debug(display()));
}

Result<std::pair<SerializedCourseLibrary, std::size_t>, DecodeError> decode_library_from_slice(
    std::span<const std::uint8_t> bytes) {
  Reader reader(bytes);
  SerializedCourseLibrary library;
  if (!reader.read(library)) return unexpected(reader.take_error());
  const std::size_t consumed = reader.consumed();
  return std::pair{std::move(library), consumed};
}

std::vector<std::uint8_t> encode_library(const SerializedCourseLibrary& library) {
  Writer writer;
  writer.write(library);
  return writer.take();
}

}  // namespace vantu
