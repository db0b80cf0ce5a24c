// The review list: units the tutor wants to review, in review_list.db. A batch can be limited
// to them.
// One per engine, behind its own Shared lock (vantu/shared.hpp), which the facade and the
// scheduler data hold: callers take it shared to read, exclusive to change. The store keeps
// no state besides its file and its connection pool, which is safe from any thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vantu/db_utils.hpp"
#include "vantu/error.hpp"
#include "vantu/interned_string.hpp"
#include "vantu/result.hpp"

namespace vantu::review_list {

class ReviewList {
 public:
  virtual ~ReviewList() = default;

  // Adding a unit already in the list changes nothing.
  virtual Result<void, error::ReviewListError> add_to_review_list(InternedString unit) = 0;
  // A unit not in the list is no failure.
  virtual Result<void, error::ReviewListError> remove_from_review_list(InternedString unit) = 0;
  // In the file's row order.
  virtual Result<std::vector<InternedString>, error::ReviewListError> get_review_list_entries()
      const = 0;
};

class LocalReviewList final : public ReviewList {
 public:
  static Result<std::unique_ptr<LocalReviewList>, ChainedError> new_from_disk(
      const std::string& path);
  // Tests shorten the pool's waits with their own settings.
  static Result<std::unique_ptr<LocalReviewList>, ChainedError> new_from_disk(
      const std::string& path, const db_utils::PoolSettings& settings);

  Result<void, error::ReviewListError> add_to_review_list(InternedString unit) override;
  Result<void, error::ReviewListError> remove_from_review_list(InternedString unit) override;
  Result<std::vector<InternedString>, error::ReviewListError> get_review_list_entries()
      const override;

  const db_utils::ConnectionPool& pool() const noexcept { return store_.pool(); }

 private:
  explicit LocalReviewList(db_utils::UnitColumnStore store) : store_(std::move(store)) {}

  db_utils::UnitColumnStore store_;
};

// The store's schema steps, in order (user_version counts the applied ones).
std::span<const db_utils::SchemaMigration> migrations();

}  // namespace vantu::review_list
