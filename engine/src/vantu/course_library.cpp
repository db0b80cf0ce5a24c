/*
 * Builds the local course library from a decoded serialized library and answers lookups,
 * identifier lists, prefix matches and full-text searches over it. new_from_serialized moves the
 * three manifest maps in, wraps the graph in a Shared in-memory unit graph, and fills a
 * SearchIndex inside one SQLite transaction before attaching it. Manifest lookups return copies
 * from the maps. Lesson and exercise lists come from the unit graph under its read lock and are
 * put in byte order by sort_ids. A search maps each matching rowid back to an identifier through
 * the index's ids_ vector and wraps any SQLite failure in a LibrarySearchError that keeps the
 * query.
 */
#include "vantu/course_library.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <mutex>

namespace vantu::course_library {

namespace {

// Takes the text of SQLite's latest error on db; a null handle means sqlite3_open_v2 could not
// allocate a connection at all, so no message can be asked of it.
ChainedError sqlite_error(sqlite3* db, std::string_view what) {
  return ChainedError::msg(fmt::format("{}: {}", what, db ? sqlite3_errmsg(db) : "out of memory"));
}

// An absent set appends nothing, so an unknown lesson simply adds no exercises.
void append_ids(std::vector<InternedString>& out, const std::optional<UstrSet>& set) {
  if (set) out.insert(out.end(), set->begin(), set->end());
}

// Copies the set and sorts it, so callers get byte order whatever order the set iterates in.
std::vector<InternedString> sorted(const UstrSet& set) {
  std::vector<InternedString> out(set.begin(), set.end());
  sort_ids(out);
  return out;
}

// Scans every entry of the map; an empty prefix matches each identifier, since every string starts
// with "".
template <class Map>
void collect_prefix(const Map& map, std::string_view prefix, UstrSet& out) {
  for (const auto& [id, manifest] : map) {
    if (id.str().starts_with(prefix)) out.insert(id);
  }
}

// Metadata entries as the index holds them: "key:value", keys ascending, values in order.
std::string metadata_text(const std::optional<data::Metadata>& metadata) {
  std::string out;
  if (!metadata) return out;
  // Example: {"genre": ["jazz", "blues"], "level": ["1"]} gives
  // "genre:jazz\ngenre:blues\nlevel:1"; absent metadata and keys with no values both contribute
  // nothing.
  for (const auto& [key, values] : *metadata) {
    for (const std::string& value : values) {
      if (!out.empty()) out += '\n';
      out += key;
      out += ':';
      out += value;
    }
  }
  return out;
}

}  // namespace

// One FTS5 table in a private in-memory database. Filled once, then only searched; SQLite's
// serialized mode makes concurrent searches under the library's shared lock safe. The table
// keeps no copy of the texts (a search only needs the document's identifier, which the rowid
// gives: row n is the n-th document added), and the index keeps term positions and the
// column sizes that ranking uses.
class SearchIndex {
 public:
  // The statement is finalized before the connection is closed; with a statement still open,
  // sqlite3_close_v2 would only mark the connection for a deferred close.
  ~SearchIndex() {
    if (insert_ != nullptr) sqlite3_finalize(insert_);
    if (db_ != nullptr) sqlite3_close_v2(db_);
  }

  // Uses new because the constructor is private; if a later step fails, the returned error drops
  // the unique_ptr and the destructor releases whatever was already opened.
  static Result<std::unique_ptr<SearchIndex>, ChainedError> create() {
    auto index = std::unique_ptr<SearchIndex>(new SearchIndex());
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY | SQLITE_OPEN_FULLMUTEX;
    // A failed open can still leave a handle in db_, which sqlite_error reads the message from and
    // the destructor closes.
    if (sqlite3_open_v2(":memory:", &index->db_, flags, nullptr) != SQLITE_OK) {
      return unexpected(sqlite_error(index->db_, "cannot create the search index"));
    }
    // The unicode61 tokenizer with remove_diacritics 0 keeps accented letters distinct from their
    // plain forms, so "é" does not match "e".
    VANTU_TRY(
        index->exec("CREATE VIRTUAL TABLE docs USING fts5(id, name, description, metadata, "
                    "content = '', tokenize = 'unicode61 remove_diacritics 0')"));
    // Prepared once and reused by every add, which resets it each time.
    if (sqlite3_prepare_v2(index->db_,
                           "INSERT INTO docs (rowid, id, name, description, metadata) "
                           "VALUES (?, ?, ?, ?, ?)",
                           -1, &index->insert_, nullptr) != SQLITE_OK) {
      return unexpected(sqlite_error(index->db_, "cannot prepare the search index writer"));
    }
    return index;
  }

