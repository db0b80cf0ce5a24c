// The library builder on small content folders written by each test.
#include "library_builder.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "decodability.hpp"
#include "ludora/embedded_library.hpp"
#include "ludora/scramble_table.hpp"
#include "ludora/unit_id.hpp"
#include "vantu/temp_dir.hpp"

namespace fs = std::filesystem;
using library_builder::Problems;
using testing::HasSubstr;

namespace {

// A content folder in a fresh temporary directory: relative path -> file text.
class ContentDir {
 public:
  explicit ContentDir(const std::map<std::string, std::string>& files) {
    for (const auto& [rel, text] : files) write(rel, text);
  }
  void write(const std::string& rel, const std::string& text) const {
    fs::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel, std::ios::binary) << text;
  }
  fs::path content() const { return root_ / "content"; }
  fs::path path(const std::string& rel) const { return root_ / rel; }

 private:
  vantu::TempDir temp_ = vantu::TempDir::must_create();
  const fs::path& root_ = temp_.path();
};

std::string course(const std::string& deps, const std::string& extra = "") {
  return R"({"name": "A course", "dependencies": [)" + deps + "]" + extra + "}";
}
std::string lesson(const std::string& types = R"("reading")", const std::string& deps = "") {
  return R"({"name": "A lesson", "lesson_types": [)" + types + R"(], "dependencies": [)" + deps +
         "]}";
}

// Welcome letter, one symbols level teaching s a t p, and one words level that uses it.
std::map<std::string, std::string> valid_files() {
  return {
      {"content/welcome_letter/course.json", course("")},
      {"content/welcome_letter/letter/lesson.json", lesson()},
      {"content/welcome_letter/letter/examples.md", "# Letter\n\n- Dear tutor,\n\n  welcome.\n"},
      {"content/welcome_letter/letter/second_examples.md", ""},
      {"content/symbols/1/course.json",
       course(
           R"("ludora::en::welcome_letter")",
           R"(, "metadata": {"graphemes": ["s", "a", "t", "p"], "correspondences": ["s=s", "a=a", "t=t", "p=p"]})")},
      {"content/symbols/1/sounds/lesson.json", lesson(R"("reading", "dictation")")},
      {"content/symbols/1/sounds/examples.md", "- s\n- a\n- t\n- p\n"},
      {"content/symbols/1/sounds/second_examples.md", ""},
      {"content/words/1/course.json",
       course(R"("ludora::en::symbols::1")", R"(, "metadata": {"tricky_words": ["the", "I"]})")},
      {"content/words/1/cvc/lesson.json", lesson()},
      {"content/words/1/cvc/examples.md", "- sat\n- tap\n- pat\n- at\n"},
      {"content/words/1/cvc/second_examples.md", "- the\n- I\n"},
      {"content/pronunciations.json",
       R"({"sat": ["s=s a=a t=t"], "tap": ["t=t a=a p=p"], "pat": ["p=p a=a t=t"], "at": ["a=a t=t"]})"},
      // The word lists every list is held to, beside content/ as in the repository.
      {"tools/wordlists/offensive.txt", "# offensive\nbum\n"},
      {"tools/wordlists/excluded.txt", "[violent]\ngun guns\n[rare]\ndim\n"},
      {"tools/wordlists/bath.txt", "past pass\n"},
      {"tools/wordlists/american.txt", "mom mum\ndowntown\n"},
      {"tools/wordlists/american_spellings.txt", "color\n"},
      {"tools/wordlists/heteronyms.txt", "lead read\n"},
      {"tools/wordlists/irregular.txt", "fought fight\nbled bleed\n"},
      {"tools/wordlists/not_suffixed.txt", "holy peer summer\n"},
  };
}

std::string joined(const Problems& p) {
  std::string s;
  for (const auto& line : p) s += line + "\n";
  return s;
}

std::vector<std::uint8_t> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int run(std::vector<std::string_view> args, std::string& out, std::string& err) {
  return library_builder::run(args, out, err);
}

}  // namespace

TEST(LibraryBuilder, BuildsTheGraphAndManifestsOfValidContent) {
  ContentDir dir(valid_files());
  auto sources = library_builder::read_content(dir.content());
  ASSERT_TRUE(sources) << joined(sources.error());
  auto lib = library_builder::build_library(*sources);
  ASSERT_TRUE(lib) << joined(lib.error());

  EXPECT_EQ(lib->courses.size(), 3u);
  EXPECT_EQ(lib->lessons.size(), 3u);
  EXPECT_EQ(lib->exercises.size(), 4u);  // the symbols lesson has two lesson types
  const vantu::InternedString words("ludora::en::words::1");
  const vantu::InternedString cvc("ludora::en::words::1::cvc");
  EXPECT_EQ(lib->graph.get_lesson_course(cvc), words);
  EXPECT_EQ(lib->graph.get_starting_lessons(words), vantu::UstrSet{cvc});
  EXPECT_EQ(lib->graph.get_dependency_sinks(),
            vantu::UstrSet{vantu::InternedString("ludora::en::welcome_letter")});
  EXPECT_TRUE(lib->graph.check_cycles());

  const auto& ex =
      lib->exercises.at(vantu::InternedString("ludora::en::symbols::1::sounds::dictation"));
  const auto& asset = std::get<vantu::data::LiteracyAsset>(ex.exercise_asset);
  EXPECT_EQ(asset.lesson_type,
            vantu::data::course_generator::literacy::LiteracyLessonType::Dictation);
  EXPECT_EQ(asset.examples, (std::vector<std::string>{"s", "a", "t", "p"}));
  const auto& letter = std::get<vantu::data::LiteracyAsset>(
      lib->exercises.at(vantu::InternedString("ludora::en::welcome_letter::letter::reading"))
          .exercise_asset);
  EXPECT_EQ(letter.examples, (std::vector<std::string>{"Dear tutor,\n\nwelcome."}));
}

