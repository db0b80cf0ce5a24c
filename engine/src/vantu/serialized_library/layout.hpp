// The field order of every record in the library's binary form, shared by the decoder and the
// encoder so that the two cannot disagree. `for_fields(record, f)` calls `f` on every field in
// binary order and stops at the first call that returns false.
//
// Internal to serialized_library/. Compile-time only.
#pragma once

#include <concepts>
#include <cstdint>
#include <type_traits>
#include <variant>

#include "vantu/data.hpp"
#include "vantu/graph.hpp"
#include "vantu/serialized_library.hpp"

namespace vantu::serialized {

namespace cg = data::course_generator;

// Matches T with or without const, so one for_fields overload serves both mutable records and
// const ones.
template <class T, class U>
concept Same = std::same_as<std::remove_const_t<T>, U>;

// Eleven graph fields, in this order. The encoder writes and the decoder reads in this sequence,
// so any reordering changes the format and bytes encoded earlier will no longer decode the same
// way.
template <class G, class F>
requires Same<G, graph::InMemoryUnitGraph>
bool for_fields(G& g, F&& f) {
  return f(g.type_map) && f(g.course_lesson_map) && f(g.starting_lessons_map) &&
         f(g.lesson_course_map) && f(g.lesson_exercise_map) && f(g.exercise_lesson_map) &&
         f(g.dependency_graph) && f(g.dependent_graph) && f(g.dependency_sinks) &&
         f(g.superseded_graph) && f(g.superseding_graph);
}

// The unit graph comes first, then the course, lesson and exercise manifests.
template <class L, class F>
requires Same<L, SerializedCourseLibrary>
bool for_fields(L& l, F&& f) {
  return f(l.graph) && f(l.courses) && f(l.lessons) && f(l.exercises);
}

// Ten course fields. The generator comes last, after the instructions.
template <class M, class F>
requires Same<M, data::CourseManifest>
bool for_fields(M& m, F&& f) {
  return f(m.id) && f(m.name) && f(m.dependencies) && f(m.superseded) && f(m.description) &&
         f(m.aux_strings) && f(m.metadata) && f(m.extra_asset) && f(m.instructions) &&
         f(m.generator);
}

// Lessons put dependencies and superseded before course_id and name, unlike the course order.
template <class M, class F>
requires Same<M, data::LessonManifest>
bool for_fields(M& m, F&& f) {
  return f(m.id) && f(m.dependencies) && f(m.superseded) && f(m.course_id) && f(m.name) &&
         f(m.description) && f(m.metadata) && f(m.extra_asset) && f(m.instructions);
}

// Exercises carry both lesson_id and course_id, ahead of the name.
template <class M, class F>
requires Same<M, data::ExerciseManifest>
bool for_fields(M& m, F&& f) {
  return f(m.id) && f(m.lesson_id) && f(m.course_id) && f(m.name) && f(m.description) &&
         f(m.exercise_type) && f(m.exercise_asset);
}

// Single-field assets encode exactly as their one field, with nothing added.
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

// No fields, so it adds nothing beyond whatever index its enclosing variant writes.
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
// MusicPassage is read and written by hand: the decoder bounds its nesting.

template <class L, class F>
requires Same<L, cg::transcription::TranscriptionLink>
bool for_fields(L& l, F&& f) { return f(l.url); }
// Six fields. Because the type is listed in kSingleVariantKind, the encoder writes a 0 index
// before them.
template <class A, class F>
requires Same<A, cg::transcription::TranscriptionAsset>
bool for_fields(A& a, F&& f) {
  return f(a.short_id) && f(a.track_name) && f(a.artist_name) && f(a.album_name) && f(a.duration) &&
         f(a.external_link);
}
template <class P, class F>
requires Same<P, cg::transcription::TranscriptionPassages>
bool for_fields(P& p, F&& f) { return f(p.asset) && f(p.intervals); }
// Two flags close the configuration, after the passages.
template <class G, class F>
requires Same<G, cg::transcription::TranscriptionConfig>
bool for_fields(G& g, F&& f) {
  return f(g.inlined_dependencies) && f(g.improvisation_instructions) && f(g.passages) &&
         f(g.skip_advanced_lessons) && f(g.skip_singing_lessons);
}

// Accepts any field without doing anything. It exists only so the Record concept can test whether
// for_fields compiles for a type.
struct AnyField {
  template <class T>
  bool operator()(T&) const {
    return true;
  }
};
// A type is a Record exactly when for_fields(t, AnyField{}) is a valid call, which means some
// overload above matches it.
template <class T>
concept Record = requires(T& t) {
  for_fields(t, AnyField{});
};

// Records that are closed kinds of one variant: their index 0 comes before their fields.
template <class T>
inline constexpr bool kSingleVariantKind =
    std::is_same_v<T, cg::transcription::TranscriptionLink> ||
    std::is_same_v<T, cg::transcription::TranscriptionAsset>;

// Enumerations without data, with their number of variants.
template <class E>
inline constexpr std::uint32_t kEnumVariants = 0;
// Types not specialised here keep the default count of 0.
template <>
inline constexpr std::uint32_t kEnumVariants<data::UnitType> = 3;
template <>
inline constexpr std::uint32_t kEnumVariants<data::ExerciseType> = 2;
template <>
inline constexpr std::uint32_t kEnumVariants<cg::literacy::LiteracyLessonType> = 2;

// True only for specialisations of std::variant. The encoder uses it to keep variants out of the
// Record overload.
template <class T>
struct IsVariant : std::false_type {};
template <class... Ts>
struct IsVariant<std::variant<Ts...>> : std::true_type {};

}  // namespace vantu::serialized
