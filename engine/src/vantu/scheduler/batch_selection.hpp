// Batch selection: draws a batch from the candidates of the search by mastery window and
// weighted sampling without replacement, tops it up from the windows' leftovers, and looks up
// the manifests. Weights favour low scores, deep lessons, few hand-outs and trials, and
// lessons and courses with few candidates.
//
// Keeps no state: the scheduler passes the call's walk and its random source, on its own
// thread. Takes the course library's lock shared, once per manifest.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "vantu/data.hpp"
#include "vantu/data/scheduler_options.hpp"
#include "vantu/error.hpp"
#include "vantu/result.hpp"
#include "vantu/scheduler/candidate.hpp"
#include "vantu/scheduler/walk.hpp"

// The batch selection; not the unit filters that data/filter.hpp holds.
namespace vantu::scheduler::filter {

// A score of 5.0 falls into a window ending at 5.0; otherwise start <= score < end.
bool in_window(float score, const MasteryWindow& window);

// In 32-bit arithmetic, never below 100 and never NaN.
float candidate_weight(const BatchCandidate& candidate, std::uint64_t lesson_count,
                       std::uint64_t course_count);

struct Sample {
  std::vector<BatchCandidate> chosen;
  std::vector<BatchCandidate> rest;
};

// Draws `amount` candidates with probabilities proportional to their weights, without
// replacement. The rest drops every candidate sharing an exercise with a chosen one.
Sample weighted_sample(const std::vector<BatchCandidate>& candidates, std::uint64_t amount,
                       std::mt19937_64& rng);

// Fills a batch that holds fewer than two thirds of `batch_size` from the leftovers.
void top_up(std::uint64_t batch_size, std::vector<BatchCandidate>& batch,
            const std::vector<BatchCandidate>& leftovers, bool capped, std::uint64_t cap,
            std::mt19937_64& rng);

// The batch size used for n candidates: small candidate lists get smaller batches.
std::uint64_t effective_batch_size(std::uint64_t batch_size, std::size_t candidates);

// The manifests of the batch, shuffled; fails on a missing exercise manifest.
Result<std::vector<ExerciseManifest>, ChainedError> select_batch(
    const Walk& walk, const std::vector<BatchCandidate>& candidates, std::mt19937_64& rng);

}  // namespace vantu::scheduler::filter