TEST(LibraryBuilder, RefusesFaultyContentWithClearMessages) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> changes;
    std::vector<std::string> expected;  // substrings of the report
  };
  const std::vector<Case> cases = {
      {"a dependency cycle",
       {{"content/symbols/1/course.json",
         course(R"("ludora::en::words::1")",
                R"(, "metadata": {"graphemes": ["s", "a", "t", "p"]})")}},
       {"cycle in dependency graph detected",
        "ludora::en::symbols::1 -> ludora::en::words::1 -> ludora::en::symbols::1"}},
      {"a dangling dependency",
       {{"content/words/1/course.json",
         course(R"("ludora::en::symbols::1", "ludora::en::symbols::9")")}},
       {"ludora::en::words::1 depends on ludora::en::symbols::9, which is no course or lesson"}},
      {"a dependency on an exercise",
       {{"content/words/1/cvc/lesson.json",
         lesson(R"("reading")", R"("ludora::en::symbols::1::sounds::reading")")}},
       {"depends on the exercise ludora::en::symbols::1::sounds::reading"}},
      {"a level that is not a number",
       {{"content/words/three/course.json", course("")},
        {"content/words/three/cvc/lesson.json", lesson()},
        {"content/words/three/cvc/examples.md", ""},
        {"content/words/three/cvc/second_examples.md", ""}},
       {"course identifier ludora::en::words::three: the level must be a decimal number"}},
      {"an unknown track",
       {{"content/stories/1/course.json", course("")},
        {"content/stories/1/a/lesson.json", lesson()},
        {"content/stories/1/a/examples.md", ""},
        {"content/stories/1/a/second_examples.md", ""}},
       {"unknown track \"stories\""}},
      {"a lesson name with capitals",
       {{"content/words/1/Big Words/lesson.json", lesson()},
        {"content/words/1/Big Words/examples.md", ""},
        {"content/words/1/Big Words/second_examples.md", ""}},
       {"lesson identifier ludora::en::words::1::Big Words: the lesson name must be"}},
      {"a text course without a level",
       {{"content/texts/the_fox/course.json", course("")},
        {"content/texts/the_fox/story/lesson.json", lesson()},
        {"content/texts/the_fox/story/examples.md", ""},
        {"content/texts/the_fox/story/second_examples.md", ""}},
       {"a text course is ludora::en::texts::<text name>::<level>"}},
      {"an unknown lesson type",
       {{"content/words/1/cvc/lesson.json", lesson(R"("spelling")")}},
       {"unknown lesson type \"spelling\""}},
      {"a misspelt member",
       {{"content/words/1/course.json",
         course(R"("ludora::en::symbols::1")", R"(, "dependecies": [])")}},
       {"unknown member \"dependecies\""}},
      {"broken JSON",
       {{"content/words/1/course.json", "{\"name\": "}},
       {"course.json: not valid JSON"}},
      {"a stray line in an example list",
       {{"content/words/1/cvc/examples.md", "- sat\ntap\n"}},
       {"examples.md:2: expected an entry"}},
      {"an example list that is not UTF-8",
       {{"content/words/1/cvc/examples.md", "- sat\n- t\xC0\xAFp\n"}},  // an overlong "/"
       {"examples.md: not valid UTF-8 (byte 9)"}},
      {"a manifest cut inside a character",
       {{"content/words/1/course.json", "{\"name\": \"caf\xC3"}},
       {"course.json: not valid UTF-8 (byte 13)"}},
      {"a missing example list",
       {{"content/words/1/cvc/second_examples.md", "\x01"}},  // replaced below by a removal
       {"second_examples.md: missing"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ContentDir dir(valid_files());
    for (const auto& [rel, text] : c.changes) {
      if (text == "\x01")
        fs::remove(dir.path(rel));
      else
        dir.write(rel, text);
    }
    auto lib =
        library_builder::read_content(dir.content()).and_then(library_builder::build_library);
    ASSERT_FALSE(lib);
    for (const auto& e : c.expected) EXPECT_THAT(joined(lib.error()), HasSubstr(e));

    // The command reports the same and fails without writing a blob.
    std::string out, err;
    const auto blob = dir.path("out/library.bin").string();
    EXPECT_EQ(run({"build", dir.content().string(), blob}, out, err), 1);
    EXPECT_THAT(err, HasSubstr(c.expected.front()));
    EXPECT_FALSE(fs::exists(blob));
  }
}

TEST(LibraryBuilder, ExampleListsSplitIntoEntries) {
  struct Case {
    const char* text;
    std::vector<std::string> entries;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"# Only a heading\n", {}},
      {"- a\n- b", {"a", "b"}},
      {"# Words\n\n- sat\n- tap\n", {"sat", "tap"}},
      {"- one\r\n- two\r\n", {"one", "two"}},
      {"- **Title**\n\n  First paragraph.\n  Same paragraph.\n\n  Second.\n\n- next\n",
       {"**Title**\n\nFirst paragraph.\nSame paragraph.\n\nSecond.", "next"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = library_builder::parse_example_list(c.text, "list.md");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, c.entries);
  }
  for (const char* bad : {"text before any entry\n", "- a\n# a heading after entries\n", "- \n"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(library_builder::parse_example_list(bad, "list.md"));
  }
}

TEST(LibraryBuilder, IdentifierForms) {
  for (const char* ok : {"ludora::en::welcome_letter", "ludora::en::symbols::1",
                         "ludora::en::writing::12", "ludora::en::texts::the_fox::2"}) {
    EXPECT_EQ(ludora::unit_id::check_course_id(ok), "") << ok;
  }
  for (const char* bad :
       {"ludora::en::words", "ludora::en::words::01", "ludora::en::words::-1",
        "ludora::en::words::99999999999", "ludora::fr::words::1", "ludora::en::words::1::x",
        "ludora::en::texts::The_Fox::1", "ludora::en::texts::the__fox::1", "ludora::en::welcome"}) {
    EXPECT_NE(ludora::unit_id::check_course_id(bad), "") << bad;
  }
  EXPECT_EQ(ludora::unit_id::check_lesson_id("ludora::en::words::3::ai-ee-igh"), "");
  EXPECT_EQ(ludora::unit_id::check_lesson_id("ludora::en::welcome_letter::letter"), "");
  EXPECT_NE(ludora::unit_id::check_lesson_id("ludora::en::words::3::-ai"), "");
  EXPECT_NE(ludora::unit_id::check_lesson_id("ludora::en::words::3::"), "");
}

TEST(LibraryBuilder, WritesAScrambledBlobThatInspectReads) {
  ContentDir dir(valid_files());
  const auto blob = dir.path("out/library.bin");
  std::string out, err;
  ASSERT_EQ(run({"build", dir.content().string(), blob.string()}, out, err), 0) << err;

  const auto stored = read_file(blob);
  const auto plain = ludora::context::descramble(stored, 0);
  EXPECT_EQ(library_builder::scramble(plain), stored);
  auto decoded = vantu::decode_library_from_slice(plain);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->second, plain.size());
  EXPECT_EQ(decoded->first.exercises.size(), 4u);

  out.clear();
  ASSERT_EQ(run({"inspect", blob.string()}, out, err), 0) << err;
  EXPECT_THAT(out, HasSubstr("scrambled library, " + std::to_string(stored.size()) +
                             " bytes: 3 courses, 3 lessons, 4 exercises"));
  EXPECT_THAT(out, HasSubstr("symbols: 1 courses, 1 lessons, 2 exercises"));

  // The same library unscrambled is recognised as such.
  std::ofstream(dir.path("plain.bin"), std::ios::binary)
      .write(reinterpret_cast<const char*>(plain.data()),
             static_cast<std::streamsize>(plain.size()));
  out.clear();
  ASSERT_EQ(run({"inspect", dir.path("plain.bin").string()}, out, err), 0) << err;
  EXPECT_THAT(out, HasSubstr("serialized library"));
}

TEST(LibraryBuilder, InspectReportsTheDecodeFailureOfATruncatedFile) {
  ContentDir dir(valid_files());
  const auto blob = dir.path("library.bin");
  std::string out, err;
  ASSERT_EQ(run({"build", dir.content().string(), blob.string()}, out, err), 0) << err;
  auto stored = read_file(blob);
  stored.resize(stored.size() / 2);
  std::ofstream(dir.path("cut.bin"), std::ios::binary)
      .write(reinterpret_cast<const char*>(stored.data()),
             static_cast<std::streamsize>(stored.size()));

  const auto expected = vantu::decode_library_from_slice(ludora::context::descramble(stored, 0));
  ASSERT_FALSE(expected);
  EXPECT_EQ(expected.error().kind(), vantu::DecodeErrorKind::Truncated);
  out.clear();
  err.clear();
  EXPECT_EQ(run({"inspect", dir.path("cut.bin").string()}, out, err), 1);
  EXPECT_EQ(out, "");
  EXPECT_THAT(err, HasSubstr("does not decode"));
  EXPECT_THAT(err, HasSubstr("as a scrambled library: " + expected.error().display()));

  err.clear();
  EXPECT_EQ(run({"inspect", dir.path("missing.bin").string()}, out, err), 1);
  EXPECT_THAT(err, HasSubstr("cannot be read"));
}

TEST(LibraryBuilder, DotShowsTheGraph) {
  ContentDir dir(valid_files());
  std::string out, err;
  ASSERT_EQ(run({"dot", "--courses-only", dir.content().string()}, out, err), 0) << err;
  EXPECT_EQ(out,
            "digraph dependent_graph {\n"
            "    \"ludora::en::symbols::1\" [color=red, style=filled]\n"
            "    \"ludora::en::symbols::1\" -> \"ludora::en::words::1\"\n"
            "    \"ludora::en::welcome_letter\" [color=red, style=filled]\n"
            "    \"ludora::en::welcome_letter\" -> \"ludora::en::symbols::1\"\n"
            "    \"ludora::en::words::1\" [color=red, style=filled]\n"
            "}\n");
  out.clear();
  ASSERT_EQ(run({"dot", dir.content().string()}, out, err), 0) << err;
  EXPECT_THAT(out, HasSubstr("\"ludora::en::words::1\" -> \"ludora::en::words::1::cvc\""));
  EXPECT_THAT(out, HasSubstr("\"ludora::en::words::1::cvc\" [color=blue, style=filled]"));

  err.clear();
  EXPECT_EQ(run({"dot", "--all", dir.content().string()}, out, err), 2);
  EXPECT_THAT(err, HasSubstr("usage:"));
}

namespace {

// The fixture with `changes` applied, checked for decodability.
library_builder::DecodabilityReport check(const std::map<std::string, std::string>& changes) {
  ContentDir dir(valid_files());
  for (const auto& [rel, text] : changes) dir.write(rel, text);
  auto sources = library_builder::read_content(dir.content());
  EXPECT_TRUE(sources) << (sources ? "" : joined(sources.error()));
  auto data = library_builder::read_check_data(dir.content());
  EXPECT_TRUE(data) << (data ? "" : joined(data.error()));
  if (!sources || !data) return {};
  return library_builder::check_decodability(*sources, data->lexicon, data->lists);
}

constexpr const char* kMoreWords =
    R"({"sat": ["s=s a=a t=t"], "tap": ["t=t a=a p=p"], "pat": ["p=p a=a t=t"], "at": ["a=a t=t"],
        "dog": ["d=d o=o g=g"], "spat": ["s=s p=p a=a t=t"], "taps": ["t=t a=a p=p +s"],
        "tapping": ["t=t a=a p=p +ing !double"], "rain": ["r=r ai=ai n=n"], "tapas": ["t=t a=a p=p a=a s=s"]})";

}  // namespace

