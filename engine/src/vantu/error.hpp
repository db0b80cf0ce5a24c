// Error values of the engine and the application. Nothing throws across an interface: every
// fallible operation returns a Result whose error is a ChainedError or one of the component
// enumerations below. Values are move-only and not synchronised.
#pragma once

#include <concepts>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "vantu/interned_string.hpp"
#include "vantu/result.hpp"

namespace vantu {

// Anything that can stand in a chain of causes: a short display text, a detailed debug text,
// and the next error in the chain (or null).
class ErrorObject {
 public:
  virtual ~ErrorObject() = default;
  virtual std::string display() const = 0;
  virtual std::string debug() const { return display(); }
  virtual const ErrorObject* source() const { return nullptr; }
};

// The general error: an innermost error object, the context messages added on the way up
// (the last added is the outermost), and an optional backtrace.
class ChainedError final : public ErrorObject {
 public:
  // The innermost error is a plain message.
  static ChainedError msg(std::string message);
  // The innermost error is another error value; its texts and causes stay reachable.
  template <class E>
  requires std::derived_from<std::remove_cvref_t<E>, ErrorObject> &&
      (!std::same_as<std::remove_cvref_t<E>, ChainedError>)static ChainedError from(E&& error) {
    return ChainedError(std::make_unique<std::remove_cvref_t<E>>(std::forward<E>(error)));
  }
  // A standard exception, caught where a throwing library was called.
  static ChainedError from_exception(const std::exception& e);

  ChainedError(ChainedError&&) noexcept = default;
  ChainedError& operator=(ChainedError&&) noexcept = default;
  ChainedError(const ChainedError&) = delete;
  ChainedError& operator=(const ChainedError&) = delete;
  ~ChainedError() override = default;

  // Adds a context message, which becomes the outermost one.
  ChainedError context(std::string message) &&;
  ChainedError& add_context(std::string message) &;

  // Plain form: the outermost message only.
  std::string display() const override;
  // Alternate form: every message of the chain, outside in, joined by ": ".
  std::string display_alternate() const;
  // The outermost message, then "Caused by:" and the rest of the chain, then any backtrace.
  std::string debug() const override;
  // The element after the outermost one, or null.
  const ErrorObject* source() const override;

  // The chain from the outside in: context messages, the innermost error, its causes.
  std::vector<const ErrorObject*> chain() const;
  std::vector<std::string> messages() const;

  const std::optional<std::string>& backtrace() const noexcept { return backtrace_; }
  void set_backtrace(std::string trace) { backtrace_ = std::move(trace); }

  // The outermost element of the chain.
  const ErrorObject& head() const noexcept { return *head_; }

 private:
  explicit ChainedError(std::unique_ptr<ErrorObject> head) : head_(std::move(head)) {}
  std::unique_ptr<ErrorObject> head_;
  std::optional<std::string> backtrace_;
};

// Turns any error value into a ChainedError with no context of its own.
template <class E>
ChainedError into_chained(E&& error) {
  if constexpr (std::same_as<std::remove_cvref_t<E>, ChainedError>) {
    return std::forward<E>(error);
  } else {
    return ChainedError::from(std::forward<E>(error));
  }
}

// into_chained as a function object, for `map_error` ahead of VANTU_TRY or VANTU_LET.
inline constexpr auto chained = [](auto&& error) {
  return into_chained(std::forward<decltype(error)>(error));
};

// An error value as an unexpected ChainedError.
inline unexpected<ChainedError> fail(std::string message) {
  return unexpected<ChainedError>(ChainedError::msg(std::move(message)));
}

namespace error {

namespace detail {

// What a variant of an enumeration shows: its name, the text before its subject (a unit or a
// prefix, when it has one), and the text between the subject and the cause.
struct VariantText {
  const char* name;
  const char* before;
  const char* after;
};

// The shared shape of the seven enumerations: a variant index, an optional subject and a
// cause. Display, debug and source follow one rule for all of them.
template <class Derived, class KindT>
class EnumError : public ErrorObject {
 public:
  using Kind = KindT;

  Kind kind() const noexcept { return kind_; }
  const std::optional<InternedString>& unit() const noexcept { return unit_; }
  const std::optional<std::string>& prefix() const noexcept { return prefix_; }
  const ChainedError& cause() const noexcept { return cause_; }

  std::string display() const override {
    const VariantText& t = text();
    std::string out = t.before;
    if (unit_) out += unit_->str();
    if (prefix_) out += *prefix_;
    out += t.after;
    out += cause_.display();
    return out;
  }

  std::string debug() const override {
    const VariantText& t = text();
    std::string out = t.name;
    out += "(";
    if (unit_) out += unit_->debug() + ", ";
    if (prefix_) out += quote_debug(*prefix_) + ", ";
    out += cause_.debug();
    out += ")";
    return out;
  }

