/*
 * Tests the binary codec for course libraries by building exact byte sequences with small helpers
 * and comparing them with what encode_library writes and decode_library_from_slice reads back. The
 * helpers compose one layout: a graph of eleven counted maps, then the course, lesson and exercise
 * maps. Integers use a one-byte form up to 250, or a lead byte 251, 252 or 253 followed by 2, 4 or
 * 8 little-endian bytes. The tests cover round trips, canonical bytes, every rejected integer
 * form, tag, variant index and UTF-8 sequence, truncation shortfalls, and nesting depth. Randomly
 * generated libraries and arbitrary byte strings exercise the same paths.
 */
#include "vantu/serialized_library.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "support/library_generator.hpp"

namespace {

using namespace vantu;
using data::BasicAsset;
using data::UnitType;
namespace cg = data::course_generator;
using Bytes = std::vector<std::uint8_t>;
using Kind = DecodeErrorKind;

// ---------------------------------------------------------------------------------------
// Building bytes by hand.

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Builds the shortest integer form the encoder writes. Example: 300 is over 250 but fits in 16
// bits, so it becomes {251, 0x2C, 0x01}. 70000 needs the 32-bit form {252, 0x70, 0x11, 0x01,
// 0x00}.
Bytes varint(std::uint64_t v) {
  if (v <= 250) return {static_cast<std::uint8_t>(v)};
  Bytes out;
  std::size_t n;
  if (v <= 0xFFFF) {
    out = {251};
    n = 2;
  } else if (v <= 0xFFFFFFFF) {
    out = {252};
    n = 4;
  } else {
    out = {253};
    n = 8;
  }
  // Writes the low byte first, so the value is little-endian after the lead byte.
  for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return out;
}

// Writes a string as its byte length in integer form, then its raw bytes. Example: str("ab") is
// {2, 'a', 'b'}, and str("") is the single byte 0.
Bytes str(std::string_view s) { return varint(s.size()) + Bytes(s.begin(), s.end()); }

// Every map and set starts with its count, so an empty graph is eleven zero counts. The library
// adds three more: library_with_exercise writes kEmptyGraph, then zero courses, zero lessons and a
// count of one exercise.
const Bytes kEmptyGraph(11, 0);
const Bytes kEmptyLibrary(14, 0);

// A graph whose type map holds one unit keyed by `key_bytes` (already a string form).
Bytes graph_with_type_entry(const Bytes& key_bytes, std::uint8_t type = 2) {
  // Writes a count of one, the key, the unit type byte, then ten zero counts for the remaining
  // graph maps. Callers append {0, 0, 0} for the library's three maps.
  return Bytes{1} + key_bytes + Bytes{type} + Bytes(10, 0);
}

// A library whose only content is one exercise "e" with the given type and asset bytes.
Bytes library_with_exercise(const Bytes& asset, std::uint8_t type = 0,
                            const Bytes& name = str("")) {
  // Writes zero courses, zero lessons and one exercise. The exercise is the map key "e", then the
  // manifest fields: id "e", lesson "l", course "c", the name, a 0 tag for an absent description,
  // the exercise type byte, and the asset bytes as given.
  return kEmptyGraph + Bytes{0, 0, 1} + str("e") + str("e") + str("l") + str("c") + name +
         Bytes{0, type} + asset;
}

// A library whose only content is one course "c" with the given tail: the bytes from its
// `metadata` field on (metadata, extra asset, instructions, generator).
Bytes library_with_course_tail(const Bytes& tail) {
  // Writes one course: the key "c", id "c", an empty name, then four zeros for two empty lists and
  // two absent optionals. The tail follows, and then zero lessons and zero exercises.
  return kEmptyGraph + Bytes{1} + str("c") + str("c") + str("") + Bytes{0, 0, 0, 0} + tail +
         Bytes{0, 0};
}

Bytes library_with_generator(const Bytes& generator) {
  // Marks metadata, the extra asset and instructions absent and sets the generator's tag to 1, so
  // `generator` starts with its variant index.
  return library_with_course_tail(Bytes{0, 0, 0, 1} + generator);
}

// Checks both that decoding succeeds and that it consumes exactly the given bytes. On failure it
// records the error text and returns an empty library, so the calling test keeps running.
SerializedCourseLibrary decode_ok(const Bytes& bytes) {
  auto decoded = decode_library_from_slice(bytes);
  if (!decoded) {
    ADD_FAILURE() << "decode failed: " << decoded.error().display();
    return {};
  }
  EXPECT_EQ(decoded->second, bytes.size());
  return std::move(decoded->first);
}

DecodeError decode_err(const Bytes& bytes) {
  auto decoded = decode_library_from_slice(bytes);
  if (decoded) {
    ADD_FAILURE() << "decode succeeded";
    // Returns a placeholder error only so that the function has a value after recording the
    // failure; callers' later checks on it will also fail.
    return DecodeError::truncated(0);
  }
  return decoded.error();
}

// ---------------------------------------------------------------------------------------
// A small library holding every kind of value, with its graph built by the graph itself.

cg::music_piece::MusicPassage nested_passage(int depth) {
  // Builds `depth` levels through the child keyed by `depth`. Each non-leaf level also gets a leaf
  // child keyed 2^40, which is larger than 32 bits and so forces the 9-byte key form. Example:
  // depth 4 gives the chain 4 → 3 → 2 → leaf, with a leaf at key 2^40 beside each of the first
  // three.
  cg::music_piece::MusicPassage p{"start " + std::to_string(depth), "end", {}};
  if (depth > 1) {
    p.sub_passages.emplace(depth, nested_passage(depth - 1));
    p.sub_passages.emplace(std::uint64_t{1} << 40, cg::music_piece::MusicPassage{"a", "b", {}});
  }
  return p;
}

// Fills the graph through its own add methods, each expected to succeed, and fills the manifests
// so that every optional is present at least once and absent at least once. Every generator and
// asset variant appears, so one round trip covers all of them.
SerializedCourseLibrary full_library() {
  SerializedCourseLibrary lib;
  const InternedString c1("lit::c1"), c2("lit::c2"), c3("lit::c3"), c4("lit::c4");
  const InternedString l1("lit::c1::l1"), l2("lit::c1::l2");
  auto& g = lib.graph;
  EXPECT_TRUE(g.add_course(c1));
  EXPECT_TRUE(g.add_course(c2));
  EXPECT_TRUE(g.add_lesson(l1, c1));
  EXPECT_TRUE(g.add_lesson(l2, c1));
  EXPECT_TRUE(g.add_dependencies(l2, UnitType::Lesson, {l1}));
  EXPECT_TRUE(g.add_dependencies(c2, UnitType::Course, {c1}));
  g.add_superseded(c2, {c1});

  lib.courses[c1] =
      data::CourseManifest{c1,
                           "Reading 1",
                           {},
                           {},
                           "First sounds",
                           std::vector<std::string>{"aux", ""},
                           data::Metadata{{"level", {"1", "2"}}, {"strand", {"phonics"}}},
                           data::MarkdownAsset{"extra.md"},
                           data::InlinedAsset{"Say the sound. ✓"},
                           cg::music_piece::MusicPieceConfig{
                               cg::music_piece::ScoreFile{"piece.xml"}, nested_passage(4)}};
  cg::transcription::TranscriptionPassages track{
      {"t1", "Track", "Artist", std::nullopt, "3:00",
       cg::transcription::TranscriptionLink{"https://example.org/a"}},
      {{0, {"0:00", "0:10"}}, {7, {"1:00", "1:30"}}}};
  lib.courses[c2] = data::CourseManifest{
      c2,
      "Reading 2",
      {c1},
      {c1},
      std::nullopt,
      std::nullopt,
      std::nullopt,
      std::nullopt,
      data::InlinedUniqueAsset{InternedString("Read the words.")},
      cg::transcription::TranscriptionConfig{{c1}, "improvise", {track}, true, false}};
  lib.courses[c3] =
      data::CourseManifest{c3, "", {}, {}, {}, {}, {}, {}, {}, cg::literacy::LiteracyConfig{true}};
  lib.courses[c4] = data::CourseManifest{c4, "", {}, {}, {}, {}, {}, {}, {}, cg::SimpleGenerator{}};

  lib.lessons[l1] = data::LessonManifest{l1,
                                         {},
                                         {},
                                         c1,
                                         "Short a",
                                         "cat, hat",
                                         data::Metadata{{"pattern", {"CVC"}}},
                                         std::nullopt,
                                         data::InlinedUniqueAsset{InternedString("Blend.")}};
  lib.lessons[l2] = data::LessonManifest{l2, {l1}, {}, c1, "Short e", {}, {}, {}, {}};

  using data::ExerciseType;
  // Holds one asset per ExerciseAsset variant, and two TranscriptionLinkAsset values so that the
  // optional link is both set and empty.
  const std::vector<data::ExerciseAsset> assets = {
      BasicAsset{data::InlinedUniqueAsset{InternedString("unique")}},
      data::FlashcardAsset{"front", "back"},
      data::LiteracyAsset{cg::literacy::LiteracyLessonType::Dictation, {"cat", "hat"}, {"mat"}},
      data::SoundSliceAsset{"https://example.org/s", "slice", std::nullopt},
      data::TranscriptionLinkAsset{"listen", cg::transcription::TranscriptionLink{"u"}},
      data::TranscriptionLinkAsset{"", std::nullopt},
  };
  for (std::size_t i = 0; i < assets.size(); ++i) {
    const InternedString id("lit::c1::l1::e" + std::to_string(i));
    // Even indices go to l1 as declarative and odd ones to l2 as procedural, so both lessons and
    // both exercise types appear. Only exercise 0 has a description.
    EXPECT_TRUE(g.add_exercise(id, i % 2 == 0 ? l1 : l2));
    lib.exercises[id] =
        data::ExerciseManifest{id,
                               i % 2 == 0 ? l1 : l2,
                               c1,
                               "Exercise",
                               i == 0 ? std::optional<std::string>("d") : std::nullopt,
                               i % 2 == 0 ? ExerciseType::Declarative : ExerciseType::Procedural,
                               assets[i]};
  }
  g.update_starting_lessons();
  return lib;
}

// ---------------------------------------------------------------------------------------

TEST(SerializedLibrary, FullLibraryRoundTrips) {
  const SerializedCourseLibrary lib = full_library();
  const Bytes bytes = encode_library(lib);
  const SerializedCourseLibrary back = decode_ok(bytes);
  EXPECT_EQ(back, lib);
  // Decoded identifiers are the interned handles themselves.
  EXPECT_EQ(back.exercises.at(InternedString("lit::c1::l1::e1")).course_id,
            InternedString("lit::c1"));
  // Equal libraries encode to equal bytes, whatever their maps' insertion history.
  EXPECT_EQ(encode_library(back), bytes);
}

// Large enough that the decoder readies the heap ahead of it more than once (a stretch is up
// to 15.5 MiB of bytes): what it builds there must come through whole.
TEST(SerializedLibrary, LargeLibraryRoundTrips) {
  bench::LibraryShape shape;
  shape.courses *= 8;
  const SerializedCourseLibrary lib = bench::make_library(shape);
  const Bytes bytes = encode_library(lib);
  // Requires more than 16 MiB of output, which is more than the 15.5 MiB stretch named above.
  ASSERT_GT(bytes.size(), std::size_t{16} << 20);
  const SerializedCourseLibrary back = decode_ok(bytes);
  EXPECT_EQ(back, lib);
  EXPECT_EQ(encode_library(back), bytes);
}

TEST(SerializedLibrary, EmptyLibraryIsFourteenZeroBytes) {
  EXPECT_EQ(encode_library({}), kEmptyLibrary);
  EXPECT_EQ(decode_ok(kEmptyLibrary), SerializedCourseLibrary{});
}

TEST(SerializedLibrary, TrailingBytesAreNotRead) {
  // The extra bytes include 254 and 255, which are never valid integer leads. Decoding still
  // succeeds, which shows that it stops after the library's last map.
  auto decoded = decode_library_from_slice(kEmptyLibrary + Bytes{255, 254, 1, 2, 3});
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->second, kEmptyLibrary.size());
}