TEST(Decodability, ReportsWhatIsNotTaughtWithFileLevelAndSound) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> changes;
    std::vector<std::string> expected;  // substrings of one problem line each; none when it passes
  };
  const std::string words_list = "content/words/1/cvc/examples.md";
  const std::vector<Case> cases = {
      {"a decodable list passes", {}, {}},
      {"an untaught sound",
       {{words_list, "- sat\n- dog\n"}},
       {"words/1/cvc/examples.md: level words 1 (ludora::en::words::1::cvc): \"dog\" is not "
        "decodable: "
        "the sound \"d\" spelled \"d\", the sound \"o\" spelled \"o\", the sound \"g\" spelled "
        "\"g\" not taught"}},
      {"a word the table does not know",
       {{words_list, "- zap\n"}},
       {"\"zap\" is not decodable: it has no pronunciation in pronunciations.json"}},
      {"consonants together before they are taught",
       {{words_list, "- spat\n"}},
       {"\"spat\" is not decodable: consonants together at the start not taught"}},
      {"two syllables before they are taught",
       {{words_list, "- tapas\n"}},
       {"\"tapas\" is not decodable: two syllables"}},
      {"an ending and a spelling rule before they are taught",
       {{words_list, "- taps\n- tapping\n"}},
       {"\"taps\" is not decodable: the ending -s not taught",
        "\"tapping\" is not decodable: the ending -ing, the ending rule double not taught"}},
      {"a taught ending and rule pass",
       {{words_list, "- taps\n- tapping\n"},
        {"content/words/1/course.json",
         course(
             R"("ludora::en::symbols::1")",
             R"(, "metadata": {"tricky_words": ["the", "I"], "endings": ["s", "ing"], "rules": ["double"]})")}},
       {}},
      {"a taught tricky word passes and an untaught one fails",
       {{"content/words/1/cvc/second_examples.md", "- the\n- I\n- said\n"}},
       {"second_examples.md: level words 1 (ludora::en::words::1::cvc): \"said\" is not "
        "decodable"}},
      {"a decodable word on the read-aloud list",
       {{"content/words/1/cvc/lesson.json",
         R"({"name": "A lesson", "lesson_types": ["reading"], "metadata": {"read_aloud": ["tap", "dog"]}})"},
        {words_list, "- sat\n- dog\n"}},
       {"words/1/cvc/lesson.json: level words 1 (ludora::en::words::1::cvc): \"tap\" is on the "
        "read-aloud list but is decodable"}},
      {"capitals and marks in a sentence before they are taught",
       {{"content/sentences/1/course.json", course(R"("ludora::en::words::1")")},
        {"content/sentences/1/read/lesson.json", lesson()},
        {"content/sentences/1/read/examples.md", "- Pat sat at the tap.\n- I sat.\n"},
        {"content/sentences/1/read/second_examples.md", ""}},
       {"level sentences 1 (ludora::en::sentences::1::read): the mark \".\" is not taught",
        "\"Pat\" is not decodable: a capital letter not taught"}},
      {"part numbers and emphasis are not read as marks; taught marks and capitals pass",
       {{"content/sentences/1/course.json",
         course(R"("ludora::en::words::1")",
                R"(, "metadata": {"marks": ["capitals", ".", "\""]})")},
        {"content/sentences/1/read/lesson.json", lesson()},
        {"content/sentences/1/read/examples.md", "- *1* **Pat** sat.\n- \"I sat,\" said Pat.\n"},
        {"content/sentences/1/read/second_examples.md", ""}},
       {"the mark \",\" is not taught", "\"said\" is not decodable"}},
      {"a word dictated alone with two taught spellings of its sound",
       {{"content/symbols/1/course.json",
         course(
             R"("ludora::en::welcome_letter")",
             R"(, "metadata": {"correspondences": ["s=s", "a=a", "t=t", "p=p", "r=r", "n=n", "ai=ai", "ay=ai"]})")},
        {"content/writing/1/course.json", course(R"("ludora::en::words::1")")},
        {"content/writing/1/words/lesson.json", lesson(R"("dictation")")},
        {"content/writing/1/words/examples.md", "- rain\n- tap\n"},
        {"content/writing/1/words/second_examples.md", "- the\n"}},
       {"level writing 1 (ludora::en::writing::1::words): \"rain\" is dictated alone, but its "
        "sound \"ai\" has "
        "more than one taught spelling (ai, ay)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto changes = c.changes;
    changes.emplace("content/pronunciations.json", kMoreWords);
    const auto report = check(changes);
    EXPECT_EQ(report.problems.size(), c.expected.size()) << joined(report.problems);
    for (const auto& e : c.expected) EXPECT_THAT(joined(report.problems), HasSubstr(e));
  }
}

TEST(Decodability, CountsEachLevelAndItsReadAloudWords) {
  const auto report = check({
      {"content/pronunciations.json", kMoreWords},
      {"content/words/1/cvc/lesson.json",
       R"({"name": "A lesson", "lesson_types": ["reading"], "metadata": {"read_aloud": ["dog"]}})"},
      {"content/words/1/cvc/examples.md", "- sat\n- dog\n- spat\n"},
  });
  ASSERT_EQ(report.levels.size(), 1u);
  const auto& level = report.levels.front();
  EXPECT_EQ(level.course, "words 1");
  EXPECT_EQ(level.words, 5u);  // three words and two tricky words
  EXPECT_EQ(level.not_decodable, 2u);
  EXPECT_EQ(level.unlisted, 1u);
  EXPECT_EQ(level.read_aloud, std::set<std::string>{"dog"});
  EXPECT_THAT(library_builder::format_report(report),
              HasSubstr("words 1: 5 words, 40.0% not decodable, 1 unlisted; read aloud: dog\n"));

  // Levels come in their teaching order, numbers compared as numbers.
  library_builder::DecodabilityReport levels;
  for (const char* name : {"words 10", "sentences 2", "words 2", "sentences 10"}) {
    levels.levels.push_back({name, 1, 0, 0, {}});
  }
  const auto text = library_builder::format_report(levels);
  EXPECT_LT(text.find("sentences 2:"), text.find("sentences 10:"));
  EXPECT_LT(text.find("sentences 10:"), text.find("words 2:"));
  EXPECT_LT(text.find("words 2:"), text.find("words 10:"));
}

TEST(Decodability, TheBuildFailsOrReportsByMode) {
  ContentDir dir(valid_files());
  dir.write("content/words/1/cvc/examples.md", "- sat\n- dog\n");
  dir.write("content/pronunciations.json", kMoreWords);
  const auto blob = dir.path("out/library.bin");
  auto failed = library_builder::build_blob(dir.content(), blob,
                                            library_builder::DecodabilityMode::FailBuild);
  ASSERT_FALSE(failed);
  EXPECT_THAT(joined(failed.error()), HasSubstr("\"dog\" is not decodable: the sound \"d\""));
  EXPECT_FALSE(fs::exists(blob));

  auto reported =
      library_builder::build_blob(dir.content(), blob, library_builder::DecodabilityMode::Report);
  ASSERT_TRUE(reported) << joined(reported.error());
  EXPECT_THAT(*reported, HasSubstr("not decodable yet: "));
  EXPECT_THAT(*reported, HasSubstr("words 1: 4 words, 25.0% not decodable, 1 unlisted"));
  EXPECT_TRUE(fs::exists(blob));

  // The command builds in the mode the content is held to: failing.
  std::string out, err;
  fs::remove(blob);
  EXPECT_EQ(run({"build", dir.content().string(), blob.string()}, out, err), 1);
  EXPECT_THAT(err, HasSubstr("words/1/cvc/examples.md: level words 1 (ludora::en::words::1::cvc): "
                             "\"dog\" is not decodable: "
                             "the sound \"d\" spelled \"d\""));
  EXPECT_FALSE(fs::exists(blob));

  out.clear();
  EXPECT_EQ(run({"report", dir.content().string()}, out, err), 1);
  EXPECT_THAT(out, HasSubstr("\"dog\" is not decodable"));
  dir.write("content/words/1/cvc/examples.md", "- sat\n");
  out.clear();
  EXPECT_EQ(run({"report", dir.content().string()}, out, err), 0) << out;
  EXPECT_THAT(out, HasSubstr("0 decodability problems"));
}

