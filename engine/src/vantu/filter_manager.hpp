// The saved filters of a library folder (`.vantu/filters`), read once when the engine is
// built, on the thread that builds it, and never written. Read-only after construction: any
// thread may read it while holding its Shared lock shared.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vantu/data/filter.hpp"
#include "vantu/error.hpp"
#include "vantu/result.hpp"

namespace vantu::filter_manager {

class FilterManager {
 public:
  virtual ~FilterManager() = default;
  // A copy of the filter whose `id` is exactly the given one.
  virtual std::optional<data::filter::SavedFilter> get_filter(const std::string& id) const = 0;
  // (identifier, description) pairs, ascending by the identifier's bytes.
  virtual std::vector<std::pair<std::string, std::string>> list_filters() const = 0;
};

class LocalFilterManager final : public FilterManager {
 public:
  // Reads every entry of the directory; the first bad one fails the whole load.
  static Result<LocalFilterManager, ChainedError> new_(const std::filesystem::path& dir);

  std::optional<data::filter::SavedFilter> get_filter(const std::string& id) const override;
  std::vector<std::pair<std::string, std::string>> list_filters() const override;

 private:
  explicit LocalFilterManager(std::unordered_map<std::string, data::filter::SavedFilter> filters)
      : filters_(std::move(filters)) {}
  std::unordered_map<std::string, data::filter::SavedFilter> filters_;
};

}  // namespace vantu::filter_manager
