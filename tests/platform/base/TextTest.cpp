/*
 * Checks conversion between UTF-8 and UTF-16, the query for valid UTF-8, and the bounds of Range.
 */
#include <gtest/gtest.h>

#include "platform/base/Text.h"

namespace {

TEST(Utf, convertsBothWaysAndReplacesIllFormedInput) {
  struct Case {
    std::string utf8;
    kf::Text utf16;
  };
  const Case cases[] = {
      {.utf8 = "", .utf16 = u""},
      {.utf8 = "plain", .utf16 = u"plain"},
      {.utf8 = "Cr\xC3\xA8me", .utf16 = u"Crème"},
      {.utf8 = "\xF0\x9F\x98\x80", .utf16 = u"\U0001F600"},
      {.utf8 = "a\r\nb", .utf16 = u"a\r\nb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(kf::toUtf16(c.utf8), c.utf16);
    EXPECT_EQ(kf::toUtf8(c.utf16), c.utf8);
    EXPECT_TRUE(kf::isValidUtf8(c.utf8));
  }
  // The byte 0xFF cannot occur in UTF-8, so U+FFFD takes its place and the letters around it stay.
  // A lone surrogate, below, becomes the same character, EF BF BD in UTF-8.
  EXPECT_EQ(kf::toUtf16("a\xFFz"), u"a\uFFFDz");
  EXPECT_FALSE(kf::isValidUtf8("a\xFFz"));
  EXPECT_EQ(kf::toUtf8(kf::Text{u'x', char16_t{0xD800}, u'y'}), "x\xEF\xBF\xBDy");
}

TEST(Range, reportsEndAndContainment) {
  constexpr kf::Range range{.location = 3, .length = 2};
  // The end is exclusive: 3 + 2 = 5 is the first offset outside the range.
  EXPECT_EQ(range.end(), 5);
  EXPECT_TRUE(range.contains(3));
  EXPECT_FALSE(range.contains(5));
  EXPECT_FALSE(kf::Range{}.isFound());
}

}  // namespace