TEST(Decodability, AnalysesMustSpellTheirWord) {
  struct Case {
    const char* word;
    const char* analysis;
    const char* error;  // empty when it parses
  };
  const std::vector<Case> cases = {
      {"cake", "c=k a-e=ai k=k", ""},
      {"change", "ch=ch a-e=ai n=n g=j", ""},
      {"baker", "b=b a-e=ai k=k +er !drop-e", ""},
      {"baker", "b=b a-e=ai k=k er=uh", "the analysis spells \"bakeer\""},
      {"hoping", "h=h o-e=oa p=p +ing !drop-e", ""},
      {"hopping", "h=h o=o p=p +ing !double", ""},
      {"cried", "c=k r=r y=igh +ed !y-to-i", ""},
      {"hoping", "h=h o-e=oa p=p +ing", "the analysis spells \"hopeing\""},
      {"cat", "c=k a=a", "the analysis spells \"ca\""},
      {"cat", "c=k a=a t", "\"t\" is no grapheme=sound"},
      {"cat", "c=k +s a=a t=t", "a correspondence after an ending"},
      {"ae", "a-e=ai", "a split digraph with nothing inside"},
      {"beginning", "b=b e=i~ g=g i=i n=n +ing !double", ""},
      {"going", "g=g o=oa +ing", ""},
      {"stabbings", "s=s t=t a=a b=b +ing +s !double", ""},
      // A rule mark that spells the word but is no join of the ending rules.
      {"hoping", "h=h o=o p=p +ing !drop-e",
       "the ending rules make no \"hoping\" of \"hop\" +ing !drop-e"},
      {"hoping", "h=h o=o p=p +ing", "the ending rules make no \"hoping\" of \"hop\" +ing"},
      {"skied", "s=s k=k i=ee +ed !y-to-i", "make no \"skied\" of \"ski\" +ed !y-to-i"},
      {"played", "p=p l=l ay=ai +ed !y-to-i", "the analysis spells \"plaied\""},
      {"fixed", "f=f i=i x=ks +ed !double", "the analysis spells \"fixxed\""},
      {"summer", "s=s u=u m=m +er !double", "make no \"summer\" of \"sum\" +er !double"},
      {"gory", "g=g o=or r=r e=ee +y !drop-e", "!drop-e drops no split digraph's e"},
      {"freed", "f=f r=r ee=ee +ed !drop-e", "!drop-e drops no split digraph's e"},
      {"cat", "c=k a=a t=t !double", "one ending rule joins a base and its first ending"},
      {"hopping", "h=h o=o p=p +ing !double !drop-e", "one ending rule joins a base"},
  };
  const library_builder::WholeWords whole = {"summer"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.analysis);
    auto r = library_builder::parse_analysis(c.word, c.analysis, whole);
    if (std::string_view(c.error).empty()) {
      EXPECT_TRUE(r) << (r ? "" : r.error());
    } else {
      ASSERT_FALSE(r);
      EXPECT_THAT(r.error(), HasSubstr(c.error));
    }
  }
  ContentDir dir(valid_files());
  dir.write("content/pronunciations.json", R"({"cat": ["c=k a=a"]})");
  auto lexicon =
      library_builder::read_lexicon(dir.content() / library_builder::kPronunciationsFile, {});
  ASSERT_FALSE(lexicon);
  EXPECT_THAT(joined(lexicon.error()),
              HasSubstr("pronunciations.json: \"cat\": the analysis spells \"ca\""));
}

// The joins the ending rules allow, by spelling: each case lists joins that must be there and
// joins that must not ("base +ending !rule").
TEST(Endings, JoinsAWordToTheBasesItsEndingsAllow) {
  struct Case {
    const char* word;
    std::vector<std::string> allowed;
    std::vector<std::string> refused;
  };
  const std::vector<Case> cases = {
      {"hopping", {"hop +ing !double"}, {"hopp +ing !double"}},
      // A short word that may double must: hoping is no hop + ing.
      {"hoping", {"hope +ing !drop-e"}, {"hop +ing", "hop +ing !double"}},
      {"copy", {"cope +y !drop-e"}, {"cop +y"}},
      {"cried", {"cry +ed !y-to-i"}, {"cri +ed !double"}},
      // No y turns to i after a vowel letter, nor before -ing.
      {"played", {"play +ed"}, {"play +ed !y-to-i"}},
      {"crying", {"cry +ing"}, {"cry +ing !y-to-i"}},
      {"happiness", {"happy +ness !y-to-i"}, {}},
      // x and w never double, so a short word ending in them keeps its ending as it stands.
      {"fixed", {"fix +ed"}, {}},
      {"fixxed", {"fixx +ed"}, {"fix +ed !double"}},
      {"snowing", {"snow +ing"}, {"sno +ing !double"}},
      {"snowwing", {}, {"snow +ing !double"}},
      // Nor do f l s z, doubled already where a short word ends (fill, not fil).
      {"filling", {"fill +ing"}, {"fil +ing !double"}},
      // A longer word doubles after one vowel letter too, and the u of qu is no vowel.
      {"beginning", {"begin +ing !double"}, {}},
      {"quitting", {"quit +ing !double"}, {}},
      {"opened", {"open +ed"}, {}},
      {"cooled", {"cool +ed"}, {"coo +ed !double"}},
      // A base's last e drops before an ending with a vowel and -es, by spelling; that a
      // reading drops a split digraph's e is the reading's check.
      {"changing", {"change +ing !drop-e"}, {}},
      {"agreed", {"agree +ed !drop-e"}, {}},
      {"faces", {"face +s", "face +es !drop-e"}, {}},
      {"useful", {"use +ful"}, {"use +ful !drop-e"}},
      // No doubling before -es (buses), no -s after an s (class), no plural of two letters.
      {"buses", {"bus +es"}, {"bu +es !double"}},
      {"class", {}, {"clas +s"}},
      {"going", {"go +ing"}, {}},
      {"goes", {"goe +s"}, {"go +es"}},
      // Words of not_suffixed.txt have none.
      {"summer", {}, {"sum +er !double", "summ +er"}},
  };
  const library_builder::WholeWords whole = {"summer"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    std::vector<std::string> found;
    for (const auto& j : library_builder::joins(c.word, whole)) {
      found.push_back(j.base + " +" + j.ending +
                      (j.rule ? " !" + std::string(library_builder::name(*j.rule)) : ""));
    }
    for (const auto& a : c.allowed) EXPECT_THAT(found, testing::Contains(a));
    for (const auto& r : c.refused) EXPECT_THAT(found, testing::Not(testing::Contains(r)));
  }
  EXPECT_THAT(library_builder::joins("summer", {}), testing::Contains(library_builder::Join{
                                                        "sum", "er", library_builder::EndingRule::Double}));
}

namespace {

// One symbols level that teaches enough for the word checks, and words that use it.
constexpr const char* kWordCheckSymbols =
    R"(, "metadata": {"correspondences": ["s=s", "a=a", "t=t", "p=p", "b=b", "u=u", "m=m", "o=o",
        "g=g", "n=n", "d=d", "i=i", "l=l", "ea=e", "r=r", "e=e", "v=v", "y=ee", "oo=oo-short",
        "ch=ch", "a-e=ai", "j=j", "g=j", "h=h", "ss=s", "nn=n", "er=uh", "ai=ai", "ay=ai"]})";
constexpr const char* kWordCheckWords =
    R"({"sat": ["s=s a=a t=t"], "tap": ["t=t a=a p=p"], "pat": ["p=p a=a t=t"], "at": ["a=a t=t"],
        "bum": ["b=b u=u m=m"], "gun": ["g=g u=u n=n"], "dim": ["d=d i=i m=m"],
        "mom": ["m=m o=o m=m"], "mum": ["m=m u=u m=m"], "lead": ["l=l ea=e d=d"], "a": ["a=a"],
        "dog": ["d=d o=o g=g"], "past": ["p=p a=a s=s t=t"], "passing": ["p=p a=a ss=s +ing"],
        "bear": ["b=b ea=e r=r"], "poor": ["p=p oo=oo-short r=r"], "very": ["v=v e=e r=r y=ee"],
        "change": ["ch=ch a-e=ai n=n g=j"], "page": ["p=p a-e=ai g=j"], "hiss": ["h=h i=i ss=s"],
        "dinner": ["d=d i=i nn=n er=uh"], "salad": ["s=s a=a l=l a=a~ d=d"], "rain": ["r=r ai=ai n=n"],
        "color": ["c=k o=o l=l o=o r=r"]})";