TEST(SerializedLibrary, OptionalKindIsTagThenIndexThenFields) {
  SerializedCourseLibrary lib;
  const InternedString c("c");
  lib.courses[c] =
      data::CourseManifest{c, "", {}, {}, {}, {}, {}, {}, data::InlinedAsset{"abc"}, {}};
  // The tail reads: no metadata, no extra asset, instructions tag 1, BasicAsset variant index 1
  // (InlinedAsset), str("abc") as {3, 97, 98, 99}, and a 0 tag for no generator.
  EXPECT_EQ(encode_library(lib), library_with_course_tail(Bytes{0, 0, 1, 1, 3, 97, 98, 99, 0}));
}

// ---------------------------------------------------------------------------------------
// Integer forms, read as the length of a type-map key.

TEST(SerializedLibrary, IntegerFormsAsLengths) {
  struct Case {
    const char* name;
    Bytes form;
    std::size_t length;
  };
  // The decoder accepts a longer form than needed, such as 250 written in the 3-byte form, and
  // reads each lead byte's width exactly.
  const Case cases[] = {
      {"single byte 250", {250}, 250},
      {"251 then 16 bits, not shortest", {251, 250, 0}, 250},
      {"251 then 16 bits", {251, 0x34, 0x12}, 0x1234},
      {"252 then 32 bits", {252, 0x70, 0x11, 0x01, 0x00}, 70000},
      {"252 then 32 bits, not shortest", {252, 5, 0, 0, 0}, 5},
      {"253 then 64 bits", {253, 3, 0, 0, 0, 0, 0, 0, 0}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text(c.length, 'k');
    // The trailing {0, 0, 0} are the library's empty course, lesson and exercise maps, so only the
    // key's length form varies.
    const auto lib =
        decode_ok(graph_with_type_entry(c.form + Bytes(text.begin(), text.end())) + Bytes{0, 0, 0});
    ASSERT_EQ(lib.graph.type_map.size(), 1u);
    EXPECT_EQ(lib.graph.type_map.begin()->first.str(), text);
  }
}

TEST(SerializedLibrary, EncoderWritesShortestForms) {
  struct Case {
    std::size_t length;
    Bytes form;
  };
  // Each boundary sits at the edge of a form: 250 is the last single-byte value, 251 the first
  // 3-byte one, and 65535 and 65536 sit on either side of the 16-bit limit.
  const Case cases[] = {
      {0, {0}},
      {250, {250}},
      {251, {251, 251, 0}},
      {65535, {251, 255, 255}},
      {65536, {252, 0, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    SerializedCourseLibrary lib;
    lib.graph.type_map[InternedString(std::string(c.length, 'x'))] = UnitType::Course;
    const std::string text(c.length, 'x');
    EXPECT_EQ(encode_library(lib),
              (graph_with_type_entry(c.form + Bytes(text.begin(), text.end())) + Bytes{0, 0, 0}));
  }
  // A 64-bit map key takes the 9-byte form.
  cg::music_piece::MusicPassage p{"", "", {{std::uint64_t{1} << 40, {}}}};
  const InternedString c("c");
  SerializedCourseLibrary lib;
  lib.courses[c] = data::CourseManifest{
      c,  "", {}, {}, {},
      {}, {}, {}, {}, cg::music_piece::MusicPieceConfig{cg::music_piece::SoundFile{""}, p}};
  // The passage reads: empty start and end, a child count of 1, the key 2^40 as 253 then eight
  // little-endian bytes with 1 in the sixth, and a child with empty strings and no children.
  const Bytes passage = Bytes{0, 0, 1, 253, 0, 0, 0, 0, 0, 1, 0, 0} + Bytes{0, 0, 0};
  // {2, 0, 0} is generator variant 2 (MusicPieceConfig), music asset variant 0 (SoundFile) and an
  // empty path.
  EXPECT_EQ(encode_library(lib), library_with_generator(Bytes{2, 0, 0} + passage));
  EXPECT_EQ(decode_ok(encode_library(lib)), lib);
}

TEST(SerializedLibrary, VariantIndexAcceptsUpToFiveByteForm) {
  // 252 with a 32-bit 1 is FlashcardAsset.
  const auto lib = decode_ok(library_with_exercise(Bytes{252, 1, 0, 0, 0} + str("f") + Bytes{0}));
  ASSERT_EQ(lib.exercises.size(), 1u);
  EXPECT_EQ(lib.exercises.begin()->second.exercise_asset,
            data::ExerciseAsset(data::FlashcardAsset{"f", std::nullopt}));

  // The 9-byte form is rejected for a 32-bit index even when the value is small.
  const DecodeError e =
      decode_err(library_with_exercise(Bytes{253, 1, 0, 0, 0, 0, 0, 0, 0} + str("f") + Bytes{0}));
  EXPECT_EQ(e.kind(), Kind::InvalidIntegerEncoding);
  EXPECT_EQ(e.target_bits(), 32u);
  EXPECT_EQ(e.byte(), 253);
}

TEST(SerializedLibrary, RejectedIntegerForms) {
  struct Case {
    const char* name;
    Bytes bytes;
    unsigned bits;
    std::uint8_t byte;
  };
  // Each case puts a bad lead byte where a different integer is read: the first graph count, a key
  // length, a passage map key, an exercise asset index and a unit type. The expected width is that
  // of the value being read, not of the form.
  const Case cases[] = {
      {"254 as a count", {254}, 64, 254},
      {"255 as a count", {255}, 64, 255},
      {"254 as a length", Bytes{1, 254}, 64, 254},
      {"255 as a 64-bit map key", library_with_generator(Bytes{2, 0, 0, 0, 0, 1, 255}), 64, 255},
      {"254 as a variant index", library_with_exercise({254}), 32, 254},
      {"255 as a unit type", Bytes{1} + str("a") + Bytes{255}, 32, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodeError e = decode_err(c.bytes);
    EXPECT_EQ(e.kind(), Kind::InvalidIntegerEncoding);
    EXPECT_EQ(e.target_bits(), c.bits);
    EXPECT_EQ(e.byte(), c.byte);
  }
}

// ---------------------------------------------------------------------------------------

TEST(SerializedLibrary, RepeatedKeysAndElements) {
  // Type map: "a" twice, the later value wins.
  {
    // Count 2 with "a" typed 0 and then "a" typed 2. The test expects the later value, Course.
    const auto lib = decode_ok(Bytes{2} + str("a") + Bytes{0} + str("a") + Bytes{2} + Bytes(10, 0) +
                               Bytes{0, 0, 0});
    ASSERT_EQ(lib.graph.type_map.size(), 1u);
    EXPECT_EQ(lib.graph.type_map.at(InternedString("a")), UnitType::Course);
  }
  // Dependency sinks (field 9): a repeated element is kept once.
  {
    // Skips eight empty graph maps to reach dependency sinks with count 3, then writes the last
    // two graph maps and the three library maps as empty.
    const auto lib = decode_ok(Bytes(8, 0) + Bytes{3} + str("x") + str("x") + str("y") +
                               Bytes{0, 0} + Bytes{0, 0, 0});
    EXPECT_EQ(lib.graph.dependency_sinks, (UstrSet{InternedString("x"), InternedString("y")}));
  }
  // Metadata keeps the later list of a repeated key; a list keeps repeated elements.
  {
    // The tail reads: metadata tag 1, a map count of 2, key "k" with one value, key "k" again with
    // two equal values, and then absent extra asset, instructions and generator.
    const auto lib = decode_ok(library_with_course_tail(Bytes{1, 2} + str("k") + Bytes{1} +
                                                        str("v1") + str("k") + Bytes{2} +
                                                        str("v2") + str("v2") + Bytes{0, 0, 0}));
    ASSERT_EQ(lib.courses.size(), 1u);
    EXPECT_EQ(lib.courses.begin()->second.metadata, (data::Metadata{{"k", {"v2", "v2"}}}));
  }
  // Exercise map: the later manifest replaces the earlier one under the same key.
  {
    // A manifest with name "one", no description, type 0 and a BasicAsset holding MarkdownAsset
    // with an empty path.
    const Bytes first = str("e") + str("e") + str("l") + str("c") + str("one") + Bytes{0, 0} +
                        Bytes{0, 0} + str("");
    const Bytes second = str("e") + str("e") + str("l") + str("c") + str("two") + Bytes{0, 1} +
                         Bytes{1} + str("front") + Bytes{0};
    // The second manifest has the same key and a different name, type and asset. The test expects
    // it to replace the first whole.
    const auto lib = decode_ok(kEmptyGraph + Bytes{0, 0, 2} + first + second);
    ASSERT_EQ(lib.exercises.size(), 1u);
    EXPECT_EQ(lib.exercises.begin()->second.name, "two");
  }
}

TEST(SerializedLibrary, InvalidTagAndBoolean) {
  {
    // Exercise description tag 2.
    const DecodeError e = decode_err(kEmptyGraph + Bytes{0, 0, 1} + str("e") + str("e") + str("l") +
                                     str("c") + str("") + Bytes{2});
    EXPECT_EQ(e.kind(), Kind::InvalidOptionalTag);
    EXPECT_EQ(e.byte(), 2);
    EXPECT_EQ(e.display(), "invalid optional tag: found 2, expected 0 to 1");
  }
  {
    // Literacy generator flag 2.
    const DecodeError e = decode_err(library_with_generator(Bytes{1, 2}));
    EXPECT_EQ(e.kind(), Kind::InvalidBoolean);
    EXPECT_EQ(e.byte(), 2);
  }
}

// Each closed kind, with the bytes that put a given index in its place and a valid payload
// for the last valid index.
TEST(SerializedLibrary, VariantIndexLimitOfEveryKind) {
  struct Case {
    const char* kind;
    std::uint32_t variants;
    std::function<Bytes(std::uint8_t)> bytes;
  };
  // Two empty strings and four absent optionals form the rest of a transcription track's fields
  // after its asset.
  const Bytes track_fields = str("") + str("") + Bytes{0, 0, 0, 0};
  // Each lambda places the index byte `i` where that kind's variant index is read. Everything
  // after it is a valid payload for the last index, so the only difference between the passing and
  // failing decode is the index itself.
  const Case cases[] = {
      {"UnitType", 3,
       [](std::uint8_t i) {
         return graph_with_type_entry(str("u"), i) + Bytes{0, 0, 0};
       }},
      {"ExerciseType", 2,
       [](std::uint8_t i) {
         return library_with_exercise(Bytes{0, 0} + str(""), i);
       }},
      {"LiteracyLessonType", 2,
       [](std::uint8_t i) {
         return library_with_exercise(Bytes{2, i, 0, 0});
       }},
      {"BasicAsset", 3,
       [](std::uint8_t i) {
         return library_with_course_tail(Bytes{0, 0, 1, i} + str("x") + Bytes{0});
       }},
      {"ExerciseAsset", 5,
       [](std::uint8_t i) { return library_with_exercise(Bytes{i} + str("t") + Bytes{0}); }},
      {"CourseGenerator", 4,
       [](std::uint8_t i) {
         return library_with_generator(Bytes{i, 0} + str("") + Bytes{0, 0, 0});
       }},
      {"MusicAsset", 2,
       [](std::uint8_t i) {
         return library_with_generator(Bytes{2, i} + str("p") + str("") + str("") + Bytes{0});
       }},
      {"TranscriptionAsset", 1,
       [&](std::uint8_t i) {
         return library_with_generator(Bytes{3, 0} + str("") + Bytes{1, i} + track_fields +
                                       Bytes{0, 0, 0});
       }},
      {"TranscriptionLink", 1,
       [](std::uint8_t i) {
         return library_with_exercise(Bytes{4} + str("t") + Bytes{1, i} + str("u"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // The last valid index must decode. The index equal to the variant count must fail and report
    // both the index and the count.
    const auto last = static_cast<std::uint8_t>(c.variants - 1);
    EXPECT_TRUE(decode_library_from_slice(c.bytes(last))) << "index " << int(last);
    const DecodeError e = decode_err(c.bytes(static_cast<std::uint8_t>(c.variants)));
    EXPECT_EQ(e.kind(), Kind::InvalidVariantIndex);
    EXPECT_EQ(e.variant_index(), c.variants);
    EXPECT_EQ(e.variant_count(), c.variants);
    EXPECT_EQ(e.display(), "invalid value: integer `" + std::to_string(c.variants) +
                               "`, expected variant index 0 <= i < " + std::to_string(c.variants));
  }
  EXPECT_EQ(decode_err(library_with_exercise({5})).display(),
            "invalid value: integer `5`, expected variant index 0 <= i < 5");
  EXPECT_EQ(decode_err(library_with_generator({4})).display(),
            "invalid value: integer `4`, expected variant index 0 <= i < 4");
  // A large index read in the 5-byte form names its full value.
  EXPECT_EQ(decode_err(library_with_exercise({252, 0, 0, 0, 128})).display(),
            "invalid value: integer `2147483648`, expected variant index 0 <= i < 5");
}

// ---------------------------------------------------------------------------------------
// Truncation.

TEST(SerializedLibrary, TruncatedInputNamesTheShortfall) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    const char* name;
    Bytes bytes;
    std::uint64_t missing;
  };
  // Each missing count is what the next read still needs. Examples: {253, 1, 2} has 2 of the 8
  // bytes after the lead, so 6 are missing. A length of 10 followed by 3 bytes is short by 7. An
  // enormous map count reports 1, the first byte of the next entry, rather than a size scaled by
  // the count.
  const Case cases[] = {
      {"no bytes", {}, 1},
      {"inside a 9-byte integer", {253, 1, 2}, 6},
      {"inside a 3-byte integer", {251}, 2},
      {"inside a 5-byte integer after a valid prefix", Bytes{1, 252, 1}, 3},
      {"string shorter than its length", Bytes{1, 10, 'a', 'b', 'c'}, 7},
      {"enormous string length", Bytes{1, 253, 255, 255, 255, 255, 255, 255, 255, 255, 'a', 'b'},
       kMax - 2},
      {"enormous map count", Bytes{253, 255, 255, 255, 255, 255, 255, 255, 255}, 1},
      {"enormous list count", library_with_exercise(Bytes{2, 0, 253, 0, 0, 0, 0, 0, 0, 0, 1}), 1},
      {"missing boolean",
       kEmptyGraph + Bytes{1} + str("c") + str("c") + str("") + Bytes{0, 0, 0, 0, 0, 0, 0, 1, 1},
       1},
      {"missing optional tag",
       kEmptyGraph + Bytes{0, 0, 1} + str("e") + str("e") + str("l") + str("c") + str(""), 1},
      {"missing map", kEmptyGraph + Bytes{0, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodeError e = decode_err(c.bytes);
    EXPECT_EQ(e.kind(), Kind::Truncated);
    EXPECT_EQ(e.missing_bytes(), c.missing);
  }
  EXPECT_EQ(decode_err({253, 1, 2}).display(), "unexpected end of input: 6 more bytes needed");
}

TEST(SerializedLibrary, EveryStrictPrefixIsTruncated) {
  const Bytes bytes = encode_library(full_library());
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    // Cutting the full encoding anywhere short of its end must give Truncated and no other error.
    // So no prefix is itself a complete library, and no partial value is misread as a different
    // one.
    auto decoded = decode_library_from_slice(std::span(bytes.data(), n));
    ASSERT_FALSE(decoded) << n;
    ASSERT_EQ(decoded.error().kind(), Kind::Truncated) << n;
  }
}

// ---------------------------------------------------------------------------------------

TEST(SerializedLibrary, Utf8Validation) {
  struct Case {
    const char* name;
    std::string text;
    bool valid;
    std::size_t offset = 0;
    std::optional<std::size_t> len = std::nullopt;
  };
  // valid_up_to is the offset of the first byte of the bad sequence. error_len is how many bytes
  // form the rejected part, or is empty when the input ends inside a sequence that could still be
  // valid. Example: "a\xE1\x80\x41" has a good lead and first continuation at offsets 1 and 2, so
  // valid_up_to is 1 and error_len is 2.
  const Case cases[] = {
      {"ascii longer than a word", "abcdefghijklmnopq", true},
      {"two, three and four byte sequences", "h\xC3\xA9llo \xE2\x9C\x93 \xF0\x9D\x84\x9E", true},
      {"stray continuation byte", "ab\x80", false, 2, 1},
      {"byte 0xFF after a long ascii run", "abcdefghij\xFF", false, 10, 1},
      {"byte 0xFF before an ascii tail of a word",
       "\xFF"
       "abcdefgh",
       false, 0, 1},
      {"byte 0xFF in the first of three words",
       "ab\xFF"
       "defghijklmnopqrstuvwx",
       false, 2, 1},
      {"bad sequence in the middle word",
       "abcdefgh\xC3\x28"
       "cdefghijklmnop",
       false, 8, 1},
      {"overlong two-byte form", "\xC0\x80", false, 0, 1},
      {"overlong three-byte form", "\xE0\x80\x80", false, 0, 1},
      {"surrogate", "\xED\xA0\x80", false, 0, 1},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false, 0, 1},
      {"lead byte past the last plane", "\xF5\x80\x80\x80", false, 0, 1},
      {"largest code point", "\xF4\x8F\xBF\xBF", true},
      {"bad third byte", "a\xE1\x80\x41", false, 1, 2},
      {"bad fourth byte", "\xF0\x90\x80\x41", false, 0, 3},
      {"ends inside a sequence", "ok\xF0\x90\x80", false, 2, std::nullopt},
      {"ends after a lead byte", "\xC3", false, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Once as an interned identifier, once as a plain string.
    for (const Bytes& bytes : {graph_with_type_entry(str(c.text)) + Bytes{0, 0, 0},
                               library_with_exercise(Bytes{0, 0} + str(""), 0, str(c.text))}) {
      // The same text is decoded both as a type-map key and as an exercise name, and both paths
      // must give the same result and the same offsets.
      auto decoded = decode_library_from_slice(bytes);
      if (c.valid) {
        EXPECT_TRUE(decoded);
        continue;
      }
      ASSERT_FALSE(decoded);
      EXPECT_EQ(decoded.error().kind(), Kind::InvalidUtf8);
      EXPECT_EQ(decoded.error().valid_up_to(), c.offset);
      EXPECT_EQ(decoded.error().error_len(), c.len);
    }
  }
}

TEST(SerializedLibrary, DeepPassageNesting) {
  // Builds a chain where each level has exactly one child keyed by its depth, so walking the first
  // child counts the levels.
  auto library_with_depth = [](std::size_t depth) {
    cg::music_piece::MusicPassage root{"s", "e", {}};
    cg::music_piece::MusicPassage* p = &root;
    for (std::size_t d = 1; d < depth; ++d) {
      // emplace returns an iterator and a flag; the pointer moves to the new child so that the
      // next level goes under it.
      p = &p->sub_passages.emplace(d, cg::music_piece::MusicPassage{"s", "e", {}}).first->second;
    }
    SerializedCourseLibrary lib;
    const InternedString c("c");
    lib.courses[c] = data::CourseManifest{
        c,  "", {}, {}, {},
        {}, {}, {}, {}, cg::music_piece::MusicPieceConfig{cg::music_piece::SoundFile{"f"}, root}};
    return lib;
  };
  // Depths 2, 8 and the exact limit must round trip and keep every level.
  for (std::size_t depth : {std::size_t{2}, std::size_t{8}, kMaxPassageDepth}) {
    SCOPED_TRACE(depth);
    const SerializedCourseLibrary lib = library_with_depth(depth);
    const SerializedCourseLibrary back = decode_ok(encode_library(lib));
    ASSERT_EQ(back, lib);
    const auto& config =
        std::get<cg::music_piece::MusicPieceConfig>(*back.courses.begin()->second.generator);
    std::size_t levels = 1;
    for (const auto* p = &config.passages; !p->sub_passages.empty();
         p = &p->sub_passages.begin()->second) {
      ++levels;
    }
    EXPECT_EQ(levels, depth);
  }
  // The encoder writes a chain one level past the limit without complaint; only the decoder
  // refuses it, naming the limit.
  const DecodeError e = decode_err(encode_library(library_with_depth(kMaxPassageDepth + 1)));
  EXPECT_EQ(e.kind(), Kind::NestingTooDeep);
  EXPECT_EQ(e.depth_limit(), kMaxPassageDepth);
}

// The decoder looks later identifiers up among the type map's keys when they come in byte
// order, as the writer puts them. Any other order, texts the type map lacks, long jumps and
// repeats must decode to the same values.
TEST(SerializedLibrary, IdentifiersInAnyOrderDecodeAlike) {
  // The three-digit padding makes byte order match numeric order for the 200 keys, as the sorted
  // case needs.
  auto unit = [](int i) { return fmt::format("walk::u{:03}", i); };
  std::vector<std::string> sorted;
  for (int i = 0; i < 200; ++i) sorted.push_back(unit(i));
  const std::vector<std::string> reversed(sorted.rbegin(), sorted.rend());
  using Entries = std::vector<std::pair<std::string, std::vector<std::string>>>;
  struct Case {
    const char* name;
    std::vector<std::string> type_keys;
    Entries lesson_exercises;  // field 5, in the order written
  };
  const Case cases[] = {
      {"in order",
       sorted,
       {{unit(0), {unit(1), unit(2), unit(3)}}, {unit(4), {unit(5), unit(9)}}, {unit(10), {}}}},
      {"backwards",
       sorted,
       {{unit(10), {unit(9), unit(5)}}, {unit(4), {unit(3), unit(2), unit(1)}}, {unit(0), {}}}},
      {"long jumps and back",
       sorted,
       {{unit(0), {unit(150), unit(199)}}, {unit(120), {unit(1), unit(121)}}, {unit(2), {}}}},
      {"texts not in the type map",
       sorted,
       {{"walk::other", {unit(5), "walk::u0050", unit(4), "walk::u"}}, {"", {unit(6), ""}}}},
      {"type map in reverse",
       reversed,
       {{unit(0), {unit(1), unit(2)}}, {unit(199), {unit(198), unit(0)}}}},
      {"repeats",
       sorted,
       {{unit(3), {unit(4), unit(4), unit(3)}}, {unit(7), {unit(8)}}, {unit(3), {unit(5)}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Writes the type map with every key typed 0, in the case's order. The three zero counts that
    // follow are graph maps 2 to 4, which puts lesson_exercise_map fifth.
    Bytes bytes = varint(c.type_keys.size());
    for (const std::string& key : c.type_keys) bytes = bytes + str(key) + Bytes{0};
    // Entries are written as given, repeats included, while `expected` keeps the later set for a
    // repeated key, matching the map rule shown above.
    bytes = bytes + Bytes(3, 0) + varint(c.lesson_exercises.size());
    UstrMap<UstrSet> expected;
    for (const auto& [key, elements] : c.lesson_exercises) {
      bytes = bytes + str(key) + varint(elements.size());
      UstrSet set;
      for (const std::string& e : elements) {
        bytes = bytes + str(e);
        set.insert(InternedString(e));
      }
      expected[InternedString(key)] = set;
    }
    // Six zero counts end the graph and three end the library.
    bytes = bytes + Bytes(6, 0) + Bytes(3, 0);
    const auto lib = decode_ok(bytes);
    EXPECT_EQ(lib.graph.lesson_exercise_map, expected);
    ASSERT_EQ(lib.graph.type_map.size(), c.type_keys.size());
    for (const std::string& key : c.type_keys) {
      EXPECT_EQ(lib.graph.type_map.count(InternedString(key)), 1u) << key;
    }
  }
}

TEST(SerializedLibrary, FailureBecomesChainedErrorWithoutContext) {
  // Exercise asset index 5 is one past the last variant, so this is an InvalidVariantIndex error.
  DecodeError e = decode_err(library_with_exercise({5}));
  const std::string text = e.display();
  const ChainedError chained = ChainedError::from(std::move(e));
  EXPECT_EQ(chained.display(), text);
  EXPECT_EQ(chained.messages(), std::vector<std::string>{text});
  EXPECT_EQ(chained.source(), nullptr);
}

// ---------------------------------------------------------------------------------------
// The seed corpus of the decoder's fuzz target: written by this test when
// LUDORA_WRITE_FUZZ_SEEDS names a folder, and otherwise checked to decode.

TEST(SerializedLibrary, FuzzSeedsDecode) {
  // The one_exercise seed is a LiteracyAsset with lesson type 1, two examples and no exceptions.
  const std::vector<std::pair<std::string, Bytes>> seeds = {
      {"empty", kEmptyLibrary},
      {"full", encode_library(full_library())},
      {"one_exercise", library_with_exercise(Bytes{2, 1, 2} + str("cat") + str("hat") + Bytes{0})},
  };
  // When the variable is set, each seed is written as a raw binary file named after it in that
  // folder, creating the folder if needed. The check below still reads the corpus folder.
  if (const char* dir = std::getenv("LUDORA_WRITE_FUZZ_SEEDS")) {
    std::filesystem::create_directories(dir);
    for (const auto& [name, bytes] : seeds) {
      std::ofstream out(std::filesystem::path(dir) / name, std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
    }
  }
  // The corpus path is found three parent levels above this file's path as given by __FILE__,
  // under fuzz/corpus/library_decode_fuzz.
  const auto corpus = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() /
                      "fuzz/corpus/library_decode_fuzz";
  ASSERT_TRUE(std::filesystem::is_directory(corpus)) << "no corpus at " << corpus;
  for (const auto& [name, bytes] : seeds) {
    SCOPED_TRACE(name);
    std::ifstream in(corpus / name, std::ios::binary);
    ASSERT_TRUE(in) << "missing seed " << name;
    const Bytes stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A stored seed must equal what the current encoder writes. A change to the format makes the
    // test fail until the seeds are rewritten.
    EXPECT_EQ(stored, bytes) << "seed is stale; rewrite it with LUDORA_WRITE_FUZZ_SEEDS";
    decode_ok(stored);
  }
}

// ---------------------------------------------------------------------------------------
// Random libraries.

std::string any_text() {
  // Mostly ASCII, with some characters of every UTF-8 width.
  const auto points = *rc::gen::container<std::vector<std::uint32_t>>(rc::gen::oneOf(
      rc::gen::inRange<std::uint32_t>(0x20, 0x7F), rc::gen::inRange<std::uint32_t>(0, 0xD800),
      rc::gen::inRange<std::uint32_t>(0xE000, 0x110000)));
  std::string out;
  for (std::uint32_t cp : points) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      // Example: U+00E9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9. The generator's ranges
      // skip 0xD800 to 0xDFFF, so each output is valid UTF-8.
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

InternedString any_id() {
  // A small alphabet, so that identifiers repeat across fields.
  return InternedString(*rc::gen::container<std::string>(rc::gen::elementOf(std::string("ab:"))));
}

template <class F>
auto any_vector(F make) {
  // rapidcheck's inRange excludes its upper bound, so a vector holds 0 to 3 elements. The element
  // type must be default-constructible, because the vector is sized before it is filled.
  std::vector<decltype(make())> out(*rc::gen::inRange<std::size_t>(0, 4));
  for (auto& e : out) e = make();
  return out;
}

template <class F>
auto maybe(F make) {
  // A coin flip decides whether the value is generated at all.
  return *rc::gen::arbitrary<bool>() ? std::optional(make()) : std::nullopt;
}

UstrSet any_set() {
  UstrSet out;
  for (const auto& id : any_vector(any_id)) out.insert(id);
  return out;
}

template <class F>
auto any_ustr_map(F make) {
  UstrMap<decltype(make())> out;
  // insert_or_assign makes a repeated random key keep its last value, so the map can end up
  // smaller than the number of keys drawn.
  for (const auto& id : any_vector(any_id)) out.insert_or_assign(id, make());
  return out;
}

template <class F>
auto any_u64_map(F make) {
  std::map<std::uint64_t, decltype(make())> out;
  // Stops once 3 distinct keys are in the map. Repeated keys overwrite, so they do not count
  // towards the limit.
  for (std::uint64_t key : *rc::gen::arbitrary<std::vector<std::uint64_t>>()) {
    out.insert_or_assign(key, make());
    if (out.size() >= 3) break;
  }
  return out;
}

BasicAsset any_basic_asset() {
  // The case numbers follow BasicAsset's variant order as used in the byte tests: 0 Markdown, 1
  // Inlined, 2 InlinedUnique.
  switch (*rc::gen::inRange(0, 3)) {
    case 0:
      return data::MarkdownAsset{any_text()};
    case 1:
      return data::InlinedAsset{any_text()};
    default:
      return data::InlinedUniqueAsset{InternedString(any_text())};
  }
}

data::Metadata any_metadata() {
  data::Metadata out;
  for (const auto& key : any_vector(any_text)) out[key] = any_vector(any_text);
  return out;
}

cg::transcription::TranscriptionLink any_link() { return {any_text()}; }

cg::music_piece::MusicPassage any_passage(int depth) {
  cg::music_piece::MusicPassage p{any_text(), any_text(), {}};
  // Each level lowers the depth, so a passage tree is at most the starting depth plus one level
  // deep.
  if (depth > 0) p.sub_passages = any_u64_map([&] { return any_passage(depth - 1); });
  return p;
}

cg::CourseGenerator any_generator() {
  namespace t = cg::transcription;
  // Picks one of the four generator variants. The passage depth is drawn from 0 to 3, far under
  // kMaxPassageDepth, so random trees never hit the nesting limit.
  switch (*rc::gen::inRange(0, 4)) {
    case 0:
      return cg::SimpleGenerator{};
    case 1:
      return cg::literacy::LiteracyConfig{*rc::gen::arbitrary<bool>()};
    case 2: {
      cg::music_piece::MusicAsset asset = cg::music_piece::SoundFile{any_text()};
      if (*rc::gen::arbitrary<bool>()) asset = cg::music_piece::ScoreFile{any_text()};
      return cg::music_piece::MusicPieceConfig{asset, any_passage(*rc::gen::inRange(0, 4))};
    }
    default:
      return t::TranscriptionConfig{
          any_vector(any_id), any_text(), any_vector([] {
            return t::TranscriptionPassages{
                t::TranscriptionAsset{any_text(), any_text(), maybe(any_text), maybe(any_text),
                                      maybe(any_text), maybe(any_link)},
                any_u64_map([] {
                  return std::pair{any_text(), any_text()};
                })};
          }),
          *rc::gen::arbitrary<bool>(), *rc::gen::arbitrary<bool>()};
  }
}

data::ExerciseAsset any_exercise_asset() {
  // Picks one of the five ExerciseAsset variants, matching the count that
  // VariantIndexLimitOfEveryKind checks.
  switch (*rc::gen::inRange(0, 5)) {
    case 0:
      return any_basic_asset();
    case 1:
      return data::FlashcardAsset{any_text(), maybe(any_text)};
    case 2:
      return data::LiteracyAsset{*rc::gen::element(cg::literacy::LiteracyLessonType::Reading,
                                                   cg::literacy::LiteracyLessonType::Dictation),
                                 any_vector(any_text), any_vector(any_text)};
    case 3:
      return data::SoundSliceAsset{any_text(), maybe(any_text), maybe(any_text)};
    default:
      return data::TranscriptionLinkAsset{any_text(), maybe(any_link)};
  }
}

SerializedCourseLibrary any_library() {
  SerializedCourseLibrary lib;
  auto& g = lib.graph;
  // Each graph map is generated on its own, with no link between maps or to the manifests. A round
  // trip therefore relies only on the codec, not on the graph being consistent.
  g.type_map = any_ustr_map(
      [] { return *rc::gen::element(UnitType::Exercise, UnitType::Lesson, UnitType::Course); });
  g.course_lesson_map = any_ustr_map(any_set);
  g.starting_lessons_map = any_ustr_map(any_set);
  g.lesson_course_map = any_ustr_map(any_id);
  g.lesson_exercise_map = any_ustr_map(any_set);
  g.exercise_lesson_map = any_ustr_map(any_id);
  g.dependency_graph = any_ustr_map(any_set);
  g.dependent_graph = any_ustr_map(any_set);
  g.dependency_sinks = any_set();
  g.superseded_graph = any_ustr_map(any_set);
  g.superseding_graph = any_ustr_map(any_set);
  // Manifest ids are drawn separately from their map keys, so they need not match.
  lib.courses = any_ustr_map([] {
    return data::CourseManifest{any_id(),
                                any_text(),
                                any_vector(any_id),
                                any_vector(any_id),
                                maybe(any_text),
                                maybe([] { return any_vector(any_text); }),
                                maybe(any_metadata),
                                maybe(any_basic_asset),
                                maybe(any_basic_asset),
                                maybe(any_generator)};
  });
  lib.lessons = any_ustr_map([] {
    return data::LessonManifest{any_id(),
                                any_vector(any_id),
                                any_vector(any_id),
                                any_id(),
                                any_text(),
                                maybe(any_text),
                                maybe(any_metadata),
                                maybe(any_basic_asset),
                                maybe(any_basic_asset)};
  });
  lib.exercises = any_ustr_map([] {
    return data::ExerciseManifest{
        any_id(),
        any_id(),
        any_id(),
        any_text(),
        maybe(any_text),
        *rc::gen::element(data::ExerciseType::Declarative, data::ExerciseType::Procedural),
        any_exercise_asset()};
  });
  return lib;
}

RC_GTEST_PROP(SerializedLibraryProperty, RandomLibrariesRoundTrip, ()) {
  // Checks that a random library decodes to an equal value and that decoding consumes every
  // written byte.
  const SerializedCourseLibrary lib = any_library();
  const Bytes bytes = encode_library(lib);
  auto decoded = decode_library_from_slice(bytes);
  RC_ASSERT(decoded.has_value());
  RC_ASSERT(decoded->second == bytes.size());
  RC_ASSERT(decoded->first == lib);
}

RC_GTEST_PROP(SerializedLibraryProperty, ArbitraryBytesFailCleanlyOrReencodeToSameValue,
              (const std::vector<std::uint8_t>& bytes)) {
  // Any failure must come with a non-empty message.
  auto decoded = decode_library_from_slice(bytes);
  if (!decoded) {
    RC_ASSERT(!decoded.error().display().empty());
    return;
  }
  RC_ASSERT(decoded->second <= bytes.size());
  // A successful decode may have read non-shortest forms or repeated keys, so only the decoded
  // value is compared after a second round, not the bytes.
  auto again = decode_library_from_slice(encode_library(decoded->first));
  RC_ASSERT(again.has_value());
  RC_ASSERT(again->first == decoded->first);
}

}  // namespace