  // Prefers the message sqlite3_exec allocated and falls back to the connection's; that message is
  // SQLite's memory and must go back through sqlite3_free.
  Result<void, ChainedError> exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
      std::string text = message ? message : sqlite3_errmsg(db_);
      sqlite3_free(message);
      return unexpected(ChainedError::msg(text));
    }
    return {};
  }

  Result<void, ChainedError> add(InternedString id, std::string_view name,
                                 std::string_view description, std::string_view metadata) {
    // Resets the statement so that the previous add's completed step does not block this one.
    sqlite3_reset(insert_);
    ids_.push_back(id);
    // The rowid is the count after the push, so the first document gets rowid 1 and ids_[rowid -
    // 1] leads back to its identifier.
    sqlite3_bind_int64(insert_, 1, static_cast<sqlite3_int64>(ids_.size()));
    // SQLITE_STATIC makes SQLite read the caller's buffers without copying, so id, name,
    // description and metadata must stay alive until the step below finishes.
    sqlite3_bind_text(insert_, 2, id.c_str(), static_cast<int>(id.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert_, 3, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert_, 4, description.data(), static_cast<int>(description.size()),
                      SQLITE_STATIC);
    sqlite3_bind_text(insert_, 5, metadata.data(), static_cast<int>(metadata.size()),
                      SQLITE_STATIC);
    const int rc = sqlite3_step(insert_);
    // Clears the bindings after the step so the statement keeps no pointers into this call's
    // strings.
    sqlite3_clear_bindings(insert_);
    if (rc != SQLITE_DONE) return unexpected(sqlite_error(db_, "cannot index a document"));
    return {};
  }

  // Each call prepares its own statement, so concurrent searches never share one. bm25 scores
  // better matches lower, so ascending order puts the best first, and at most 50 identifiers come
  // back. The query is FTS5 query syntax; a malformed one fails while stepping and is reported as
  // "invalid query".
  Result<std::vector<InternedString>, ChainedError> search(const std::string& query) const {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_,
                           "SELECT rowid FROM docs WHERE docs MATCH ? ORDER BY bm25(docs) LIMIT 50",
                           -1, &stmt, nullptr) != SQLITE_OK) {
      return unexpected(sqlite_error(db_, "cannot prepare the search"));
    }
    sqlite3_bind_text(stmt, 1, query.data(), static_cast<int>(query.size()), SQLITE_STATIC);
    std::vector<InternedString> out;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      const sqlite3_int64 row = sqlite3_column_int64(stmt, 0);
      // A rowid outside 1..ids_.size() yields an empty InternedString in its place.
      out.push_back(row >= 1 && static_cast<std::size_t>(row) <= ids_.size()
                        ? ids_[static_cast<std::size_t>(row) - 1]
                        : InternedString());
    }
    if (rc != SQLITE_DONE) {
      // The message is taken before finalizing, so it still describes the failed step.
      ChainedError e = sqlite_error(db_, "invalid query");
      sqlite3_finalize(stmt);
      return unexpected(std::move(e));
    }
    sqlite3_finalize(stmt);
    return out;
  }

 private:
  SearchIndex() = default;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  std::vector<InternedString> ids_;  // by rowid - 1
};

// The human-readable message names the query in quotes, followed by the cause's own display text.
std::string LibrarySearchError::display() const {
  return fmt::format("cannot search the course library for \"{}\": {}", query_, cause_.display());
}

std::string LibrarySearchError::debug() const {
  return fmt::format("LibrarySearchError({}, {})", quote_debug(query_), cause_.debug());
}