struct WordCase {
  const char* what;
  std::map<std::string, std::string> changes;
  std::vector<std::string> expected;  // substrings of one problem line each; none when it passes
};

void expect_word_cases(const std::vector<WordCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::map<std::string, std::string> changes = {
        {"content/symbols/1/course.json",
         course(R"("ludora::en::welcome_letter")", kWordCheckSymbols)},
        {"content/pronunciations.json", kWordCheckWords},
        {"content/words/1/course.json",
         course(
             R"("ludora::en::symbols::1")",
             R"(, "metadata": {"tricky_words": ["the", "I"], "shapes": ["final-cluster", "two-syllables"], "endings": ["ing"]})")},
        {"content/writing/1/course.json",
         course(R"("ludora::en::words::1")",
                R"(, "metadata": {"rules": ["c-k", "ck", "ff-ll-ss-zz", "no-double-start"]})")},
        {"content/writing/1/words/lesson.json", lesson(R"("dictation")")},
        {"content/writing/1/words/examples.md", "- sat\n"},
        {"content/writing/1/words/second_examples.md", ""},
        {"content/texts/a_story/1/course.json", course(R"("ludora::en::words::1")")},
        {"content/texts/a_story/1/story/lesson.json", lesson()},
        {"content/texts/a_story/1/story/examples.md", "- a dog sat\n"},
        {"content/texts/a_story/1/story/second_examples.md", ""},
    };
    for (const auto& [rel, text] : c.changes) changes[rel] = text;
    const auto report = check(changes);
    EXPECT_EQ(report.problems.size(), c.expected.size()) << joined(report.problems);
    for (const auto& e : c.expected) EXPECT_THAT(joined(report.problems), HasSubstr(e));
  }
}

const std::string kWordsList = "content/words/1/cvc/examples.md";
const std::string kStory = "content/texts/a_story/1/story/examples.md";
const std::string kDictation = "content/writing/1/words/examples.md";

}  // namespace

TEST(WordChecks, RefuseOffensiveAdultAndAmericanWordsInEveryList) {
  expect_word_cases({
      {"plain words pass", {{kWordsList, "- sat\n- dim\n- mum\n"}}, {}},
      {"a word of the offensive list",
       {{kWordsList, "- sat\n- bum\n"}},
       {"words/1/cvc/examples.md: level words 1 (ludora::en::words::1::cvc): \"bum\" is not for a "
        "young child (offensive)"}},
      // The reviewed list refuses its violent words in a story too; its rare words only steer
      // the generator.
      {"a refused word of the reviewed list, in a story",
       {{kStory, "- a dog sat\n- a gun\n- a dim dog\n"}},
       {"texts/a_story/1/story/examples.md: level texts a_story 1 (ludora::en::texts::a_story::1::"
        "story): \"gun\" is not for a young child (violent)"}},
      {"an American word, with the British word to use",
       {{kWordsList, "- mom\n"}},
       {"level words 1 (ludora::en::words::1::cvc): \"mom\" is an American word or spelling; say "
        "\"mum\""}},
      {"an American spelling, in a dictated sentence",
       {{kDictation, "- a color\n"}},
       {"level writing 1 (ludora::en::writing::1::words): \"color\" is an American word or "
        "spelling",
        "\"color\" is not decodable"}},
  });
}

TEST(WordChecks, KeepHeteronymsAndBathWordsWhereTheyCanBeRead) {
  expect_word_cases({
      {"a heteronym alone in a words list",
       {{kWordsList, "- lead\n"}},
       {"level words 1 (ludora::en::words::1::cvc): \"lead\" alone has more than one reading"}},
      {"a heteronym in a sentence or a story passes",
       {{kWordsList, "- a lead dog\n"}, {kStory, "- lead\n"}},
       {}},
      {"a BATH word in a words list",
       {{kWordsList, "- sat\n- past\n"}},
       {"level words 1 (ludora::en::words::1::cvc): \"past\" has the a of \"car\" in southern "
        "British speech (a BATH word)"}},
      {"a BATH word with an ending, in dictation",
       {{kDictation, "- a dog passing\n"}},
       {"level writing 1 (ludora::en::writing::1::words): \"passing\" has the a of \"car\""}},
      {"a BATH word in a story passes", {{kStory, "- a dog sat past\n"}}, {}},
      {"a BATH word once the a of car is taught",
       {{kWordsList, "- past\n"},
        {"content/words/1/cvc/lesson.json",
         R"({"name": "A lesson", "lesson_types": ["reading"], "metadata": {"correspondences": ["a=ar"]}})"}},
       {}},
  });
}

TEST(WordChecks, ReadingsMustBeBritishAndTaught) {
  expect_word_cases({
      {"an r said after a vowel passes", {{kWordsList, "- very\n- page\n"}}, {}},
      {"an r that ends a syllable is no taught sound",
       {{kWordsList, "- bear\n- poor\n"}},
       {"level words 1 (ludora::en::words::1::cvc): \"bear\" is not decodable: the vowel spelled "
        "\"ea\" and \"r\" (the r ends a syllable and is not said) not taught",
        "\"poor\" is not decodable: the vowel spelled \"oo\" and \"r\""}},
      {"a split digraph around two graphemes",
       {{kWordsList, "- change\n"}},
       {"\"change\" is not decodable: \"a-e\" split around two graphemes (\"ng\") not taught"}},
  });
}

TEST(WordChecks, AWordDictatedAloneHasOneTaughtSpellingForEachSound) {
  expect_word_cases({
      {"spellings told apart by a taught rule", {{kDictation, "- hiss\n"}}, {}},
      {"a doubled letter inside the word",
       {{kDictation, "- dinner\n"}},
       {"level writing 1 (ludora::en::writing::1::words): \"dinner\" is dictated alone, but its "
        "sound \"n\" has more than one taught spelling (nn, n)"}},
      {"a weak vowel",
       {{kDictation, "- salad\n"}},
       {"\"salad\" is dictated alone, but its weak vowel (spelled \"a\") could be written with "
        "other letters"}},
      {"a sound of two taught spellings",
       {{kDictation, "- rain\n"}},
       {"\"rain\" is dictated alone, but its sound \"ai\" has more than one taught spelling (ai, "
        "a-e, ay)"}},
      {"in a sentence, the same words pass",
       {{kDictation, "- a dinner\n- a salad\n- a rain\n"}},
       {}},
  });
}

// A test library outside the project names the lists it is held to; without them it has none.
TEST(WordChecks, TheCommandTakesTheListsFromAGivenFolder) {
  ContentDir dir(valid_files());
  const auto lists = dir.path("elsewhere/wordlists");
  fs::create_directories(lists.parent_path());
  fs::rename(dir.path("tools/wordlists"), lists);
  dir.write("elsewhere/wordlists/offensive.txt", "sat\n");
  const auto blob = dir.path("out/library.bin");
  std::string out, err;
  EXPECT_EQ(run({"build", dir.content().string(), blob.string()}, out, err), 1);
  EXPECT_THAT(err, HasSubstr("offensive.txt: cannot be read"));

  err.clear();
  EXPECT_EQ(run({"build", dir.content().string(), blob.string(), lists.string()}, out, err), 1);
  EXPECT_THAT(err, HasSubstr("\"sat\""));
  EXPECT_THAT(err, HasSubstr("offensive"));
  EXPECT_FALSE(fs::exists(blob));

  dir.write("elsewhere/wordlists/offensive.txt", "bum\n");
  err.clear();
  EXPECT_EQ(run({"build", dir.content().string(), blob.string(), lists.string()}, out, err), 0)
      << err;
  EXPECT_TRUE(fs::exists(blob));
  out.clear();
  EXPECT_EQ(run({"report", dir.content().string(), lists.string()}, out, err), 0) << out;
}

