// Reading the committed word lists of the content check.
#include "word_lists.hpp"

#include <fmt/format.h>

#include <fstream>
#include <sstream>

namespace library_builder {

namespace fs = std::filesystem;

namespace {

// The reasons of excluded.txt that keep a word out of every list, hand-written ones too. The
// other sections only steer the generator away from rare, abstract or technical words.
const std::set<std::string, std::less<>> kRefusedReasons = {"adult", "violent", "sexual", "drugs",
                                                            "crime", "horror",  "slang"};

// One list file: its lines without # comments, as whitespace-separated words.
vantu::Result<std::vector<std::vector<std::string>>, std::string> read_lines(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return vantu::unexpected<std::string>(fmt::format("{}: cannot be read", file.string()));
  std::vector<std::vector<std::string>> out;
  for (std::string line; std::getline(in, line);) {
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::vector<std::string> items;
    for (std::string w; words >> w;) items.push_back(w);
    if (!items.empty()) out.push_back(std::move(items));
  }
  if (in.bad())
    return vantu::unexpected<std::string>(fmt::format("{}: read failed", file.string()));
  return out;
}

bool is_word(std::string_view w) {
  if (w.empty()) return false;
  for (char c : w) {
    if (!((c >= 'a' && c <= 'z') || c == '\'' || c == '-')) return false;
  }
  return true;
}

}  // namespace

fs::path word_lists_dir(const fs::path& content) {
  auto dir = content.lexically_normal();
  if (dir.filename().empty()) dir = dir.parent_path();
  return dir.parent_path() / "tools" / "wordlists";
}

vantu::Result<WordLists, Problems> read_word_lists(const fs::path& dir) {
  WordLists lists;
  Problems problems;
  auto read = [&](const char* name, auto&& take) {
    const auto file = dir / name;
    auto lines = read_lines(file);
    if (!lines) return problems.push_back(lines.error());
    for (const auto& items : *lines) {
      for (const auto& w : items) {
        if (!is_word(w) && !(w.size() > 2 && w.front() == '[' && w.back() == ']')) {
          problems.push_back(fmt::format("{}: \"{}\" is no lower-case word or [reason] heading",
                                         file.string(), w));
          return;
        }
      }
      take(items, file);
    }
  };
  read("offensive.txt", [&](const auto& items, const fs::path&) {
    for (const auto& w : items) lists.refused.emplace(w, "offensive");
  });
  std::string reason;
  read("excluded.txt", [&](const auto& items, const fs::path& file) {
    for (const auto& w : items) {
      if (w.front() == '[') {
        reason = w.substr(1, w.size() - 2);
      } else if (reason.empty()) {
        problems.push_back(
            fmt::format("{}: \"{}\" comes before any [reason] heading", file.string(), w));
      } else {
        lists.excluded.emplace(w, reason);
        if (kRefusedReasons.contains(reason)) lists.refused.emplace(w, reason);
      }
    }
  });
  read("bath.txt",
       [&](const auto& items, const fs::path&) { lists.bath.insert(items.begin(), items.end()); });
  // "truck lorry": the American word, then the British one where there is one.
  read("american.txt", [&](const auto& items, const fs::path& file) {
    if (items.size() > 2) {
      problems.push_back(
          fmt::format("{}: \"{}\": one American word and at most one British word a line",
                      file.string(), items.front()));
    }
    lists.american.emplace(items.front(), items.size() > 1 ? items[1] : "");
  });
  read("american_spellings.txt", [&](const auto& items, const fs::path&) {
    for (const auto& w : items) lists.american.emplace(w, "");
  });
  read("heteronyms.txt", [&](const auto& items, const fs::path&) {
    lists.heteronyms.insert(items.begin(), items.end());
  });
  read("irregular.txt", [&](const auto& items, const fs::path& file) {
    if (items.size() != 2) {
      problems.push_back(fmt::format("{}: \"{}\": one irregular form and its word a line",
                                     file.string(), items.front()));
      return;
    }
    lists.irregular.emplace(items[0], items[1]);
  });
  read("not_suffixed.txt", [&](const auto& items, const fs::path&) {
    lists.not_suffixed.insert(items.begin(), items.end());
  });
  if (!problems.empty()) return vantu::unexpected<Problems>(std::move(problems));
  return lists;
}

std::string kept_out_reason(const std::string& word, const WordLists& lists) {
  if (auto it = lists.excluded.find(word); it != lists.excluded.end()) return it->second;
  if (auto form = lists.irregular.find(word); form != lists.irregular.end()) {
    if (auto it = lists.refused.find(form->second); it != lists.refused.end()) return it->second;
  }
  if (auto it = lists.refused.find(word); it != lists.refused.end()) return it->second;
  if (lists.american.contains(word)) return "american";
  if (lists.heteronyms.contains(word)) return "heteronym";
  return {};
}

}  // namespace library_builder
