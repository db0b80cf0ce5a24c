// The batches the scheduler hands out over the generated benchmark libraries (1x and 10x),
// after a fixed practice history, with a fixed seed and a fixed "now": every batch, the
// scores given in between, the filtered batches and a few unit scores, written out as one
// transcript whose digest was recorded from the scheduler before its internal graph walks
// were rewritten. A change in any batch, in any order within one, or in any score changes
// the digest.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "support/library_generator.hpp"
#include "vantu/blacklist.hpp"
#include "vantu/course_library.hpp"
#include "vantu/filter_manager.hpp"
#include "vantu/practice_rewards.hpp"
#include "vantu/practice_stats.hpp"
#include "vantu/review_list.hpp"
#include "vantu/scheduler.hpp"
#include "vantu/sha1.hpp"
#include "vantu/temp_dir.hpp"

namespace vantu {
namespace {

using data::MasteryScore;
namespace vf = data::filter;

constexpr std::int64_t kNow = 1'767'225'600;  // a fixed "now", in Unix seconds
// The history is dated one and three days before kNow; later scores count up one second at a time
// from kNow.
constexpr std::int64_t kDay = 86'400;

// Unwraps a store just opened from disk into the Shared handle the scheduler data holds, and
// reports the opening error through gtest.
template <class T>
Shared<T> opened(Result<std::unique_ptr<T>, ChainedError> r) {
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().display());
  return Shared<T>(std::move(*r));
}

InternedString course(std::size_t index, std::string_view strand) {
  return InternedString(fmt::format("ludora::{}::level_{:02}", strand, index));
}

constexpr const char* kStrands[] = {"phonics", "spelling", "sight_words", "reading", "handwriting"};

// The strand cycles by index: course(7) takes kStrands[7 % 5], which is sight_words, and is
// written level_07.
InternedString course(std::size_t index) { return course(index, kStrands[index % 5]); }

// Lesson and exercise IDs nest under the course ID: lesson(7, 3) appends ::lesson_03, and
// exercise(7, 3, 2) then appends ::ex_2, unpadded.
InternedString lesson(std::size_t c, std::size_t l) {
  return InternedString(fmt::format("{}::lesson_{:02}", course(c).str(), l));
}

InternedString exercise(std::size_t c, std::size_t l, std::size_t e) {
  return InternedString(fmt::format("{}::ex_{}", lesson(c, l).str(), e));
}

// Runs the fixed history over a library of `scale` times the default size and returns the
// transcript.
std::string transcript(std::size_t scale) {
  bench::LibraryShape shape;
  // Only the course count scales, so the 10x library has ten times as many courses of the same
  // shape.
  shape.courses *= scale;
  SerializedCourseLibrary lib = bench::make_library(shape);

  auto dir = TempDir::create();
  EXPECT_TRUE(dir.has_value());
  const auto& root = dir->path();
  scheduler::data::SchedulerData d;
  d.practice_stats = opened<practice_stats::PracticeStats>(
      practice_stats::LocalPracticeStats::new_from_disk((root / "stats.db").string()));
  d.practice_rewards = opened<practice_rewards::PracticeRewards>(
      practice_rewards::LocalPracticeRewards::new_from_disk((root / "rewards.db").string()));
  d.blacklist = opened<blacklist::Blacklist>(
      blacklist::LocalBlacklist::new_from_disk((root / "blacklist.db").string()));
  d.review_list = opened<review_list::ReviewList>(
      review_list::LocalReviewList::new_from_disk((root / "review.db").string()));
  std::filesystem::create_directory(root / "filters");
  auto filters = filter_manager::LocalFilterManager::new_(root / "filters");
  EXPECT_TRUE(filters.has_value());
  d.filter_manager = Shared<filter_manager::FilterManager>(
      std::make_unique<filter_manager::LocalFilterManager>(std::move(*filters)));

  // The first fifth of the courses practised well, the next one begun: weak, fair and
  // unpractised exercises.
  const std::size_t practised = shape.courses / 5;
  {
    // The write guard is held for the whole loop. Courses below `practised` get Four three days
    // ago, then Five a day ago. Course `practised` gets Two where e % 3 == 1, Three where e % 3 ==
    // 2, and nothing where e % 3 == 0. With 20 courses, practised is 4.
    auto stats = d.practice_stats.write();
    for (std::size_t c = 0; c <= practised; ++c) {
      for (std::size_t l = 0; l < shape.lessons_per_course; ++l) {
        for (std::size_t e = 0; e < shape.exercises_per_lesson; ++e) {
          const InternedString ex = exercise(c, l, e);
          if (c < practised) {
            EXPECT_TRUE(stats->record_exercise_score(ex, MasteryScore::Four, kNow - 3 * kDay));
            EXPECT_TRUE(stats->record_exercise_score(ex, MasteryScore::Five, kNow - kDay));
          } else if (e % 3 != 0) {
            EXPECT_TRUE(stats->record_exercise_score(
                ex, e % 3 == 1 ? MasteryScore::Two : MasteryScore::Three, kNow - kDay));
          }
        }
      }
    }
  }
  // Something mastered and something to review.
  EXPECT_TRUE(d.blacklist.write()->add_to_blacklist(lesson(practised, 3)));
  // With the lesson just above, the begun course loses a lesson and one exercise of another
  // lesson, and the course three past it is blacklisted whole.
  EXPECT_TRUE(d.blacklist.write()->add_to_blacklist(exercise(practised, 1, 2)));
  EXPECT_TRUE(d.blacklist.write()->add_to_blacklist(course(practised + 3)));
  // A course, a lesson and an exercise go on the list, so the review-filtered batch draws on all
  // three kinds of entry.
  EXPECT_TRUE(d.review_list.write()->add_to_review_list(course(1)));
  EXPECT_TRUE(d.review_list.write()->add_to_review_list(lesson(practised, 5)));
  EXPECT_TRUE(d.review_list.write()->add_to_review_list(exercise(2, 4, 1)));

  auto local = course_library::LocalCourseLibrary::new_from_serialized(std::move(lib), {});
  EXPECT_TRUE(local.has_value());
  Shared<course_library::LocalCourseLibrary> library(
      std::make_unique<course_library::LocalCourseLibrary>(std::move(*local)));
  d.unit_graph = library.read()->unit_graph();
  d.course_library = library;

  scheduler::SchedulerSeams seams;
  // The fixed seed and clock make every draw and every time-dependent score repeat from run to
  // run, which lets one digest stand for the whole transcript.
  seams.seed = 20261216;
  seams.clock = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(kNow)); };
  scheduler::DepthFirstScheduler s(d, seams);

  std::string out;
  // Writes one line per batch with the exercise IDs in the order returned, so a reordering changes
  // the transcript. A failure writes the error and returns no IDs, so nothing is scored for that
  // batch.
  auto batch = [&](std::string_view name, const std::optional<scheduler::BatchFilter>& filter) {
    auto r = s.get_exercise_batch(filter);
    out += name;
    if (!r) {
      out += " failed: " + r.error().display() + "\n";
      return std::vector<InternedString>{};
    }
    std::vector<InternedString> ids;
    for (const auto& m : *r) {
      out += ' ';
      out += m.id.str();
      ids.push_back(m.id);
    }
    out += '\n';
    return ids;
  };
  // Writes 'failed' on an error, 'none' when the unit has no score, and otherwise the score to six
  // decimals, such as 3.250000.
  auto score = [&](InternedString unit) {
    auto r = s.get_unit_score(unit);
    out += fmt::format("score {} {}\n", unit.str(),
                       !r    ? "failed"
                       : !*r ? "none"
                             : fmt::format("{:.6f}", **r));
  };

  static constexpr MasteryScore kScores[] = {MasteryScore::One, MasteryScore::Two,
                                             MasteryScore::Three, MasteryScore::Four,
                                             MasteryScore::Five};
  std::int64_t t = kNow;
  // At most six exercises per batch are scored, cycling through kScores shifted by the round: in
  // round 1, i = 0 gets Two and i = 4 gets One. Each score takes the next second.
  for (int round = 0; round < 4; ++round) {
    const auto ids = batch("batch", std::nullopt);
    for (std::size_t i = 0; i < ids.size() && i < 6; ++i) {
      EXPECT_TRUE(s.score_exercise(ids[i], kScores[(i + round) % 5], ++t));
    }
  }
  using UF = vf::UnitFilter;
  // The filtered batches follow the rounds, so they see every score just recorded.
  batch("courses", UF{UF::CourseFilter{{course(1), course(practised)}}});
  batch("lessons", UF{UF::LessonFilter{{lesson(practised, 0), lesson(practised + 1, 4)}}});
  batch("metadata", UF{UF::MetadataFilter{vf::KeyValueFilter{
                        vf::KeyValueFilter::CourseFilter{"strand", "reading"}}}});
  batch("review", UF{UF::ReviewListFilter{}});
  batch("dependents", UF{UF::Dependents{{course(practised - 1)}}});
  batch("dependencies", UF{UF::Dependencies{{course(practised + 2)}, 2}});
  for (InternedString unit : {course(0), course(5), course(practised), lesson(practised, 2),
                              exercise(practised, 0, 1), exercise(0, 0, 0)}) {
    score(unit);
  }
  // After more practice of the begun course.
  for (std::size_t l = 0; l < 4; ++l) {
    for (std::size_t e = 0; e < shape.exercises_per_lesson; ++e) {
      EXPECT_TRUE(s.score_exercise(exercise(practised, l, e), MasteryScore::Five, ++t));
    }
  }
  batch("after", std::nullopt);
  score(course(practised));
  return out;
}

std::string digest(const std::string& text) {
  auto d = sha1::hex_digest(text);
  return d ? *d : "";
}

struct Recorded {
  std::size_t scale;
  const char* digest;
};

TEST(BatchHistory, BatchesAndScoresAreAsRecorded) {
  // Each scale is a separate run with its own stores and scheduler. On a mismatch the whole
  // transcript is printed, so the changed line can be found.
  for (const Recorded& r : {Recorded{1, "1c8546134cd75bd2fcb6115e10c329cece96d73a"},
                            Recorded{10, "38d2697a68626520d5166cbc4afed320ff1ea6b3"}}) {
    const std::string text = transcript(r.scale);
    EXPECT_EQ(digest(text), r.digest) << "at " << r.scale << "x; the transcript:\n" << text;
  }
}

}  // namespace
}  // namespace vantu
