/*
 * Checks that the build links and that equal texts intern equal.
 */
#include <gtest/gtest.h>

#include "vantu/error.hpp"
#include "vantu/interned_string.hpp"

TEST(Smoke, Builds) { EXPECT_EQ(vantu::InternedString("a"), vantu::InternedString("a")); }
