/*
 * Loads saved filters from a directory once, into a map keyed by identifier. Lookups then copy
 * entries out, and listing goes through a shared sorting helper.
 */
#include "vantu/filter_manager.hpp"

#include "vantu/record_directory.hpp"

namespace vantu::filter_manager {

Result<LocalFilterManager, ChainedError> LocalFilterManager::new_(
    const std::filesystem::path& dir) {
  static constexpr detail::RecordDirectoryMessages kMessages{
      "Failed to read filter directory", "Failed to read saved filter entry",
      "Failed to open saved filter file ", "Failed to parse named filter from ",
      "Found multiple filters with ID "};
  // The shared directory loader is given these messages and a parse callback; any failure returns
  // here before a manager exists.
  VANTU_LET(filters, detail::load_record_directory<data::filter::SavedFilter>(
                         dir, kMessages,
                         [](std::istream& in) { return data::filter::parse_saved_filter(in); }));
  return LocalFilterManager(std::move(filters));
}

std::optional<data::filter::SavedFilter> LocalFilterManager::get_filter(
    const std::string& id) const {
  auto it = filters_.find(id);
  if (it == filters_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::pair<std::string, std::string>> LocalFilterManager::list_filters() const {
  return detail::sorted_descriptions(filters_);
}

}  // namespace vantu::filter_manager
