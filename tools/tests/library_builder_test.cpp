// The library builder on small content folders written by each test.
#include "library_builder.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "ludora/embedded_library.hpp"
#include "ludora/scramble_table.hpp"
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
       course(R"("ludora::en::welcome_letter")",
              R"(, "metadata": {"graphemes": ["s", "a", "t", "p"]})")},
      {"content/symbols/1/sounds/lesson.json", lesson(R"("reading", "dictation")")},
      {"content/symbols/1/sounds/examples.md", "- s\n- a\n- t\n- p\n"},
      {"content/symbols/1/sounds/second_examples.md", ""},
      {"content/words/1/course.json", course(R"("ludora::en::symbols::1")")},
      {"content/words/1/cvc/lesson.json", lesson()},
      {"content/words/1/cvc/examples.md", "- sat\n- tap\n- pat\n- at\n"},
      {"content/words/1/cvc/second_examples.md", "- the\n- I\n"},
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
      {"a missing example list",
       {{"content/words/1/cvc/second_examples.md", "\x01"}},  // replaced below by a removal
       {"second_examples.md: missing"}},
      {"a word that uses an untaught sound",
       {{"content/words/1/cvc/examples.md", "- sat\n- dog\n"}},
       {"ludora::en::words::1::cvc: \"dog\" cannot be spelled with the graphemes taught"}},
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
    EXPECT_EQ(library_builder::check_course_id(ok), "") << ok;
  }
  for (const char* bad :
       {"ludora::en::words", "ludora::en::words::01", "ludora::en::words::-1",
        "ludora::en::words::99999999999", "ludora::fr::words::1", "ludora::en::words::1::x",
        "ludora::en::texts::The_Fox::1", "ludora::en::texts::the__fox::1", "ludora::en::welcome"}) {
    EXPECT_NE(library_builder::check_course_id(bad), "") << bad;
  }
  EXPECT_EQ(library_builder::check_lesson_id("ludora::en::words::3::ai-ee-igh"), "");
  EXPECT_EQ(library_builder::check_lesson_id("ludora::en::welcome_letter::letter"), "");
  EXPECT_NE(library_builder::check_lesson_id("ludora::en::words::3::-ai"), "");
  EXPECT_NE(library_builder::check_lesson_id("ludora::en::words::3::"), "");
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
