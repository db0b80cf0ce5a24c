/*
 * Converts user preferences and repository records between JSON and plain values. Private readers
 * for an instrument, the transcription settings and the scheduler settings are composed by
 * read_user_preferences. The parse functions hand the public readers to json::parse_with for a
 * whole text. The to_json overloads build values under the same keys that the readers open, and
 * the write functions pretty-print them with the indentation constants from the header.
 */
#include "vantu/data/preferences.hpp"

namespace vantu::data {

namespace {

using course_generator::Instrument;
using course_generator::transcription::TranscriptionPreferences;

Result<Instrument, ChainedError> read_instrument(const json::Value& v) {
  // Both fields are required strings; the list given to open names the keys this record expects.
  VANTU_LET(rec, json::Record::open(v, {"name", "id"}));
  VANTU_LET(name, rec.required("name", json::read_string));
  VANTU_LET(id, rec.required("id", json::read_string));
  return Instrument{std::move(name), std::move(id)};
}

Result<TranscriptionPreferences, ChainedError> read_transcription(const json::Value& v) {
  VANTU_LET(rec, json::Record::open(v, {"instruments", "download_path", "download_path_alias"}));
  // An absent instruments key gives an empty list; a present one is read element by element
  // through read_instrument.
  VANTU_LET(instruments,
            rec.or_default(
                "instruments",
                [](const json::Value& items) { return json::read_array(items, read_instrument); },
                std::vector<Instrument>()));
  // The two paths are read independently, so an alias may be present without a path and the other
  // way round.
  VANTU_LET(path, rec.optional("download_path", json::read_string));
  VANTU_LET(alias, rec.optional("download_path_alias", json::read_string));
  return TranscriptionPreferences{std::move(instruments), std::move(path), std::move(alias)};
}

Result<SchedulerPreferences, ChainedError> read_scheduler(const json::Value& v) {
  VANTU_LET(rec, json::Record::open(v, {"batch_size"}));
  // An absent batch_size stays empty here; no default is filled in by this reader.
  VANTU_LET(batch, rec.optional("batch_size", json::read_u64));
  return SchedulerPreferences{batch};
}

// Absent strings are written as JSON null rather than left out, so both path keys always appear in
// the output.
json::Value optional_string(const std::optional<std::string>& s) {
  return s ? json::Value::string(*s) : json::Value::null();
}

json::Value to_json(const TranscriptionPreferences& t) {
  std::vector<json::Value> instruments;
  for (const auto& i : t.instruments) {
    instruments.push_back(json::Value::object(
        {{"name", json::Value::string(i.name)}, {"id", json::Value::string(i.id)}}));
  }
  return json::Value::object({{"instruments", json::Value::array(std::move(instruments))},
                              {"download_path", optional_string(t.download_path)},
                              {"download_path_alias", optional_string(t.download_path_alias)}});
}

// An absent batch size follows the same convention and is written as null.
json::Value to_json(const SchedulerPreferences& s) {
  return json::Value::object(
      {{"batch_size",
        s.batch_size ? json::Value::unsigned_integer(*s.batch_size) : json::Value::null()}});
}

}  // namespace

Result<UserPreferences, ChainedError> read_user_preferences(const json::Value& v) {
  VANTU_LET(rec, json::Record::open(v, {"transcription", "scheduler", "ignored_paths"}));
  VANTU_LET(transcription, rec.optional("transcription", read_transcription));
  VANTU_LET(scheduler, rec.optional("scheduler", read_scheduler));
  // An absent ignored_paths gives an empty list, the same as in a default UserPreferences.
  VANTU_LET(ignored,
            rec.or_default(
                "ignored_paths",
                [](const json::Value& items) { return json::read_array(items, json::read_string); },
                std::vector<std::string>()));
  // scheduler is copied rather than moved because it holds only an optional integer.
  return UserPreferences{std::move(transcription), scheduler, std::move(ignored)};
}

Result<RepositoryMetadata, ChainedError> read_repository_metadata(const json::Value& v) {
  VANTU_LET(rec, json::Record::open(v, {"id", "url"}));
  VANTU_LET(id, rec.required("id", json::read_string));
  VANTU_LET(url, rec.required("url", json::read_string));
  return RepositoryMetadata{std::move(id), std::move(url)};
}

Result<UserPreferences, ChainedError> parse_user_preferences(std::string_view text) {
  // The lambda passes the parsed value on to the reader.
  return json::parse_with(text, [](const json::Value& v) { return read_user_preferences(v); });
}

Result<RepositoryMetadata, ChainedError> parse_repository_metadata(std::string_view text) {
  return json::parse_with(text, [](const json::Value& v) { return read_repository_metadata(v); });
}

json::Value to_json(const UserPreferences& prefs) {
  std::vector<json::Value> ignored;
  for (const auto& p : prefs.ignored_paths) ignored.push_back(json::Value::string(p));
  // Absent sections are written as a default-constructed json::Value, while absent strings inside
  // them use json::Value::null(). ignored_paths is written even when it is empty.
  return json::Value::object(
      {{"transcription", prefs.transcription ? to_json(*prefs.transcription) : json::Value()},
       {"scheduler", prefs.scheduler ? to_json(*prefs.scheduler) : json::Value()},
       {"ignored_paths", json::Value::array(std::move(ignored))}});
}

json::Value to_json(const RepositoryMetadata& repo) {
  return json::Value::object(
      {{"id", json::Value::string(repo.id)}, {"url", json::Value::string(repo.url)}});
}

// kPreferencesIndent is 2, so each nesting level of the preferences file is indented by two
// spaces; repository records below use 4.
std::string write_user_preferences(const UserPreferences& prefs) {
  return json::write_pretty(to_json(prefs), kPreferencesIndent);
}

std::string write_repository_metadata(const RepositoryMetadata& repo) {
  return json::write_pretty(to_json(repo), kRepositoryIndent);
}

}  // namespace vantu::data
