// The sanitizer build reports a wrong-type member call in our own code, and none in a library
// built without RTTI that shares libstdc++'s inline functions with the program.
#include <gtest/gtest.h>

#include <memory>

extern "C" int no_rtti_drop_last_use();

namespace {

struct Shape {
  virtual ~Shape() = default;
  virtual int sides() const { return 0; }
};
struct Square : Shape {
  int sides() const override { return 4; }
};
struct Reader {
  virtual ~Reader() = default;
  // Defined in the class, so an inline function as libstdc++'s are.
  int pages() const { return pages_; }
  int pages_ = 12;
};

// Opaque to the optimiser, so the call below is made on whatever the pointer holds.
__attribute__((noinline)) const Reader* as_reader(const void* object) {
  return static_cast<const Reader*>(object);
}

TEST(SanitizerVptrCheck, AWrongTypeMemberCallOfOurOwnStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Square square;
  EXPECT_DEATH({ static_cast<void>(as_reader(&square)->pages()); },
               "member call on address .* which does not point to an object of type 'Reader'");
}

TEST(SanitizerVptrCheck, AForgedControlBlockInOurSharedPointerStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // libstdc++'s shared_ptr code, inlined into ours, on a control block that is not one: what an
  // overwritten shared_ptr would hold. The library's own copy of that code is not checked.
  EXPECT_DEATH(
      {
        const Square stranger;
        std::shared_ptr<Square> forged;
        reinterpret_cast<const void**>(&forged)[1] = &stranger;
        forged.reset();
      },
      "member call on address .* which does not point to an object of type "
      "'(std::)?_Sp_counted_base");
}

TEST(SanitizerVptrCheck, ALibraryWithoutRttiReleasesItsSharedPointersUnreported) {
  // The program's own use of the same cold path, so that its copy exists to be exported.
  auto mine = std::make_shared<Square>();
  std::weak_ptr<Square> watcher = mine;
  mine.reset();
  ASSERT_TRUE(watcher.expired());
  EXPECT_EQ(no_rtti_drop_last_use(), 1);
}

}  // namespace