// A stable sort over InternedString's ordering; equal identifiers keep their relative order.
void sort_ids(std::vector<InternedString>& ids) { std::stable_sort(ids.begin(), ids.end()); }

// The default asks for a full manifest copy only to test whether one exists. The final false is
// reached only by a value outside the enum.
bool CourseLibrary::has_manifest(InternedString unit, data::UnitType type) const {
  switch (type) {
    case data::UnitType::Course:
      return get_course_manifest(unit).has_value();
    case data::UnitType::Lesson:
      return get_lesson_manifest(unit).has_value();
    case data::UnitType::Exercise:
      return get_exercise_manifest(unit).has_value();
  }
  return false;
}

// Answers from map membership alone, without copying a manifest.
bool LocalCourseLibrary::has_manifest(InternedString unit, data::UnitType type) const {
  switch (type) {
    case data::UnitType::Course:
      return course_manifests_.contains(unit);
    case data::UnitType::Lesson:
      return lesson_manifests_.contains(unit);
    case data::UnitType::Exercise:
      return exercise_manifests_.contains(unit);
  }
  return false;
}

// Defaulted here, where SearchIndex is complete, because destroying or move-assigning the
// unique_ptr needs the full type.
LocalCourseLibrary::LocalCourseLibrary(LocalCourseLibrary&&) noexcept = default;
LocalCourseLibrary& LocalCourseLibrary::operator=(LocalCourseLibrary&&) noexcept = default;
LocalCourseLibrary::~LocalCourseLibrary() = default;

Result<LocalCourseLibrary, ChainedError> LocalCourseLibrary::new_from_serialized(
    SerializedCourseLibrary serialized, data::UserPreferences user_preferences) {
  LocalCourseLibrary library;
  // The graph gets its own Shared handle, which unit_graph() hands out to other holders.
  library.unit_graph_ = Shared<graph::UnitGraph>(
      std::make_unique<graph::InMemoryUnitGraph>(std::move(serialized.graph)));
  library.course_manifests_ = std::move(serialized.courses);
  library.lesson_manifests_ = std::move(serialized.lessons);
  library.exercise_manifests_ = std::move(serialized.exercises);
  library.user_preferences_ = std::move(user_preferences);

  // A failure to create the index returns before any document is added.
  VANTU_LET(index, SearchIndex::create());

  // One transaction for the whole index; the rollback on failure discards a partial one.
  VANTU_TRY(index->exec("BEGIN"));
  // Adds courses, then lessons, then exercises, in each map's iteration order, which fixes the
  // rowids. A missing description is indexed as empty text. Exercises have no metadata field, so
  // theirs is always empty.
  auto add_all = [&]() -> Result<void, ChainedError> {
    for (const auto& [id, m] : library.course_manifests_) {
      VANTU_TRY(index->add(id, m.name, m.description.value_or(""), metadata_text(m.metadata)));
    }
    for (const auto& [id, m] : library.lesson_manifests_) {
      VANTU_TRY(index->add(id, m.name, m.description.value_or(""), metadata_text(m.metadata)));
    }
    for (const auto& [id, m] : library.exercise_manifests_) {
      VANTU_TRY(index->add(id, m.name, m.description.value_or(""), ""));
    }
    return index->exec("COMMIT");
  };
  auto added = add_all();
  // The rollback's own result is ignored, so the error from adding documents is the one returned.
  if (!added) (void)index->exec("ROLLBACK");
  VANTU_TRY(std::move(added));
  // The index is attached only after its commit succeeds, so a library never holds a partially
  // filled index.
  library.index_ = std::move(index);
  return library;
}

// Returns a copy of the stored manifest; nullopt when the identifier is not a course.
std::optional<data::CourseManifest> LocalCourseLibrary::get_course_manifest(
    InternedString course) const {
  auto it = course_manifests_.find(course);
  if (it == course_manifests_.end()) return std::nullopt;
  return it->second;
}

std::optional<data::LessonManifest> LocalCourseLibrary::get_lesson_manifest(
    InternedString lesson) const {
  auto it = lesson_manifests_.find(lesson);
  if (it == lesson_manifests_.end()) return std::nullopt;
  return it->second;
}

