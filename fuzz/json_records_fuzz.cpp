// Feeds outside bytes to the JSON record readers: the first byte picks the record (user
// preferences, saved filter, study session), the rest is the file. Whatever reads must read
// the same through a stream, and preferences must survive writing and reading back.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "vantu/data/filter.hpp"
#include "vantu/data/preferences.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void run_filter(const vantu::data::filter::UnitFilter& f) {
  using namespace vantu::data::filter;
  if (const auto* m = std::get_if<UnitFilter::MetadataFilter>(&f.value)) {
    const vantu::data::Metadata md = {{"k", {"v"}}, {"key", {}}};
    (void)m->filter.apply_to_course(md);
    (void)m->filter.apply_to_lesson(md, std::nullopt);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::istringstream stream{std::string(text)};
  switch (data[0] % 3) {
    case 0: {
      auto prefs = vantu::data::parse_user_preferences(text);
      if (!prefs) break;
      const std::string written = vantu::data::write_user_preferences(*prefs);
      auto again = vantu::data::parse_user_preferences(written);
      check(again.has_value() && *again == *prefs);
      check(vantu::data::write_user_preferences(*again) == written);
      break;
    }
    case 1: {
      auto from_text = vantu::data::filter::parse_saved_filter(text);
      auto from_stream = vantu::data::filter::parse_saved_filter(stream);
      check(from_text.has_value() == from_stream.has_value());
      if (from_text) {
        check(*from_text == *from_stream);
        run_filter(from_text->filter);
      }
      break;
    }
    default: {
      auto from_text = vantu::data::filter::parse_study_session(text);
      auto from_stream = vantu::data::filter::parse_study_session(stream);
      check(from_text.has_value() == from_stream.has_value());
      if (from_text) {
        check(*from_text == *from_stream);
        const vantu::data::filter::StudySessionData running{*from_text, {}};
        for (int minutes : {-5, 0, 7, 100000}) {
          (void)running.get_part(running.start_time + std::chrono::minutes(minutes));
        }
      }
      break;
    }
  }
  return 0;
}
