/*
 * Tests LocalReviewList, a review list stored in a database file. Units are added, removed and
 * listed, and they must survive closing and reopening the same path. A RawDb handle on the same
 * file counts the stored rows. It also drops the table under an open store to force each operation
 * into its own error variant.
 */
#include "vantu/review_list.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/store_files.hpp"

namespace {

using store_test::store_settings;
using store_test::RawDb;
using testing::ElementsAre;
using testing::IsEmpty;
using vantu::InternedString;
using vantu::TempDir;
using vantu::error::ReviewListErrorKind;
using vantu::review_list::LocalReviewList;

// Adding c::l twice still leaves two rows for three adds, so duplicates are ignored. Removing a
// unit that was never added also succeeds.
TEST(ReviewList, AddRemoveAndList) {
  TempDir dir = TempDir::must_create();
  const auto path = dir.file("review_list.db");
  auto store = LocalReviewList::new_from_disk(path, store_settings());
  ASSERT_TRUE(store);
  auto& list = **store;
  EXPECT_THAT(*list.get_review_list_entries(), IsEmpty());
  ASSERT_TRUE(list.add_to_review_list(InternedString("c::l")));
  ASSERT_TRUE(list.add_to_review_list(InternedString("c::l")));
  ASSERT_TRUE(list.add_to_review_list(InternedString("c::m::e")));
  EXPECT_THAT(*list.get_review_list_entries(),
              ElementsAre(InternedString("c::l"), InternedString("c::m::e")));
  EXPECT_EQ(RawDb(path).scalar("SELECT count(*) FROM review_list"), "2");

  ASSERT_TRUE(list.remove_from_review_list(InternedString("never")));
  ASSERT_TRUE(list.remove_from_review_list(InternedString("c::l")));
  // Releasing the store before reopening the path shows the remaining entry is read back from
  // disk.
  store->reset();

  auto reopened = LocalReviewList::new_from_disk(path, store_settings());
  ASSERT_TRUE(reopened);
  EXPECT_THAT(*(*reopened)->get_review_list_entries(), ElementsAre(InternedString("c::m::e")));
}

TEST(ReviewList, FailuresCarryTheirVariant) {
  TempDir dir = TempDir::must_create();
  const auto path = dir.file("review_list.db");
  auto store = LocalReviewList::new_from_disk(path, store_settings());
  ASSERT_TRUE(store);
  // With the table gone, each operation fails, and the database's own message is appended to the
  // variant's text.
  RawDb(path).exec("DROP TABLE review_list");
  auto added = (*store)->add_to_review_list(InternedString("u"));
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().display(),
            "cannot add unit u to the review list: no such table: review_list");
  // Removal and listing each report their own kind, RemoveUnit and GetEntries.
  EXPECT_EQ((*store)->remove_from_review_list(InternedString("u")).error().kind(),
            ReviewListErrorKind::RemoveUnit);
  EXPECT_EQ((*store)->get_review_list_entries().error().kind(), ReviewListErrorKind::GetEntries);
}

}  // namespace
