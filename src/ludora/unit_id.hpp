// Unit identifiers of the course library: parts joined by "::", named by their place.
//
//   ludora :: en       :: words :: 3     :: cvc    :: reading
//   root      language    track    level    lesson    (an exercise's own part)
//   ludora :: en       :: texts :: the_kite  :: 5     :: story
//   root      language    track    text name    level    lesson
//
// The builder makes them from the folders of content/ and holds them to that form with
// `check_course_id` and `check_lesson_id`; the program reads them back with `parse`, which takes
// any text, for the display names, the course order and the track tests. Shared by the program
// and the library builder; it includes nothing of either. Pure functions of their arguments;
// safe from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ludora::unit_id {

inline constexpr std::string_view kSeparator = "::";
// The root and language of every identifier the builder makes, as parts and as the prefix.
inline constexpr std::string_view kRootPart = "ludora";
inline constexpr std::string_view kLanguagePart = "en";
inline constexpr std::string_view kRoot = "ludora::en";
// Every unit of the welcome letter has an identifier that begins with this.
inline constexpr std::string_view kWelcomeLetter = "ludora::en::welcome_letter";

inline constexpr std::string_view kSymbols = "symbols";
inline constexpr std::string_view kWords = "words";
inline constexpr std::string_view kSentences = "sentences";
inline constexpr std::string_view kTexts = "texts";
inline constexpr std::string_view kWriting = "writing";
// The tracks in course order.
inline constexpr std::array<std::string_view, 5> kTracks = {kSymbols, kWords, kSentences, kTexts,
                                                            kWriting};

// An identifier read by position. Views into the parsed text; a part the text lacks is empty
// (the first five) or absent (level and lesson).
struct UnitId {
  std::size_t parts = 0;  // one more than the separators: "" has 1, "a::::b" has 3
  std::string_view root;
  std::string_view language;
  std::string_view track;
  std::string_view text_name;  // the texts track only
  // The part after the track, after the text name in the texts track, as written.
  std::optional<std::string_view> level;
  std::optional<std::string_view> lesson;  // the part after the level
  // The track is one of the plain tracks, whose level follows it directly.
  bool plain_track() const;
};

// Splits at every "::" from the left, empty parts kept; `split` gives the same parts as a list.
UnitId parse(std::string_view id);
std::vector<std::string_view> split(std::string_view id);

// The text before the last "::" and the text after it (a lesson's course and its name);
// nullopt without a separator. Found from the right: "a:::b" gives "a:" and "b".
std::optional<std::pair<std::string_view, std::string_view>> split_last(std::string_view id);

// `parent` + "::" + `name`.
std::string child(std::string_view parent, std::string_view name);

bool is_welcome_letter(std::string_view id);

// The track's place in kTracks; every other track shares the place after them.
std::size_t track_position(std::string_view track);

// Whether `part` stands between two separators anywhere ("x::texts::words::1" holds "words"):
// the plain substring test of "::words::" that decides the track lists, the example count and
// the intervention warning, so a later part counts as well as the track.
bool has_inner_part(std::string_view id, std::string_view part);

// A level part as an unsigned 32-bit decimal, a leading "+" allowed; nullopt for anything else
// (a sign "-", any other character, an empty text, a value above 4294967295).
std::optional<std::uint32_t> level_value(std::string_view part);
// The content's own form of a level: the value's decimal digits exactly ("3"; not "03", "+3").
bool is_canonical_level(std::string_view part);

// Empty when `id` has the form the display expects, else what is wrong with it:
// ludora::en::<track>::<level>, ludora::en::texts::<text name>::<level>, or the welcome letter.
std::string check_course_id(std::string_view id);
// The same for <course>::<lesson name>.
std::string check_lesson_id(std::string_view id);

}  // namespace ludora::unit_id
