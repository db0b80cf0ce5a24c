// Reading unit identifiers by position and holding them to the content's form.
#include "ludora/unit_id.hpp"

#include <algorithm>

namespace ludora::unit_id {
namespace {

// Checks at compile time that kRoot begins with the root part, ends with the language part, and is
// exactly one separator longer than the two together.
static_assert(kRoot.size() == kRootPart.size() + kSeparator.size() + kLanguagePart.size() &&
              kRoot.starts_with(kRootPart) && kRoot.ends_with(kLanguagePart));

constexpr std::string_view kBadLevel = "the level must be a decimal number without leading zeros";

bool lower_or_digit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Lower-case words or digits joined by single separators `sep`.
bool is_name(std::string_view s, char sep) {
  // Rejects an empty name, a separator at either end, and two separators in a row: "the_kite"
  // passes, while "_kite", "the__kite" and "The_kite" fail.
  if (s.empty() || s.front() == sep || s.back() == sep) return false;
  if (s.find(std::string{sep, sep}) != std::string_view::npos) return false;
  return std::all_of(s.begin(), s.end(), [&](char c) { return lower_or_digit(c) || c == sep; });
}

// The parts of a text one at a time, from the left.
class PartReader {
 public:
  explicit PartReader(std::string_view id) : id_(id) {}
  // Each call returns the text up to the next separator, and the last part is what follows the
  // final one. So "a::" yields "a" then "", and "" yields a single empty part before done_ ends
  // the sequence.
  std::optional<std::string_view> next() {
    if (done_) return std::nullopt;
    const std::size_t at = id_.find(kSeparator, pos_);
    const std::string_view part = id_.substr(pos_, at == std::string_view::npos ? at : at - pos_);
    if (at == std::string_view::npos) {
      done_ = true;
    } else {
      pos_ = at + kSeparator.size();
    }
    return part;
  }

 private:
  std::string_view id_;
  std::size_t pos_ = 0;
  bool done_ = false;
};

}  // namespace

bool UnitId::plain_track() const {
  return track == kSymbols || track == kWords || track == kSentences || track == kWriting;
}

UnitId parse(std::string_view id) {
  UnitId unit;
  PartReader reader(id);
  // Counts every part actually read, so parts ends as the total even after the named fields are
  // filled; the loop below drains and counts any extra parts.
  auto next = [&]() {
    std::optional<std::string_view> part = reader.next();
    if (part) ++unit.parts;
    return part;
  };
  unit.root = next().value_or(std::string_view{});
  unit.language = next().value_or(std::string_view{});
  unit.track = next().value_or(std::string_view{});
  // Only the texts track has a text name, so in every other track the level comes straight after
  // the track.
  if (unit.track == kTexts) unit.text_name = next().value_or(std::string_view{});
  unit.level = next();
  unit.lesson = next();
  while (next()) {
  }
  return unit;
}

std::vector<std::string_view> split(std::string_view id) {
  std::vector<std::string_view> parts;
  PartReader reader(id);
  while (std::optional<std::string_view> part = reader.next()) parts.push_back(*part);
  return parts;
}

std::optional<std::pair<std::string_view, std::string_view>> split_last(std::string_view id) {
  const std::size_t at = id.rfind(kSeparator);
  if (at == std::string_view::npos) return std::nullopt;
  return std::pair{id.substr(0, at), id.substr(at + kSeparator.size())};
}

std::string child(std::string_view parent, std::string_view name) {
  std::string id(parent);
  id += kSeparator;
  id += name;
  return id;
}

bool is_welcome_letter(std::string_view id) { return id.starts_with(kWelcomeLetter); }

std::size_t track_position(std::string_view track) {
  // An unknown track makes find return end, which gives kTracks.size() (5), so every unknown track
  // sorts after writing.
  return static_cast<std::size_t>(std::find(kTracks.begin(), kTracks.end(), track) -
                                  kTracks.begin());
}

bool has_inner_part(std::string_view id, std::string_view part) {
  // Finds "::" + part + "::" without building that text: this runs for every exercise shown.
  for (std::size_t at = id.find(part); at != std::string_view::npos; at = id.find(part, at + 1)) {
    if (id.substr(0, at).ends_with(kSeparator) &&
        id.substr(at + part.size()).starts_with(kSeparator)) {
      return true;
    }
  }
  return false;
}

std::optional<std::uint32_t> level_value(std::string_view part) {
  if (part.starts_with('+')) part.remove_prefix(1);
  if (part.empty()) return std::nullopt;
  // Accumulates in 64 bits and checks after every digit, so "4294967296" fails on its last digit
  // before it can overflow. Leading zeros pass here: "007" gives 7.
  std::uint64_t value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

bool is_canonical_level(std::string_view part) {
  const std::optional<std::uint32_t> value = level_value(part);
  // Canonical means that printing the value gives back the same text: "03" and "+3" both read as
  // 3, but both print as "3" and so fail.
  return value && part == std::to_string(*value);
}

std::string check_course_id(std::string_view id) {
  // The welcome letter's own identifier is accepted as a course, though it has no track or level.
  if (id == kWelcomeLetter) return {};
  const UnitId unit = parse(id);
  // With four or more parts the level part has been read, so the later dereferences of unit.level
  // find a value in both branches.
  if (unit.parts < 4 || unit.root != kRootPart || unit.language != kLanguagePart) {
    return "expected ludora::en::<track>::<level> or ludora::en::texts::<text name>::<level>";
  }
  const std::string track(unit.track);
  if (unit.track == kTexts) {
    if (unit.parts != 5) return "a text course is ludora::en::texts::<text name>::<level>";
    if (!is_name(unit.text_name, '_')) {
      return "the text name must be lower-case words joined by \"_\"";
    }
    if (!is_canonical_level(*unit.level)) return std::string(kBadLevel);
    return {};
  }
  // Any other track lands here, including an empty one.
  if (!unit.plain_track()) {
    return "unknown track \"" + track + "\" (symbols, words, sentences, texts or writing)";
  }
  if (unit.parts != 4) return "a " + track + " course is ludora::en::" + track + "::<level>";
  if (!is_canonical_level(*unit.level)) return std::string(kBadLevel);
  return {};
}

std::string check_lesson_id(std::string_view id) {
  const auto halves = split_last(id);
  if (!halves) return "expected <course>::<lesson name>";
  // The course half is checked in full first, and its message gains a prefix, for example "its
  // course: unknown track ...".
  if (auto wrong = check_course_id(halves->first); !wrong.empty()) return "its course: " + wrong;
  // A lesson name joins its words with "-" rather than the "_" of text names: "cvc-2" passes and
  // "cvc_2" fails.
  if (!is_name(halves->second, '-')) {
    return "the lesson name must be short lower-case words or digits joined by \"-\"";
  }
  return {};
}

}  // namespace ludora::unit_id
