// The course library: every manifest of the practice material, the sorted identifier lists,
// prefix matches and a full-text search over names, descriptions and metadata.
//
// Built once per opened library folder, on the thread that opens it, and read-only afterwards:
// any thread may read it while holding the library's Shared lock shared (the search index is
// opened in SQLite's serialized mode for that). The identifier lists take the unit graph's
// shared lock inside, so the library's lock always comes before the graph's.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vantu/data.hpp"
#include "vantu/data/preferences.hpp"
#include "vantu/error.hpp"
#include "vantu/graph.hpp"
#include "vantu/interned_string.hpp"
#include "vantu/result.hpp"
#include "vantu/serialized_library.hpp"
#include "vantu/shared.hpp"
#include "vantu/transcription_link_store.hpp"

namespace vantu::course_library {

// A failed search: the query and why.
class LibrarySearchError final : public ErrorObject {
 public:
  LibrarySearchError(std::string query, ChainedError cause)
      : query_(std::move(query)), cause_(std::move(cause)) {}
  const std::string& query() const noexcept { return query_; }
  const ChainedError& cause() const noexcept { return cause_; }
  std::string display() const override;
  std::string debug() const override;
  const ErrorObject* source() const override { return &cause_.head(); }

 private:
  std::string query_;
  ChainedError cause_;
};

class CourseLibrary {
 public:
  virtual ~CourseLibrary() = default;
  virtual std::optional<data::CourseManifest> get_course_manifest(InternedString course) const = 0;
  virtual std::optional<data::LessonManifest> get_lesson_manifest(InternedString lesson) const = 0;
  virtual std::optional<data::ExerciseManifest> get_exercise_manifest(
      InternedString exercise) const = 0;
  virtual std::vector<InternedString> get_course_ids() const = 0;
  virtual std::optional<std::vector<InternedString>> get_lesson_ids(
      InternedString course) const = 0;
  virtual std::optional<std::vector<InternedString>> get_exercise_ids(
      InternedString lesson) const = 0;
  virtual std::vector<InternedString> get_all_exercise_ids(
      std::optional<InternedString> unit) const = 0;
  virtual UstrSet get_matching_prefix(std::string_view prefix,
                                      std::optional<data::UnitType> unit_type) const = 0;
  virtual Result<std::vector<InternedString>, LibrarySearchError> search(
      const std::string& query) const = 0;

  // Whether the library holds a manifest of the unit as a unit of that type; for the
  // scheduler's walks. This asks for a copy; the local library answers without one.
  virtual bool has_manifest(InternedString unit, data::UnitType type) const;
};

// The in-memory full-text index (one document per unit). Defined in the .cpp.
class SearchIndex;

class LocalCourseLibrary final : public CourseLibrary,
                                 public transcription_downloader::TranscriptionLinkStore {
 public:
  static Result<LocalCourseLibrary, ChainedError> new_from_serialized(
      SerializedCourseLibrary serialized, data::UserPreferences user_preferences);

  LocalCourseLibrary(LocalCourseLibrary&&) noexcept;
  LocalCourseLibrary& operator=(LocalCourseLibrary&&) noexcept;
  ~LocalCourseLibrary() override;

  std::optional<data::CourseManifest> get_course_manifest(InternedString course) const override;
  std::optional<data::LessonManifest> get_lesson_manifest(InternedString lesson) const override;
  std::optional<data::ExerciseManifest> get_exercise_manifest(
      InternedString exercise) const override;
  std::vector<InternedString> get_course_ids() const override;
  std::optional<std::vector<InternedString>> get_lesson_ids(InternedString course) const override;
  std::optional<std::vector<InternedString>> get_exercise_ids(InternedString lesson) const override;
  std::vector<InternedString> get_all_exercise_ids(
      std::optional<InternedString> unit) const override;
  UstrSet get_matching_prefix(std::string_view prefix,
                              std::optional<data::UnitType> unit_type) const override;
  Result<std::vector<InternedString>, LibrarySearchError> search(
      const std::string& query) const override;
  bool has_manifest(InternedString unit, data::UnitType type) const override;

  std::optional<data::course_generator::transcription::TranscriptionLink> get_transcription_link(
      InternedString exercise) const override;

  // The graph handle, shared with the facade and the scheduler data.
  const Shared<graph::UnitGraph>& unit_graph() const noexcept { return unit_graph_; }

 private:
  LocalCourseLibrary() = default;

  Shared<graph::UnitGraph> unit_graph_;
  UstrMap<data::CourseManifest> course_manifests_;
  UstrMap<data::LessonManifest> lesson_manifests_;
  UstrMap<data::ExerciseManifest> exercise_manifests_;
  // The preferences the library was built with; kept, though no operation reads them.
  data::UserPreferences user_preferences_;
  std::unique_ptr<SearchIndex> index_;
};

// Identifiers ascending by the bytes of their text (stable).
void sort_ids(std::vector<InternedString>& ids);

}  // namespace vantu::course_library
