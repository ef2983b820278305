/*
 * Follows the life of an interned string: autoreleased text lives in one shared copy until its
 * pool empties, while a retained copy outlasts pools and ends on release.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/UniqueString.h"
#include "plinthar/HVAutoreleasePool.h"

TEST(UniqueString, EqualTextsShareOneCopyUntilThePoolEmpties) {
  char a[] = "interned-text", b[] = "interned-text";
  const char *pa, *pb;
  {
    HVAutoreleasePool pool;
    pa = autoreleaseString(a);
    pb = autoreleaseString(b);
    EXPECT_EQ(pa, pb);
    // The two arrays are separate buffers, so equal pointers that differ from a prove a shared
    // copy.
    EXPECT_NE(pa, a);
    EXPECT_STREQ(pa, "interned-text");
    EXPECT_TRUE(UniqueString::isInterned("interned-text"));
  }
  EXPECT_FALSE(UniqueString::isInterned("interned-text"));
  EXPECT_EQ(autoreleaseString(nullptr), nullptr);
}

TEST(UniqueString, RetainKeepsTheCopyAcrossPools) {
  const char* kept;
  {
    HVAutoreleasePool pool;
    kept = retainString("kept-text");
  }
  EXPECT_TRUE(UniqueString::isInterned("kept-text"));
  EXPECT_STREQ(kept, "kept-text");
  {
    HVAutoreleasePool pool;
    EXPECT_EQ(autoreleaseString("kept-text"), kept);
  }
  // The second pool's emptying has not used up the retain, so this release is the one that ends
  // the copy.
  releaseString("kept-text");
  EXPECT_FALSE(UniqueString::isInterned("kept-text"));
  releaseString(nullptr);  // changes nothing
}