std::optional<data::ExerciseManifest> LocalCourseLibrary::get_exercise_manifest(
    InternedString exercise) const {
  auto it = exercise_manifests_.find(exercise);
  if (it == exercise_manifests_.end()) return std::nullopt;
  return it->second;
}

std::vector<InternedString> LocalCourseLibrary::get_course_ids() const {
  std::vector<InternedString> out;
  out.reserve(course_manifests_.size());
  for (const auto& [id, m] : course_manifests_) out.push_back(id);
  sort_ids(out);
  return out;
}

// nullopt means the graph knows no lesson set for the course, which differs from a course with an
// empty list.
std::optional<std::vector<InternedString>> LocalCourseLibrary::get_lesson_ids(
    InternedString course) const {
  auto lessons = unit_graph_.read()->get_course_lessons(course);
  if (!lessons) return std::nullopt;
  return sorted(*lessons);
}

std::optional<std::vector<InternedString>> LocalCourseLibrary::get_exercise_ids(
    InternedString lesson) const {
  auto exercises = unit_graph_.read()->get_lesson_exercises(lesson);
  if (!exercises) return std::nullopt;
  return sorted(*exercises);
}

// With no unit, lists every exercise. A lesson gives its exercises, a course the exercises of all
// its lessons, and an exercise itself. A unit whose type the graph does not know gives an empty
// list.
std::vector<InternedString> LocalCourseLibrary::get_all_exercise_ids(
    std::optional<InternedString> unit) const {
  std::vector<InternedString> out;
  if (!unit) {
    out.reserve(exercise_manifests_.size());
    for (const auto& [id, m] : exercise_manifests_) out.push_back(id);
  } else {
    // One read lock is held across every graph call below, so the answer comes from a single state
    // of the graph.
    auto graph = unit_graph_.read();
    const std::optional<data::UnitType> type = graph->get_unit_type(*unit);
    if (type == data::UnitType::Lesson) {
      append_ids(out, graph->get_lesson_exercises(*unit));
    } else if (type == data::UnitType::Course) {
      if (auto lessons = graph->get_course_lessons(*unit)) {
        for (InternedString lesson : *lessons) append_ids(out, graph->get_lesson_exercises(lesson));
      }
    } else if (type == data::UnitType::Exercise) {
      out.push_back(*unit);
    }
  }
  sort_ids(out);
  return out;
}

// With no unit type, all three maps are scanned; an identifier held in several maps appears once,
// since the result is a set.
UstrSet LocalCourseLibrary::get_matching_prefix(std::string_view prefix,
                                                std::optional<data::UnitType> unit_type) const {
  UstrSet out;
  if (!unit_type || *unit_type == data::UnitType::Course) {
    collect_prefix(course_manifests_, prefix, out);
  }
  if (!unit_type || *unit_type == data::UnitType::Lesson) {
    collect_prefix(lesson_manifests_, prefix, out);
  }
  if (!unit_type || *unit_type == data::UnitType::Exercise) {
    collect_prefix(exercise_manifests_, prefix, out);
  }
  return out;
}

Result<std::vector<InternedString>, LibrarySearchError> LocalCourseLibrary::search(
    const std::string& query) const {
  // When no index is held, as after a move, the result is an empty list rather than an error.
  if (!index_) return std::vector<InternedString>{};
  return index_->search(query).map_error(
      [&query](ChainedError cause) { return LibrarySearchError(query, std::move(cause)); });
}

// Only exercises whose asset is a TranscriptionLinkAsset can give a link. nullopt comes back for
// an unknown exercise, any other asset kind, or a TranscriptionLinkAsset whose own link is absent.
std::optional<data::course_generator::transcription::TranscriptionLink>
LocalCourseLibrary::get_transcription_link(InternedString exercise) const {
  auto it = exercise_manifests_.find(exercise);
  if (it == exercise_manifests_.end()) return std::nullopt;
  if (const auto* asset = std::get_if<data::TranscriptionLinkAsset>(&it->second.exercise_asset)) {
    return asset->link;
  }
  return std::nullopt;
}

}  // namespace vantu::course_library
