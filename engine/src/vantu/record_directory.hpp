// Loads every JSON record of one directory into a map keyed by the record's `id`. Shared by
// the saved-filter and study-session managers, which differ only in the record type and in
// their messages. Reads the files on the calling thread and keeps nothing: any thread.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vantu/error.hpp"
#include "vantu/result.hpp"

namespace vantu::detail {

struct RecordDirectoryMessages {
  const char* list_failed;
  const char* entry_failed;
  const char* open_failed;   // followed by the path
  const char* parse_failed;  // followed by the path
  const char* duplicate;     // followed by the identifier
};

// `parse(std::istream&)` gives Result<Record, ChainedError>; records have a string `id`.
template <class Record, class Parse>
Result<std::unordered_map<std::string, Record>, ChainedError> load_record_directory(
    const std::filesystem::path& dir, const RecordDirectoryMessages& messages, Parse&& parse) {
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  if (ec) return unexpected(ChainedError::msg(ec.message()).context(messages.list_failed));

  std::unordered_map<std::string, Record> records;
  // Every entry is taken, whatever its name or kind: a stray file fails the load, naming it.
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return unexpected(ChainedError::msg(ec.message()).context(messages.entry_failed));
    const std::filesystem::path path = it->path();
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
      std::error_code open_ec(errno, std::generic_category());
      return unexpected(ChainedError::msg(open_ec.message())
                            .context(std::string(messages.open_failed) + path.string()));
    }
    VANTU_LET_CONTEXT(record, parse(in), std::string(messages.parse_failed) + path.string());
    if (records.contains(record.id)) {
      return unexpected(ChainedError::msg(std::string(messages.duplicate) + record.id));
    }
    std::string id = record.id;
    records.emplace(std::move(id), std::move(record));
  }
  if (ec) return unexpected(ChainedError::msg(ec.message()).context(messages.entry_failed));
  return records;
}

// (identifier, description) pairs of a record map, sorted by the identifier's bytes (stable).
template <class Map>
std::vector<std::pair<std::string, std::string>> sorted_descriptions(const Map& records) {
  std::vector<std::pair<std::string, std::string>> out;
  out.reserve(records.size());
  for (const auto& [id, record] : records) out.emplace_back(id, record.description);
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

}  // namespace vantu::detail