  // The cause, seen from its outermost message.
  const ErrorObject* source() const override { return &cause_.head(); }

 protected:
  EnumError(Kind kind, std::optional<InternedString> unit, std::optional<std::string> prefix,
            ChainedError cause)
      : kind_(kind), unit_(unit), prefix_(std::move(prefix)), cause_(std::move(cause)) {}

 private:
  const VariantText& text() const { return Derived::kTexts[static_cast<int>(kind_)]; }

  Kind kind_;
  std::optional<InternedString> unit_;
  std::optional<std::string> prefix_;
  ChainedError cause_;
};

}  // namespace detail

enum class BlacklistErrorKind { AddUnit, GetEntries, RemovePrefix, RemoveUnit };
class BlacklistError final : public detail::EnumError<BlacklistError, BlacklistErrorKind> {
 public:
  static BlacklistError AddUnit(InternedString unit, ChainedError cause) {
    return {Kind::AddUnit, unit, std::nullopt, std::move(cause)};
  }
  static BlacklistError GetEntries(ChainedError cause) {
    return {Kind::GetEntries, std::nullopt, std::nullopt, std::move(cause)};
  }
  static BlacklistError RemovePrefix(std::string prefix, ChainedError cause) {
    return {Kind::RemovePrefix, std::nullopt, std::move(prefix), std::move(cause)};
  }
  static BlacklistError RemoveUnit(InternedString unit, ChainedError cause) {
    return {Kind::RemoveUnit, unit, std::nullopt, std::move(cause)};
  }
  static constexpr detail::VariantText kTexts[] = {
      {"AddUnit", "cannot add unit ", " to the blacklist: "},
      {"GetEntries", "cannot get entries from the blacklist: ", ""},
      {"RemovePrefix", "cannot remove entries with prefix ", " from the blacklist: "},
      {"RemoveUnit", "cannot remove unit ", " from the blacklist: "},
  };