TEST(WordChecks, TheListsMustAllBeThereAndWellFormed) {
  struct Case {
    const char* what;
    std::string file;
    std::optional<std::string> text;  // none: the file is removed
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"a missing list", "tools/wordlists/bath.txt", std::nullopt, "bath.txt: cannot be read"},
      {"a word before any reason", "tools/wordlists/excluded.txt", "gun\n[violent]\nguns\n",
       "excluded.txt: \"gun\" comes before any [reason] heading"},
      {"a capital letter", "tools/wordlists/offensive.txt", "Bum\n",
       "offensive.txt: \"Bum\" is no lower-case word or [reason] heading"},
      {"two British words", "tools/wordlists/american.txt", "mom mum mummy\n",
       "american.txt: \"mom\": one American word and at most one British word a line"},
      {"an irregular form without its word", "tools/wordlists/irregular.txt", "fought\n",
       "irregular.txt: \"fought\": one irregular form and its word a line"},
      {"a missing list of irregular forms", "tools/wordlists/irregular.txt", std::nullopt,
       "irregular.txt: cannot be read"},
      {"a missing list of whole words", "tools/wordlists/not_suffixed.txt", std::nullopt,
       "not_suffixed.txt: cannot be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ContentDir dir(valid_files());
    if (c.text) {
      dir.write(c.file, *c.text);
    } else {
      fs::remove(dir.path(c.file));
    }
    const auto blob = dir.path("out/library.bin");
    auto r = library_builder::build_blob(dir.content(), blob,
                                         library_builder::DecodabilityMode::FailBuild);
    ASSERT_FALSE(r);
    EXPECT_THAT(joined(r.error()), HasSubstr(c.expected));
    EXPECT_FALSE(fs::exists(blob));
  }
}

namespace {

// Refused words for the gate behind endings, and words that only look like their forms.
constexpr const char* kRefusedForms =
    "[violent]\ngun guns stab murderer bomb dead fight bleed\n[horror]\nzombie gore\n[crime]\nbribe "
    "imprison\n[adult]\nsin\n[slang]\ndumb lousy pee\n[drugs]\nhash\n[rare]\ndim\n";
constexpr const char* kLookAlikes = "bum\nkit ham butt cop babe ho hell clas bras asses cult\n";

// The fixture built with `changes` must fail with exactly the problems named by `expected`
// (one substring each), and leave no blob.
void expect_build_refuses(const std::map<std::string, std::string>& changes,
                          const std::vector<std::string>& expected) {
  ContentDir dir(valid_files());
  dir.write("tools/wordlists/excluded.txt", kRefusedForms);
  for (const auto& [rel, text] : changes) dir.write(rel, text);
  const auto blob = dir.path("out/library.bin");
  auto r = library_builder::build_blob(dir.content(), blob,
                                       library_builder::DecodabilityMode::FailBuild);
  ASSERT_FALSE(r) << "the build passed";
  EXPECT_EQ(r.error().size(), expected.size()) << joined(r.error());
  for (const auto& e : expected) EXPECT_THAT(joined(r.error()), HasSubstr(e));
  EXPECT_FALSE(fs::exists(blob));
}

// A words list of `word`, read aloud to the child (so only the word checks speak), with its
// reading added to the fixture's.
std::map<std::string, std::string> words_list_with(const std::string& word,
                                                   const std::string& reading) {
  return {
      {"content/words/1/cvc/lesson.json",
       R"({"name": "A lesson", "lesson_types": ["reading"], "metadata": {"read_aloud": [")" + word +
           R"("]}})"},
      {"content/words/1/cvc/examples.md", "- sat\n- " + word + "\n"},
      {"content/pronunciations.json",
       R"({"sat": ["s=s a=a t=t"], "tap": ["t=t a=a p=p"], "pat": ["p=p a=a t=t"], "at": ["a=a t=t"], ")" +
           word + R"(": [")" + reading + R"("]})"},
  };
}

// One writing level with a sounds lesson of `examples`, beside the valid fixture.
std::map<std::string, std::string> writing_sounds(const std::string& examples) {
  return {
      {"content/writing/1/course.json", course(R"("ludora::en::words::1")")},
      {"content/writing/1/sounds/lesson.json", lesson(R"("dictation")")},
      {"content/writing/1/sounds/examples.md", examples},
      {"content/writing/1/sounds/second_examples.md", ""},
  };
}

}  // namespace

TEST(WordChecks, ARefusedWordBehindAnyEndingFailsTheBuildInAWordsList) {
  struct Case {
    const char* word;
    const char* reading;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"zombies", "z=z o=o m=m b=b ie=ee +s",
       "\"zombies\" (a form of \"zombie\") is not for a young child (horror); take it out"},
      {"stabbing", "s=s t=t a=a b=b +ing !double",
       "\"stabbing\" (a form of \"stab\") is not for a young child (violent)"},
      {"murderers", "m=m ur=ur d=d er=uh er=uh +s",
       "\"murderers\" (a form of \"murderer\") is not for a young child (violent)"},
      {"stabbings", "s=s t=t a=a b=b +ing +s !double", "\"stabbings\" (a form of \"stab\")"},
      {"hashes", "h=h a=a sh=sh +es",
       "\"hashes\" (a form of \"hash\") is not for a young child (drugs)"},
      {"bombed", "b=b o=o mb=m +ed", "\"bombed\" (a form of \"bomb\")"},
      {"bribing", "b=b r=r i-e=igh b=b +ing !drop-e",
       "\"bribing\" (a form of \"bribe\") is not for a young child (crime)"},
      {"dumbest", "d=d u=u mb=m +est",
       "\"dumbest\" (a form of \"dumb\") is not for a young child (slang)"},
      {"gory", "g=g o-e=or r=r +y !drop-e", "\"gory\" (a form of \"gore\")"},
      {"deadly", "d=d ea=e d=d +ly", "\"deadly\" (a form of \"dead\")"},
      {"sinful", "s=s i=i n=n +ful",
       "\"sinful\" (a form of \"sin\") is not for a young child (adult)"},
      {"lousiness", "l=l ou=ow s=z y=ee +ness !y-to-i", "\"lousiness\" (a form of \"lousy\")"},
      {"imprisonment", "i=i m=m p=p r=r i=i s=z o=uh n=n +ment",
       "\"imprisonment\" (a form of \"imprison\")"},
      {"moms", "m=m o=o m=m +s",
       "\"moms\" (a form of \"mom\") is an American word or spelling; say \"mum\""},
      // The doubling written as a grapheme in place of !double.
      {"stabbing", "s=s t=t a=a bb=b +ing",
       "\"stabbing\" (a form of \"stab\") is not for a young child (violent)"},
      // Irregular forms, which no ending shows.
      {"fought", "f=f ough=or t=t",
       "\"fought\" (a form of \"fight\") is not for a young child (violent)"},
      {"bled", "b=b l=l e=e d=d", "\"bled\" (a form of \"bleed\") is not for a young child"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    expect_build_refuses(words_list_with(c.word, c.reading),
                         {std::string("content/words/1/cvc/examples.md: level words 1 "
                                      "(ludora::en::words::1::cvc): ") +
                          c.expected});
  }
}

TEST(WordChecks, ARefusedKeyWordFailsTheBuildInASymbolsLesson) {
  const std::string where =
      "content/symbols/1/sounds/examples.md: level symbols 1 (ludora::en::symbols::1::sounds): ";
  expect_build_refuses(
      {{"content/symbols/1/sounds/examples.md",
        "- **s** as in *sun*\n- **a** as in *ant*\n- **t** as in *zombie*\n- **p** as in *pan*\n"}},
      {where + "\"zombie\" is not for a young child (horror); take it out"});
  // A possessive shows the word it is made of.
  expect_build_refuses(
      {{"content/symbols/1/sounds/examples.md", "- **s** as in *sun*\n- **z** as in *zombie's*\n"}},
      {where + "\"zombie's\" (a form of \"zombie\") is not for a young child (horror)"});
  // A key word has no reading: its ending is found by its spelling.
  expect_build_refuses(
      {{"content/symbols/1/sounds/examples.md", "- **s** as in *sun*\n- **g** as in *gunning*\n"}},
      {where + "\"gunning\" (a form of \"gun\") is not for a young child (violent); take it out; "
               "if \"gunning\" is a word of its own, give it a reading in pronunciations.json"});
}

TEST(WordChecks, ARefusedWordFailsTheBuildInAWritingSoundsLesson) {
  expect_build_refuses(
      writing_sounds("# Writing the sounds\n\n- **s** (as in *sun*)\n- **g** (as in *gun*)\n"),
      {"content/writing/1/sounds/examples.md: level writing 1 (ludora::en::writing::1::sounds): "
       "\"gun\" is not for a young child (violent); take it out"});
}

