// The application context: the one piece of shared state of the tutoring application. It holds
// the open engine, the chosen library folder, the pending batch, the exercise on screen, the
// settings and the sorted course lists, each in a ui signal. Copies share the signals, so every
// copy reads and writes the same state; the operations are const and write through the handles.
//
// `App` (app.cpp) provides one context with ui::use_context_provider; components take it as a
// const&. Its operations live in three files:
//   context.cpp       the state: create, active_seams, open_library, the read-only queries, and
//                     filter_course_ids;
//   practice_loop.cpp moving on and the writes: next_exercise, reset_exercise, show_exercise,
//                     master_current_lesson, master_current_course, remove_from_mastered, and
//                     no_exercises_available;
//   prepare.cpp       what an exercise shows: prepare_exercise, example_count, thread_uniform.
// The identifiers it reads are parsed by unit_id.hpp, and named and sorted by utils.hpp.
//
// UI thread only. The engine sits behind its own reader-writer lock: queries and the practice
// loop take it shared, marking a unit as mastered or taking it off the list takes it exclusive;
// no operation that holds it calls one that takes it. Every write through the engine is made by
// an operation here, which bumps `engine_writes` once the lock is released, so the readers that
// then ask the engine again never wait on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ludora/settings.hpp"
#include "ui/signal.hpp"
#include "vantu/clock.hpp"
#include "vantu/data.hpp"
#include "vantu/error.hpp"
#include "vantu/interned_string.hpp"
#include "vantu/result.hpp"
#include "vantu/scheduler.hpp"
#include "vantu/shared.hpp"
#include "vantu/vantu.hpp"

namespace ludora::context {

using vantu::data::course_generator::literacy::LiteracyLessonType;

// One example of the exercise on screen.
struct ExampleItem {
  std::string html;      // the example rendered from Markdown
  bool correct = false;  // marked right by the tutor
  bool hidden = true;    // not yet revealed
  bool operator==(const ExampleItem&) const = default;
};

// The exercise on screen. The empty record (the default) has no items and empty identifiers.
struct CurrentExercise {
  std::vector<ExampleItem> items;
  vantu::InternedString exercise_id;
  vantu::InternedString lesson_id;
  vantu::InternedString course_id;
  LiteracyLessonType lesson_type = LiteracyLessonType::Reading;
  bool operator==(const CurrentExercise&) const = default;
};

// Draws a uniform integer from lo to hi, both included (lo <= hi).
using UniformDraw = std::function<std::uint64_t(std::uint64_t lo, std::uint64_t hi)>;

// The calling thread's own generator, seeded from the operating system's entropy on first use.
std::uint64_t thread_uniform(std::uint64_t lo, std::uint64_t hi);

// What tests replace: the time of a trial, the random draws of preparation, and the seams the
// engine's scheduler is built with.
struct ContextSeams {
  vantu::UnixClock clock = vantu::unix_now;
  UniformDraw draw = thread_uniform;
  vantu::scheduler::SchedulerSeams scheduler = {};
};

// How many examples to take from one list of `list_length` entries of an exercise of `course`:
// 5, or in a words course one per ten entries (at most 10) when that makes 6 or more. A words
// course is one whose identifier holds "::words::" anywhere (unit_id::has_inner_part).
std::size_t example_count(vantu::InternedString course, std::size_t list_length);

// The identifiers that hold `track` between two "::" anywhere (unit_id::has_inner_part), in
// their order.
std::vector<vantu::InternedString> filter_course_ids(const std::vector<vantu::InternedString>& ids,
                                                     std::string_view track);

using Engine = vantu::Shared<vantu::Vantu>;

// What next_exercise fails with when the engine has no exercise left. It is no fault: the
// exercise on screen stays, and the lesson buttons say nothing.
class NoExercisesAvailable final : public vantu::ErrorObject {
 public:
  std::string display() const override { return "No exercises available"; }
};

// Whether `error` is, or was caused by, NoExercisesAvailable.
bool no_exercises_available(const vantu::ChainedError& error);

// The engine's one error conversion, for `.map_error(chained)` (vantu/error.hpp).
using vantu::chained;

struct AppContext {
  // The open engine; absent until a library is opened, and never closed again.
  ui::Signal<std::optional<Engine>> engine;
  ui::Signal<std::optional<std::filesystem::path>> library_path;
  // The exercises of the current batch not yet shown; the next one is the last.
  ui::Signal<std::vector<vantu::data::ExerciseManifest>> batch;
  ui::Signal<CurrentExercise> current;
  // How many times an exercise (or the empty record) was put on screen. Marking examples
  // changes `current` but not this: the exercise view starts each new exercise at the top of
  // the page.
  ui::Signal<std::uint64_t> exercises_shown;
  // Bumped by every write through the engine (a score, the mastered list), whether it succeeded
  // or not: a failed write may have done part of its work. The engine's answers change only
  // then, so a memo that asks the engine reads this beside `engine` and what it asks about.
  ui::Signal<std::uint64_t> engine_writes;
  ui::Signal<settings::Settings> settings;
  // Every course identifier, sorted by utils::course_id_less, and those of three tracks.
  ui::Signal<std::vector<vantu::InternedString>> course_ids;
  ui::Signal<std::vector<vantu::InternedString>> symbol_courses;
  ui::Signal<std::vector<vantu::InternedString>> word_courses;
  ui::Signal<std::vector<vantu::InternedString>> sentence_courses;
  // Shared by the copies; null (a context not made by create) means the defaults.
  std::shared_ptr<const ContextSeams> seams;

