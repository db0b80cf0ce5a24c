/*
 * Splits the candidates by mastery window, draws each window's share by weighted sampling, tops up
 * a short batch from the windows' leftovers in a fixed order, then turns the chosen candidates
 * into shuffled manifests. select_batch drives the other functions, and the call's random source
 * passes through every draw and the final shuffle.
 */
#include "vantu/scheduler/batch_selection.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "vantu/ustr_flat_map.hpp"

namespace vantu::scheduler::filter {

// A score at or above 5.0 is taken by any window ending at 5.0 or later, so a top score is not
// lost to the half-open end; every other score needs start <= score < end.
bool in_window(float score, const MasteryWindow& window) {
  if (score >= 5.0F && window.range_end >= 5.0F) return true;
  return window.range_start <= score && score < window.range_end;
}

namespace {

// max(0, 5 - x), and 0 for a NaN.
float shortfall(float x) {
  const float d = 5.0F - x;
  return d > 0.0F ? d : 0.0F;
}

}  // namespace

float candidate_weight(const BatchCandidate& c, std::uint64_t lesson_count,
                       std::uint64_t course_count) {
  // Depth adds 25 per level, clamped to 0..2000, so it stops growing from depth 80; a NaN depth
  // fails the comparison and becomes 0.
  float depth_term = 25.0F * c.depth;
  depth_term = depth_term > 0.0F ? depth_term : 0.0F;
  depth_term = std::min(2000.0F, depth_term);
  // Example: exercise 3, lesson 4, course 5, depth 2, no hand-outs or trials, 4 lesson and 10
  // course candidates give 400 + 100 + 0 + 50 + 1000 + 1000 + 250 + 100 = 2900.
  float sum = 200.0F * shortfall(c.exercise_score);
  sum += 100.0F * shortfall(c.lesson_score);
  sum += 50.0F * shortfall(c.course_score);
  sum += depth_term;
  // Each hand-out halves this term and each trial takes a quarter off the next, so an exercise
  // never handed out nor tried gets the full 2000 from the two.
  sum += 1000.0F * std::exp2(-static_cast<float>(c.handout_count));
  sum += 1000.0F * std::pow(0.75F, static_cast<float>(c.trial_count));
  // Lessons and courses with few candidates in the list weigh more per candidate; max(1, ...)
  // keeps the division defined for a count of 0.
  sum += 1000.0F / std::max(1.0F, static_cast<float>(lesson_count));
  sum += 1000.0F / std::max(1.0F, static_cast<float>(course_count));
  // A NaN sum fails this comparison too, so it also becomes 100.
  return sum >= 100.0F ? sum : 100.0F;
}

Sample weighted_sample(const std::vector<BatchCandidate>& candidates, std::uint64_t amount,
                       std::mt19937_64& rng) {
  Sample sample;
  // Asking for every candidate or more takes them all in order, with an empty rest and no random
  // draw.
  if (amount >= candidates.size()) {
    sample.chosen = candidates;
    return sample;
  }
  // The counts cover only this list, so one lesson can weigh differently in different windows.
  UstrFlatMap<std::uint64_t> per_lesson;
  UstrFlatMap<std::uint64_t> per_course;
  for (const BatchCandidate& c : candidates) {
    ++*per_lesson.try_emplace(c.lesson_id, 0).first;
    ++*per_course.try_emplace(c.course_id, 0).first;
  }
  // Efraimidis-Spirakis: key u^(1/w), compared as its logarithm log(u)/w.
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::vector<std::pair<double, std::size_t>> keys;
  keys.reserve(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const BatchCandidate& c = candidates[i];
    const double weight =
        candidate_weight(c, *per_lesson.find(c.lesson_id), *per_course.find(c.course_id));
    // uniform can return 0, whose logarithm is minus infinity; redrawing keeps every key finite
    // and negative.
    double u = 0.0;
    while (u <= 0.0) u = uniform(rng);
    // log(u) is negative, so a larger weight brings the key nearer zero: with u = 0.5, weight 100
    // gives about -0.0069 and weight 1000 about -0.00069.
    keys.emplace_back(std::log(u) / weight, i);
  }
  const auto take = static_cast<std::ptrdiff_t>(amount);
  // Only the first `amount` keys are sorted, largest first; the rest stay unordered.
  std::partial_sort(keys.begin(), keys.begin() + take, keys.end(),
                    [](const auto& a, const auto& b) { return a.first > b.first; });
  UstrFlatMap<bool> chosen_ids;
  for (std::ptrdiff_t i = 0; i < take; ++i) {
    const BatchCandidate& c = candidates[keys[static_cast<std::size_t>(i)].second];
    sample.chosen.push_back(c);
    chosen_ids.insert_or_assign(c.exercise_id, true);
  }
  sample.rest.reserve(candidates.size() - sample.chosen.size());
  for (const BatchCandidate& c : candidates) {
    if (!chosen_ids.contains(c.exercise_id)) sample.rest.push_back(c);
  }
  return sample;
}

void top_up(std::uint64_t batch_size, std::vector<BatchCandidate>& batch,
            const std::vector<BatchCandidate>& leftovers, bool capped, std::uint64_t cap,
            std::mt19937_64& rng) {
  // Integer division: with a batch size of 30 a batch of 19 is topped up and one of 20 is not;
  // each later call checks again, so filling stops once two thirds are reached.
  if (batch.size() >= (2 * batch_size) / 3) return;
  // The batch is below two thirds of batch_size here, so this subtraction cannot wrap.
  const std::uint64_t room = batch_size - batch.size();
  const std::uint64_t amount = capped ? std::min(cap, room) : room;
  Sample sample = weighted_sample(leftovers, amount, rng);
  batch.insert(batch.end(), sample.chosen.begin(), sample.chosen.end());
}

std::uint64_t effective_batch_size(std::uint64_t batch_size, std::size_t candidates) {
  // Example: batch size 50 with 90 candidates gives 30, with 12 candidates 10; the result never
  // exceeds batch_size, and sizes under 10 are kept.
  if (batch_size >= 10 && candidates < 3 * batch_size) {
    return std::max<std::uint64_t>(candidates / 3, 10);
  }
  return batch_size;
}

Result<std::vector<ExerciseManifest>, ChainedError> select_batch(
    const Walk& walk, const std::vector<BatchCandidate>& candidates, std::mt19937_64& rng) {
  const auto& options = walk.data().options;
  const std::uint64_t size = effective_batch_size(options.batch_size, candidates.size());

  // Mastered first, new last.
  const std::array<const MasteryWindow*, 5> windows{&options.mastered_window,
                                                    &options.strong_window, &options.fair_window,
                                                    &options.weak_window, &options.new_window};
  // A candidate goes into every window whose range holds its exercise score, not only the first.
  std::array<std::vector<BatchCandidate>, 5> lists;
  for (const BatchCandidate& c : candidates) {
    for (std::size_t w = 0; w < windows.size(); ++w) {
      if (in_window(c.exercise_score, *windows[w])) lists[w].push_back(c);
    }
  }

  std::vector<BatchCandidate> batch;
  std::array<std::vector<BatchCandidate>, 5> leftovers;
  for (std::size_t w = 0; w < windows.size(); ++w) {
    // Each window asks for at least one candidate, and the share is truncated: 0.25 of 30 asks for
    // 7.
    float share = windows[w]->share * static_cast<float>(size);
    if (share < 1.0F) share = 1.0F;
    Sample sample = weighted_sample(lists[w], static_cast<std::uint64_t>(share), rng);
    batch.insert(batch.end(), sample.chosen.begin(), sample.chosen.end());
    leftovers[w] = std::move(sample.rest);
  }

  // n scales the top-up caps with size: 30 gives n = 1 and caps of 5, 3, 2 and 1, after the fair
  // leftovers, which come first and uncapped.
  const std::uint64_t n = std::max<std::uint64_t>(size / 20, 1);
  enum { kMastered, kStrong, kFair, kWeak, kNew };
  top_up(size, batch, leftovers[kFair], false, 0, rng);
  top_up(size, batch, leftovers[kNew], true, 5 * n, rng);
  top_up(size, batch, leftovers[kWeak], true, 3 * n, rng);
  top_up(size, batch, leftovers[kStrong], true, 2 * n, rng);
  top_up(size, batch, leftovers[kMastered], true, n, rng);

  std::vector<ExerciseManifest> manifests;
  manifests.reserve(batch.size());
  for (const BatchCandidate& c : batch) {
    auto manifest = walk.data().course_library.read()->get_exercise_manifest(c.exercise_id);
    if (!manifest) {
      // One missing manifest fails the whole batch; no partial batch is returned.
      return fail("missing manifest for exercise with ID " + c.exercise_id.to_string());
    }
    manifests.push_back(std::move(*manifest));
  }
  // The shuffle hides the window order in which the batch was built.
  std::shuffle(manifests.begin(), manifests.end(), rng);
  return manifests;
}

}  // namespace vantu::scheduler::filter