TEST(WordChecks, RefusedWordsInNamesDescriptionsAndInstructionsFailTheBuild) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> changes;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"a key word in a course's instructions",
       {{"content/symbols/1/course.json",
         R"({"name": "Sounds", "dependencies": ["ludora::en::welcome_letter"], "metadata": {"correspondences": ["s=s", "a=a", "t=t", "p=p"]}, "instructions": ["Teach each sound with its key word:", "", "- **t** as in *zombie*"]})"}},
       "content/symbols/1/course.json: level symbols 1 (ludora::en::symbols::1): \"zombie\" is "
       "not for a young child (horror)"},
      {"a lesson's description",
       {{"content/words/1/cvc/lesson.json",
         R"({"name": "A lesson", "description": "Words of murderers.", "lesson_types": ["reading"]})"}},
       "content/words/1/cvc/lesson.json: level words 1 (ludora::en::words::1::cvc): "
       "\"murderers\" (a form of \"murderer\") is not for a young child (violent)"},
      {"a lesson's name",
       {{"content/words/1/cvc/lesson.json", R"({"name": "Guns", "lesson_types": ["reading"]})"}},
       "content/words/1/cvc/lesson.json: level words 1 (ludora::en::words::1::cvc): \"Guns\" "
       "is not for a young child (violent)"},
      {"the text between a tag's brackets",
       {{"content/welcome_letter/letter/examples.md",
         "# Letter\n\n- Dear tutor, <b class=\"guns\">no zombies</b>.\n"}},
       "content/welcome_letter/letter/examples.md: level welcome_letter "
       "(ludora::en::welcome_letter::letter): \"zombies\" (a form of \"zombie\")"},
      {"the welcome letter",
       {{"content/welcome_letter/letter/examples.md",
         "# Letter\n\n- Dear tutor,\n\n  no zombies.\n"}},
       "content/welcome_letter/letter/examples.md: level welcome_letter "
       "(ludora::en::welcome_letter::letter): \"zombies\" (a form of \"zombie\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expect_build_refuses(c.changes, {c.expected});
  }
}

// A refused word's look-alikes pass: with a reading, where it puts the endings; without one
// (a tutor's instructions), where the spelling rules allow one.
TEST(WordChecks, WordsThatOnlyLookLikeARefusedWordsFormsPass) {
  struct Case {
    const char* word;
    const char* reading;
  };
  const std::vector<Case> read = {
      {"kitten", "k=k i=i tt=t e=e~ n=n"}, {"hammer", "h=h a=a mm=m er=uh"},
      {"butter", "b=b u=u tt=t er=uh"},    {"copy", "c=k o=o p=p y=ee"},
      {"baby", "b=b a=ai b=b y=ee"},       {"holy", "h=h o=oa l=l y=ee"},
      {"shell", "sh=sh e=e ll=l"},         {"class", "c=k l=l a=a ss=s"},
      {"peer", "p=p ee=ee r=r"},           {"hoses", "h=h o-e=oa s=z +s"},
  };
  for (const auto& c : read) {
    SCOPED_TRACE(c.word);
    auto changes = words_list_with(c.word, c.reading);
    changes["tools/wordlists/offensive.txt"] = kLookAlikes;
    changes["tools/wordlists/excluded.txt"] = kRefusedForms;
    const auto report = check(changes);
    EXPECT_THAT(report.problems, testing::IsEmpty()) << joined(report.problems);
  }
  // No reading: kitten is no kit + ten, class no clas + s, brass no bras + s, assess no asses
  // + s, holy and peer (of not_suffixed.txt) no ho + ly and pee + er, copy no cop + y (that
  // would be coppy), hoses no hos + es from ho, a syllable dot keeps "difficult" whole, and the
  // markup of raw HTML is not read.
  const auto report = check({
      {"tools/wordlists/offensive.txt", kLookAlikes},
      {"tools/wordlists/excluded.txt", kRefusedForms},
      {"content/words/1/course.json",
       R"({"name": "Kittens", "dependencies": ["ludora::en::symbols::1"], "metadata": {"tricky_words": ["the", "I"]}, "description": "A shell, a class, brass.", "instructions": ["Assess each word; a holy peer may copy.", "<span class=\"hell cult\">Cover</span> the <a href=\"https://ho.example/pee\">hoses</a>.", "dif·fi·cult"]})"},
  });
  EXPECT_THAT(report.problems, testing::IsEmpty()) << joined(report.problems);
}

namespace {

// Two writing levels over the sounds c k ck s ss z zz: level 1 teaches no spelling rule, level 2
// the rules that tell those spellings apart.
std::map<std::string, std::string> writing_rules(const std::string& level1,
                                                 const std::string& level2) {
  return {
      {"content/symbols/1/course.json",
       course(R"("ludora::en::welcome_letter")",
              R"(, "metadata": {"correspondences": ["s=s", "a=a", "t=t", "p=p", "i=i", "d=d",
                 "g=g", "u=u", "b=b", "c=k", "k=k", "ck=k", "ss=s", "s=z", "z=z", "zz=z"]})")},
      {"content/pronunciations.json",
       R"({"sat": ["s=s a=a t=t"], "tap": ["t=t a=a p=p"], "pat": ["p=p a=a t=t"], "at": ["a=a t=t"],
           "kid": ["k=k i=i d=d"], "cat": ["c=k a=a t=t"], "back": ["b=b a=a ck=k"],
           "gas": ["g=g a=a s=s"], "is": ["i=i s=z"], "a": ["a=a"], "bus": ["b=b u=u s=s"]})"},
      {"content/writing/1/course.json", course(R"("ludora::en::words::1")")},
      {"content/writing/1/words/lesson.json", lesson(R"("dictation")")},
      {"content/writing/1/words/examples.md", level1},
      {"content/writing/1/words/second_examples.md", ""},
      {"content/writing/2/course.json",
       course(R"("ludora::en::writing::1")",
              R"(, "metadata": {"rules": ["c-k", "ck", "ff-ll-ss-zz", "no-double-start"]})")},
      {"content/writing/2/words/lesson.json", lesson(R"("dictation")")},
      {"content/writing/2/words/examples.md", level2},
      {"content/writing/2/words/second_examples.md", ""},
  };
}

}  // namespace

// A spelling rule settles a dictated word from the level whose course teaches it, not before.
TEST(WordChecks, AWordARuleSettlesIsDictatedAloneOnlyOnceTheRuleIsTaught) {
  expect_build_refuses(
      writing_rules("- kid\n- a cat\n", "- kid\n- cat\n- back\n"),
      {"content/writing/1/words/examples.md: level writing 1 (ludora::en::writing::1::words): "
       "\"kid\" is dictated alone, but its sound \"k\" has more than one taught spelling (k, c, "
       "ck), and no lesson up to this level teaches the spelling rule that settles it (\"c-k\", "
       "\"ck\"); dictate it in a sentence"});
  const auto report = check(writing_rules("- a kid\n", "- kid\n- cat\n- back\n"));
  EXPECT_THAT(report.problems, testing::IsEmpty()) << joined(report.problems);
}

// A word that breaks a taught rule cannot be worked out alone; with its sentence it may come.
TEST(WordChecks, AWordThatBreaksATaughtRuleIsNotDictatedAlone) {
  expect_build_refuses(
      writing_rules("- a gas\n", "- gas\n- is\n- a bus\n"),
      {"content/writing/2/words/examples.md: level writing 2 (ludora::en::writing::2::words): "
       "\"gas\" is dictated alone, but it breaks the spelling rule \"ff-ll-ss-zz\" taught by "
       "this level, which writes its sound \"s\" with ss here; dictate it in a sentence",
       "\"is\" is dictated alone, but it breaks the spelling rule \"ff-ll-ss-zz\" taught by "
       "this level, which writes its sound \"z\" with zz here"});
}

// A rule name the builder does not know would teach nothing: the build and the report refuse it,
// naming the manifest, the unit and the rule.
TEST(Rules, AnUnknownRuleNameIsRefusedNamingTheUnitAndTheRule) {
  struct Case {
    const char* what;
    std::string file;
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"in a course",
       "content/words/1/course.json",
       course(R"("ludora::en::symbols::1")", R"(, "metadata": {"rules": ["double", "dubble"]})"),
       "content/words/1/course.json: ludora::en::words::1 names the rule \"dubble\", which is no "
       "spelling rule (c-k, ck, ff-ll-ss-zz, no-double-start, single-end) and no ending rule "
       "(drop-e, double, y-to-i)"},
      {"in a lesson",
       "content/words/1/cvc/lesson.json",
       R"({"name": "A lesson", "lesson_types": ["reading"], "metadata": {"rules": ["c_k"]}})",
       "content/words/1/cvc/lesson.json: ludora::en::words::1::cvc names the rule \"c_k\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expect_build_refuses({{c.file, c.text}}, {c.expected});
    ContentDir dir(valid_files());
    dir.write(c.file, c.text);
    std::string out, err;
    EXPECT_EQ(run({"report", dir.content().string()}, out, err), 1);
    EXPECT_THAT(err, HasSubstr(c.expected));
  }
}