  // No engine, no folder, an empty batch and exercise, default settings.
  static AppContext create(ContextSeams seams = {});

  // Builds an engine over the embedded course library in `folder`, loads its settings, takes
  // the first batch and shows its last exercise, and fills the course lists. A failing step
  // returns its error and leaves what the steps before it set; `engine` is set only once
  // everything that can fail has succeeded.
  vantu::Result<void, vantu::ChainedError> open_library(const std::filesystem::path& folder) const;

  // Queries. Each holds the engine's lock shared for its one engine call and gives its neutral
  // value (the identifier's text, 0, 0) when no engine is open or the engine fails.
  std::string unit_display_name(vantu::InternedString unit) const;
  float unit_score_or_zero(vantu::InternedString unit) const;
  // The number of stored trials of `unit`, at most 10.
  std::size_t recent_score_count(vantu::InternedString unit) const;
  // A copy of `current`, subscribing the caller.
  CurrentExercise current_exercise() const;

  // Scores the exercise on screen from the share marked right (when `score`), then shows the
  // last exercise of the batch, asking the engine for a new batch when it is empty. Fails with
  // NoExercisesAvailable when the new batch is empty; the exercise on screen then stays.
  // With no engine, succeeds and does nothing.
  vantu::Result<void, vantu::ChainedError> next_exercise(bool score) const;
  // Empties the batch and shows the empty record.
  void reset_exercise() const;
  // Puts the lesson (or course) of the exercise on screen on the mastered list, then resets.
  vantu::Result<void, vantu::ChainedError> master_current_lesson() const;
  vantu::Result<void, vantu::ChainedError> master_current_course() const;
  // Takes `unit` off the mastered list, so that the scheduler offers it again. With no engine,
  // succeeds and does nothing.
  vantu::Result<void, vantu::ChainedError> remove_from_mastered(vantu::InternedString unit) const;

  // The exercise as it is shown: a random sample of each of its two example lists, rendered
  // and shuffled together, every item hidden and unmarked. Takes no lock and writes no signal.
  CurrentExercise prepare_exercise(const vantu::data::ExerciseManifest& manifest) const;

  // Puts `exercise` on screen as a new one.
  void show_exercise(CurrentExercise exercise) const;

  // `*seams`, or the defaults when there is none.
  const ContextSeams& active_seams() const;
};

}  // namespace ludora::context