 private:
  BlacklistError(Kind k, std::optional<InternedString> u, std::optional<std::string> p,
                 ChainedError c)
      : EnumError(k, u, std::move(p), std::move(c)) {}
};

enum class ExerciseSchedulerErrorKind { GetExerciseBatch, ScoreExercise, GetUnitScore };
class ExerciseSchedulerError final
    : public detail::EnumError<ExerciseSchedulerError, ExerciseSchedulerErrorKind> {
 public:
  static ExerciseSchedulerError GetExerciseBatch(ChainedError cause) {
    return {Kind::GetExerciseBatch, std::nullopt, std::nullopt, std::move(cause)};
  }
  static ExerciseSchedulerError ScoreExercise(ChainedError cause) {
    return {Kind::ScoreExercise, std::nullopt, std::nullopt, std::move(cause)};
  }
  static ExerciseSchedulerError GetUnitScore(InternedString unit, ChainedError cause) {
    return {Kind::GetUnitScore, unit, std::nullopt, std::move(cause)};
  }
  static constexpr detail::VariantText kTexts[] = {
      {"GetExerciseBatch", "cannot retrieve exercise batch: ", ""},
      {"ScoreExercise", "cannot score exercise: ", ""},
      {"GetUnitScore", "cannot get score for unit ", ": "},
  };

 private:
  ExerciseSchedulerError(Kind k, std::optional<InternedString> u, std::optional<std::string> p,
                         ChainedError c)
      : EnumError(k, u, std::move(p), std::move(c)) {}
};

enum class PracticeRewardsErrorKind { GetRewards, RecordReward, TrimReward, RemovePrefix };
class PracticeRewardsError final
    : public detail::EnumError<PracticeRewardsError, PracticeRewardsErrorKind> {
 public:
  static PracticeRewardsError GetRewards(InternedString unit, ChainedError cause) {
    return {Kind::GetRewards, unit, std::nullopt, std::move(cause)};
  }
  static PracticeRewardsError RecordReward(InternedString unit, ChainedError cause) {
    return {Kind::RecordReward, unit, std::nullopt, std::move(cause)};
  }
  static PracticeRewardsError TrimReward(ChainedError cause) {
    return {Kind::TrimReward, std::nullopt, std::nullopt, std::move(cause)};
  }
  static PracticeRewardsError RemovePrefix(std::string prefix, ChainedError cause) {
    return {Kind::RemovePrefix, std::nullopt, std::move(prefix), std::move(cause)};
  }
  static constexpr detail::VariantText kTexts[] = {
      {"GetRewards", "cannot get rewards for unit ", ": "},
      {"RecordReward", "cannot record reward for unit ", ": "},
      {"TrimReward", "cannot trim rewards: ", ""},
      {"RemovePrefix", "cannot remove rewards from units matching prefix ", ": "},
  };

 private:
  PracticeRewardsError(Kind k, std::optional<InternedString> u, std::optional<std::string> p,
                       ChainedError c)
      : EnumError(k, u, std::move(p), std::move(c)) {}
};

enum class PracticeStatsErrorKind { GetScores, RecordScore, TrimScores, RemovePrefix };
class PracticeStatsError final
    : public detail::EnumError<PracticeStatsError, PracticeStatsErrorKind> {
 public:
  static PracticeStatsError GetScores(InternedString unit, ChainedError cause) {
    return {Kind::GetScores, unit, std::nullopt, std::move(cause)};
  }
  static PracticeStatsError RecordScore(InternedString unit, ChainedError cause) {
    return {Kind::RecordScore, unit, std::nullopt, std::move(cause)};
  }
  static PracticeStatsError TrimScores(ChainedError cause) {
    return {Kind::TrimScores, std::nullopt, std::nullopt, std::move(cause)};
  }
  static PracticeStatsError RemovePrefix(std::string prefix, ChainedError cause) {
    return {Kind::RemovePrefix, std::nullopt, std::move(prefix), std::move(cause)};
  }
  static constexpr detail::VariantText kTexts[] = {
      {"GetScores", "cannot get scores for unit ", ": "},
      {"RecordScore", "cannot record score for unit ", ": "},
      {"TrimScores", "cannot trim scores: ", ""},
      {"RemovePrefix", "cannot remove scores from units matching prefix ", ": "},
  };

 private:
  PracticeStatsError(Kind k, std::optional<InternedString> u, std::optional<std::string> p,
                     ChainedError c)
      : EnumError(k, u, std::move(p), std::move(c)) {}
};

enum class PreferencesManagerErrorKind { GetUserPreferences, SetUserPreferences };
class PreferencesManagerError final
    : public detail::EnumError<PreferencesManagerError, PreferencesManagerErrorKind> {
 public:
  static PreferencesManagerError GetUserPreferences(ChainedError cause) {
    return {Kind::GetUserPreferences, std::nullopt, std::nullopt, std::move(cause)};
  }
  static PreferencesManagerError SetUserPreferences(ChainedError cause) {
    return {Kind::SetUserPreferences, std::nullopt, std::nullopt, std::move(cause)};
  }
  static constexpr detail::VariantText kTexts[] = {
      {"GetUserPreferences", "cannot get user preferences: ", ""},
      {"SetUserPreferences", "cannot set user preferences: ", ""},
  };

 private:
  PreferencesManagerError(Kind k, std::optional<InternedString> u, std::optional<std::string> p,
                          ChainedError c)
      : EnumError(k, u, std::move(p), std::move(c)) {}
};

enum class ReviewListErrorKind { AddUnit, GetEntries, RemoveUnit };
class ReviewListError final : public detail::EnumError<ReviewListError, ReviewListErrorKind> {
 public:
  static ReviewListError AddUnit(InternedString unit, ChainedError cause) {
    return {Kind::AddUnit, unit, std::nullopt, std::move(cause)};
  }
  static ReviewListError GetEntries(ChainedError cause) {
    return {Kind::GetEntries, std::nullopt, std::nullopt, std::move(cause)};
  }
  static ReviewListError RemoveUnit(InternedString unit, ChainedError cause) {
    return {Kind::RemoveUnit, unit, std::nullopt, std::move(cause)};
  }
  static constexpr detail::VariantText kTexts[] = {
      {"AddUnit", "cannot add unit ", " to the review list: "},
      {"GetEntries", "cannot retrieve the entries from the review list: ", ""},
      {"RemoveUnit", "cannot remove unit ", " from the review list: "},
  };

 private:
  ReviewListError(Kind k, std::optional<InternedString> u, std::optional<std::string> p,
                  ChainedError c)
      : EnumError(k, u, std::move(p), std::move(c)) {}
};

enum class TranscriptionDownloaderErrorKind { DownloadAsset };
class TranscriptionDownloaderError final
    : public detail::EnumError<TranscriptionDownloaderError, TranscriptionDownloaderErrorKind> {
 public:
  static TranscriptionDownloaderError DownloadAsset(InternedString unit, ChainedError cause) {
    return {Kind::DownloadAsset, unit, std::nullopt, std::move(cause)};
  }
  static constexpr detail::VariantText kTexts[] = {
      {"DownloadAsset", "cannot download transcription asset for unit ", ": "},
  };

 private:
  TranscriptionDownloaderError(Kind k, std::optional<InternedString> u,
                               std::optional<std::string> p, ChainedError c)
      : EnumError(k, u, std::move(p), std::move(c)) {}
};

}  // namespace error
}  // namespace vantu
