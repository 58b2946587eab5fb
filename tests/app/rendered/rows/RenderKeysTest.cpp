/*
 * Checks the keys, hashes and bounded memo that let rendered strings and row heights be reused.
 * The memo holds strings and heights apart and drops the oldest entry of a kind once that kind is
 * full. The remaining tests pin down how weights, colours, widths and context settings turn into
 * key parts, and when a row's height is measured at all.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "app/rendered/rows/RenderKeys.h"
#include "tests/app/rendered/rows/RowTestDoubles.h"

namespace kestrow::rendered {
namespace {

RowText rowText(const char16_t* text) {
  RowText row;
  row.append(text, {});
  return row;
}

TEST(RenderStringMemo, evictsTheFirstStoredKeyEvenWhenItWasJustRead) {
  RenderStringMemo<int> memo(256);
  // Fills the memo exactly to its limit, so nothing is dropped until key 257 arrives and pushes
  // out key 1.
  for (int key = 1; key <= 256; ++key) memo.storeString(key, rowText(u"x"));
  ASSERT_NE(memo.string(1), nullptr);  // a hit does not refresh the key
  memo.storeString(257, rowText(u"y"));
  EXPECT_EQ(memo.string(1), nullptr);
  EXPECT_NE(memo.string(2), nullptr);
  EXPECT_EQ(memo.stringCount(), 256U);

  // Storing a key again replaces its string and keeps its place in the order.
  memo.storeString(2, rowText(u"again"));
  EXPECT_EQ(memo.string(2)->text(), u"again");
  // Key 2 is now the oldest. Had storing it again moved it to the back, key 3 would be dropped
  // here instead.
  memo.storeString(258, rowText(u"z"));
  EXPECT_EQ(memo.string(2), nullptr);
  EXPECT_NE(memo.string(3), nullptr);

  memo.storeHeight({.key = 3, .widthBucket = 641}, 17);
  EXPECT_EQ(memo.height({.key = 3, .widthBucket = 641}), 17);
  // A height belongs to its string key and its width bucket together, so the neighbouring bucket
  // finds nothing.
  EXPECT_FALSE(memo.height({.key = 3, .widthBucket = 640}));
  memo.clear();
  EXPECT_EQ(memo.stringCount() + memo.heightCount(), 0U);
}

TEST(RenderStringMemo, heightsHaveTheirOwnLimit) {
  RenderStringMemo<std::string> memo(2);
  memo.storeHeight({.key = "a", .widthBucket = 1}, 1);
  memo.storeHeight({.key = "a", .widthBucket = 2}, 2);
  memo.storeHeight({.key = "b", .widthBucket = 1}, 3);
  // The limit counts key and bucket pairs. The third pair drops the first, ("a", 1), although "a"
  // has another entry.
  EXPECT_FALSE(memo.height({.key = "a", .widthBucket = 1}));
  EXPECT_EQ(memo.height({.key = "b", .widthBucket = 1}), 3);
}

TEST(RenderKeys, weightsMapToTheNineNamedOnes) {
  struct Case {
    double weight;
    double expected;
  };
  // A weight must match a named one exactly: 650 is not rounded to 600 or 700 but becomes 400, as
  // do out-of-range values and NaN.
  const Case cases[] = {{100, 100}, {200, 200}, {600, 600},  {700, 700}, {900, 900},
                        {650, 400}, {0, 400},   {1000, 400}, {NAN, 400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weight);
    EXPECT_EQ(nsFontWeight(c.weight), c.expected);
  }
  // No weight has a key of its own, 0, rather than that of regular.
  EXPECT_EQ(fontWeightKey(std::nullopt), 0);
  EXPECT_EQ(fontWeightKey(650), fontWeightKey(400));  // unnamed weights key as regular
  EXPECT_NE(fontWeightKey(700), fontWeightKey(400));
}

TEST(RenderKeys, colourHashesFollowTheComponents) {
  const kf::Rgba red{.red = 1};
  EXPECT_EQ(colorComponentsHash(red), colorComponentsHash(kf::Rgba{.red = 1}));
  EXPECT_EQ(nsColorComponentsHash(red), colorComponentsHash(red));
  EXPECT_NE(colorComponentsHash(red), colorComponentsHash(red.withAlpha(0.5)));
  EXPECT_NE(colorComponentsHash(kf::Rgba{.red = 1}), colorComponentsHash(kf::Rgba{.green = 1}));
}

TEST(RenderKeys, widthsFallIntoHalfPointBuckets) {
  // The bucket is twice the width, rounded: 320.25 gives 640.5 and so 641, while 320.2 gives 640.4
  // and so 640. Halves round away from zero, hence -1 for -0.25, and an infinite width gets 0.
  EXPECT_EQ(widthBucket(320.25), 641);
  EXPECT_EQ(widthBucket(320.3), 641);
  EXPECT_EQ(widthBucket(320.2), 640);
  EXPECT_EQ(widthBucket(-0.25), -1);
  EXPECT_EQ(widthBucket(INFINITY), 0);
}

TEST(RenderKeys, measuringNeedsTextAndAPositiveWidth) {
  const test::FakeTextMeasurer measurer;
  EXPECT_EQ(measureRowHeight(RowText{}, 100, false, measurer), 0);
  EXPECT_EQ(measureRowHeight(rowText(u"abc"), 0, false, measurer), 0);
  EXPECT_EQ(measureRowHeight(rowText(u"abc"), -5, false, measurer), 0);
  EXPECT_EQ(measureRowHeight(rowText(u"abc"), NAN, false, measurer), 0);
  // 40 units of 5 points in 50 points wrap to 4 lines; single-line stays one. Rounded up.
  const RowText longText = rowText(u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
  // Four lines of 12.25 make exactly 49, while the single line of 12.25 rounds up to 13.
  EXPECT_EQ(measureRowHeight(longText, 50, false, measurer), 49);
  EXPECT_EQ(measureRowHeight(longText, 50, true, measurer), 13);
}

TEST(RenderContextSignature, everyFieldTakesPart) {
  const RenderContextSignature base{.fontFamily = "Serif", .directivesSig = 3, .colorSig = 4};
  const RenderContextSignatureHash hash;
  RenderContextSignature other = base;
  EXPECT_EQ(hash(base), hash(other));
  other.typographyLocale.openDoubleQuote = u'\u201E';
  EXPECT_NE(base, other);
  EXPECT_NE(hash(base), hash(other));
  // Starts again from base so that each hash difference comes from one changed field.
  other = base;
  other.isDark = true;
  EXPECT_NE(hash(base), hash(other));
  other = base;
  other.fontFamily = "Serif2";
  EXPECT_NE(hash(base), hash(other));
}

}  // namespace
}  // namespace kestrow::rendered