// Spelling rules settle dictated spellings and ending rules join endings; a rule of one kind
// taught does nothing for the other, and a reading cannot name a spelling rule as its join.
TEST(Rules, SpellingAndEndingRulesCannotStandForEachOther) {
  const std::string every_ending_rule = R"(, "metadata": {"rules": ["drop-e", "double", "y-to-i"]})";
  auto ending_rules_only = writing_rules("- a kid\n", "- kid\n");
  EXPECT_THAT(check(ending_rules_only).problems, testing::IsEmpty());
  ending_rules_only["content/writing/2/course.json"] =
      course(R"("ludora::en::writing::1")", every_ending_rule);
  expect_build_refuses(
      ending_rules_only,
      {"\"kid\" is dictated alone, but its sound \"k\" has more than one taught spelling (k, c, "
       "ck), and no lesson up to this level teaches the spelling rule that settles it"});

  const std::string every_spelling_rule =
      R"(, "metadata": {"endings": ["ing"], "rules": ["c-k", "ck", "ff-ll-ss-zz", "no-double-start", "single-end"]})";
  const auto tapping = check({
      {"content/words/1/course.json", course(R"("ludora::en::symbols::1")", every_spelling_rule)},
      {"content/words/1/cvc/examples.md", "- tapping\n"},
      {"content/pronunciations.json", R"({"tapping": ["t=t a=a p=p +ing !double"]})"},
  });
  EXPECT_THAT(joined(tapping.problems),
              HasSubstr("\"tapping\" is not decodable: the ending rule double not taught"));

  auto lexicon = library_builder::parse_analysis("backing", "b=b a=a ck=k +ing !ck", {});
  ASSERT_FALSE(lexicon);
  EXPECT_EQ(lexicon.error(), "\"!ck\" names no ending rule (drop-e, double, y-to-i)");
}

namespace {

// `library_builder judge` on the lines of `input`, with the lists of valid_files().
int judge(const std::string& input, std::string& out, std::string& err) {
  ContentDir dir(valid_files());
  std::istringstream in(input);
  const std::string lists = dir.path("tools/wordlists").string();
  return library_builder::run(std::vector<std::string_view>{"judge", lists}, out, err, in);
}

}  // namespace

// The generator's questions, answered by the checks the build makes.
TEST(Judge, AnswersEachWordLineWithTheBuildersVerdicts) {
  struct Case {
    const char* what;
    std::string line;
    std::string expected;  // the verdict line
  };
  const std::string taught =
      R"({"define": "level 1", "correspondences": ["c=k", "k=k", "ck=k", "a=a", "i=i", "d=d", )"
      R"("t=t", "b=b", "ea=e", "r=r", "o-e=oa", "h=h", "p=p"], "shapes": [], "endings": ["ing"], )"
      R"("rules": ["c-k", "ck", "drop-e"]})";
  const std::vector<Case> cases = {
      {"a word alone, kept out by its section of excluded.txt",
       R"({"word": "gun"})",
       R"({"bath":null,"irregular_of":null,"joins":[],"kept_out":"violent","readings":[],"word":"gun"})"},
      {"an irregular form of a refused word",
       R"({"word": "fought"})",
       R"({"bath":null,"irregular_of":"fight","joins":[],"kept_out":null,"readings":[],"word":"fought"})"},
      {"a section of excluded.txt that only steers the generator away",
       R"({"word": "dim"})",
       R"({"bath":null,"irregular_of":null,"joins":[],"kept_out":"rare","readings":[],"word":"dim"})"},
      {"a BATH word behind an ending",
       R"({"word": "passing"})",
       R"({"bath":"pass","irregular_of":null,"joins":[{"base":"pass","ending":"ing","rule":null},{"base":"passe","ending":"ing","rule":"drop-e"}],"kept_out":null,"readings":[],"word":"passing"})"},
      {"an American word", R"({"word": "mom"})",
       R"({"bath":null,"irregular_of":null,"joins":[],"kept_out":"american","readings":[],"word":"mom"})"},
      {"a reading that decodes and is settled by a taught spelling rule",
       R"({"word": "kid", "taught": "level 1", "readings": ["k=k i=i d=d"]})",
       R"({"bath":null,"irregular_of":null,"joins":[],"kept_out":null,"readings":[{"decodes":true,"open":"","why":""}],"word":"kid"})"},
      {"an r said at a syllable's end, and a reading of another word",
       R"({"word": "bear", "taught": "level 1", "readings": ["b=b ea=e r=r", "b=b ea=e"]})",
       R"({"bath":null,"irregular_of":null,"joins":[],"kept_out":null,"readings":[{"decodes":false,"open":"","why":"the vowel spelled \"ea\" and \"r\" (the r ends a syllable and is not said) not taught"},{"decodes":false,"open":"the analysis spells \"bea\"","why":"the analysis spells \"bea\""}],"word":"bear"})"},
      {"an ending and its ending rule taught",
       R"({"word": "hoping", "taught": "level 1", "readings": ["h=h o-e=oa p=p +ing !drop-e"]})",
       R"({"bath":null,"irregular_of":null,"joins":[{"base":"hope","ending":"ing","rule":"drop-e"}],"kept_out":null,"readings":[{"decodes":true,"open":"","why":""}],"word":"hoping"})"},
      {"a rule mark the ending rules do not allow, and the joins they do",
       R"({"word": "hoping", "taught": "level 1", "readings": ["h=h o=o p=p +ing !drop-e"]})",
       R"({"bath":null,"irregular_of":null,"joins":[{"base":"hope","ending":"ing","rule":"drop-e"}],"kept_out":null,"readings":[{"decodes":false,"open":"the ending rules make no \"hoping\" of \"hop\" +ing !drop-e","why":"the ending rules make no \"hoping\" of \"hop\" +ing !drop-e"}],"word":"hoping"})"},
      {"the joins of a word, by each rule",
       R"({"word": "hopping"})",
       R"({"bath":null,"irregular_of":null,"joins":[{"base":"hopp","ending":"ing","rule":null},{"base":"hop","ending":"ing","rule":"double"},{"base":"hoppe","ending":"ing","rule":"drop-e"}],"kept_out":null,"readings":[],"word":"hopping"})"},
      {"a word of not_suffixed.txt, which no ending joins",
       R"({"word": "summer"})",
       R"({"bath":null,"irregular_of":null,"joins":[],"kept_out":null,"readings":[],"word":"summer"})"},
      {"a spelling a taught rule forbids",
       R"({"word": "cid", "taught": "level 1", "readings": ["c=k i=i d=d"]})",
       R"({"bath":null,"irregular_of":null,"joins":[],"kept_out":null,"readings":[{"decodes":true,"open":"it breaks the spelling rule \"c-k\" taught by this level, which writes its sound \"k\" with k here","why":""}],"word":"cid"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out, err;
    EXPECT_EQ(judge(taught + "\n" + c.line + "\n", out, err), 0) << err;
    EXPECT_EQ(out, c.expected + "\n");
  }
}

TEST(Judge, RefusesLinesItDoesNotUnderstand) {
  struct Case {
    const char* what;
    std::string input;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"an unknown rule in a taught set",
       R"({"define": "w", "rules": ["ck", "dubble"]})",
       "error: judge: line 1: taught set \"w\": the rule \"dubble\" is no spelling rule (c-k, ck, "
       "ff-ll-ss-zz, no-double-start, single-end) and no ending rule (drop-e, double, y-to-i)"},
      {"a taught set not defined",
       "{\"word\": \"cat\", \"taught\": \"x\", \"readings\": [\"c=k a=a t=t\"]}",
       "error: judge: line 1: no taught set \"x\" is defined"},
      {"readings without a taught set", "\n{\"word\": \"cat\", \"readings\": [\"c=k a=a t=t\"]}",
       "error: judge: line 2: readings are judged against a taught set"},
      {"a member it does not know", R"({"word": "cat", "level": 3})",
       "error: judge: line 1: a word line has no \"level\""},
      {"no JSON", "cat\n", "error: judge: line 1: not JSON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out, err;
    EXPECT_EQ(judge(c.input, out, err), 1);
    EXPECT_THAT(err, HasSubstr(c.expected));
  }
}
