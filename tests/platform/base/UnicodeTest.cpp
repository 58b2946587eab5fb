/*
 * Checks the character, line break and scalar functions on UTF-16 text, where offsets and lengths
 * count units. One table of texts feeds both the range test and the boundary test. Two further
 * tests support the stepping shortcut, one by asking ICU for the class of the code points below
 * U+0300, the other by comparing random texts with ICU's iterator. The rest covers taking and
 * dropping characters, cursors used in turn and on a second thread, line break pieces, and
 * ill-formed surrogates.
 */
#include <algorithm>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include "platform/base/Unicode.h"

namespace {

using kf::Range;
using kf::Text;

struct GraphemeCase {
  const char* name;
  Text text;
  // The ranges adjoin and cover the whole text; the boundary test depends on this, as it uses only
  // their ends.
  std::vector<Range> ranges;
};

const std::vector<GraphemeCase>& graphemeCases() {
  // Lengths are in units: the family is three emoji of two units each and two joiners, 3 * 2 + 2 =
  // 8. Regional indicators pair up from the start, so four of them make two flags of four units.
  static const std::vector<GraphemeCase> cases = {
      {.name = "empty", .text = u"", .ranges = {}},
      {.name = "ascii", .text = u"abc", .ranges = {{0, 1}, {1, 1}, {2, 1}}},
      {.name = "crlf is one", .text = u"a\r\nb", .ranges = {{0, 1}, {1, 2}, {3, 1}}},
      {.name = "cr cr lf", .text = u"\r\r\n", .ranges = {{0, 1}, {1, 2}}},
      {.name = "lf cr stays two", .text = u"\n\r", .ranges = {{0, 1}, {1, 1}}},
      {.name = "combining marks", .text = u"e\u0301\u0327x", .ranges = {{0, 3}, {3, 1}}},
      {.name = "precomposed", .text = u"\u00E9", .ranges = {{0, 1}}},
      {.name = "skin tone", .text = u"\U0001F44D\U0001F3FD!", .ranges = {{0, 4}, {4, 1}}},
      {.name = "zwj family",
       .text = u"\U0001F468\u200D\U0001F469\u200D\U0001F467",
       .ranges = {{0, 8}}},
      {.name = "zwj before copyright", .text = u"\U0001F441\u200D\u00A9", .ranges = {{0, 4}}},
      {.name = "two flags",
       .text = u"\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA",
       .ranges = {{0, 4}, {4, 4}}},
      {.name = "hangul jamo", .text = u"\u1100\u1161\u11A8a", .ranges = {{0, 3}, {3, 1}}},
      {.name = "lone surrogate",
       .text = Text{u'a', char16_t{0xD800}, u'b'},
       .ranges = {{0, 1}, {1, 1}, {2, 1}}},
  };
  return cases;
}

TEST(Grapheme, countsAndRangesCharacters) {
  for (const auto& c : graphemeCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kf::charCount(c.text), static_cast<int64_t>(c.ranges.size()));
    EXPECT_EQ(kf::graphemeRanges(c.text), c.ranges);
  }
}

TEST(Grapheme, boundaryQueriesAgreeWithRanges) {
  for (const auto& c : graphemeCases()) {
    SCOPED_TRACE(c.name);
    // Offset 0 is a boundary even in an empty text. The list stays sorted, which both binary
    // searches below need.
    std::vector<int64_t> boundaries{0};
    for (const Range& range : c.ranges) boundaries.push_back(range.end());
    const auto size = static_cast<int64_t>(c.text.size());
    for (int64_t offset = 0; offset <= size; ++offset) {
      SCOPED_TRACE(offset);
      const bool expected =
          std::find(boundaries.begin(), boundaries.end(), offset) != boundaries.end();
      EXPECT_EQ(kf::isGraphemeBoundary(c.text, offset), expected);
      // upper_bound gives the first boundary strictly after the offset. For "a\r\nb" the
      // boundaries are 0, 1, 3 and 4, so offsets 1 and 2 both lead to 3, and offset 4, with
      // nothing after it, stays at the size.
      const auto next = std::upper_bound(boundaries.begin(), boundaries.end(), offset);
      EXPECT_EQ(kf::nextGraphemeBoundary(c.text, offset), next == boundaries.end() ? size : *next);
      // lower_bound gives the first boundary not before the offset, so the entry ahead of it is
      // strictly before. In the same text offset 2 finds 3 and steps back to 1; offset 0 has
      // nothing ahead and stays 0.
      const auto previous = std::lower_bound(boundaries.begin(), boundaries.end(), offset);
      EXPECT_EQ(kf::previousGraphemeBoundary(c.text, offset),
                previous == boundaries.begin() ? 0 : *(previous - 1));
    }
    EXPECT_FALSE(kf::isGraphemeBoundary(c.text, -1));
    EXPECT_FALSE(kf::isGraphemeBoundary(c.text, size + 1));
  }
}

// The stepping shortcut assumes no code point below U+0300 joins its neighbours except CR-LF.
TEST(Grapheme, everyCodePointBelowU0300StandsAlone) {
  for (UChar32 c = 0; c < 0x300; ++c) {
    const auto kind = u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK);
    // Controls, CR and LF break from their neighbours on both sides, CR LF apart, and class Other
    // does not join by itself. Any other class here would mean that the shortcut splits a
    // character.
    const bool alone =
        kind == U_GCB_OTHER || kind == U_GCB_CONTROL || kind == U_GCB_CR || kind == U_GCB_LF;
    EXPECT_TRUE(alone) << std::hex << c;
  }
}

// The characters of texts mixing code points of class Other above U+0300 (letters, CJK, kana,
// dashes, pictographs) with every kind of joiner, against ICU's own character iterator: the
// stepping shortcut takes two Other units apart without asking ICU.
TEST(Grapheme, rangesAgreeWithIcuAroundOtherCodePoints) {
  // The first 20 pieces are this fixed list, and the loop below uses 20 as the index where the
  // added pieces of class Other begin. Adding or removing a piece here means changing that number
  // as well.
  std::vector<Text> pieces = {u"a",      u"\r",     u"\n",         u"\u0301",     u"\u200D",
                              u"\uFE0F", u"\u1100", u"\u1161",     u"\u11A8",     u"\uAC00",
                              u"\u0600", u"\u0903", u"\u094D",     u"\u0915",     u"\u00A9",
                              u"\u263A", u"\u3099", u"\U0001F1EB", u"\U0001F44D", u"\U0001F3FD"};
  // Every 97th code point of class Other from U+0300 on, so that each block meets the joiners.
  for (UChar32 c = 0x300; c < 0x10000; c += 97) {
    if (U16_IS_SURROGATE(c)) continue;
    if (u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK) != U_GCB_OTHER) continue;
    pieces.push_back(Text(1, static_cast<char16_t>(c)));
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> icuIterator(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  ASSERT_TRUE(U_SUCCESS(status));
  std::mt19937 random(7804);
  for (int round = 0; round < 3000; ++round) {
    Text text;
    const int count = std::uniform_int_distribution<int>(1, 8)(random);
    for (int k = 0; k < count; ++k) {
      // Every other piece of class Other, so that such units often stand side by side.
      const std::size_t first = random() % 2 == 0 ? 20 : 0;
      // Both ends of the distribution are included, hence size() - 1.
      text += pieces[std::uniform_int_distribution<std::size_t>(first, pieces.size() - 1)(random)];
    }
    // This constructor makes a read-only alias and copies nothing; false says that the units need
    // not end in a null. The iterator reads through it, so text must stay unchanged until the end
    // of the round.
    const icu::UnicodeString icuText(false, text.data(), static_cast<int32_t>(text.size()));
    icuIterator->setText(icuText);
    std::vector<Range> expected;
    // first() must be called before next(); the declarators run in that order. Each pair of
    // neighbouring boundaries then becomes one range.
    for (int32_t start = icuIterator->first(), end = icuIterator->next();
         end != icu::BreakIterator::DONE; start = end, end = icuIterator->next()) {
      expected.push_back({.location = start, .length = end - start});
    }
    ASSERT_EQ(kf::graphemeRanges(text), expected) << "round " << round;
    ASSERT_EQ(kf::charCount(text), static_cast<int64_t>(expected.size())) << "round " << round;
    for (int64_t offset = 0; offset <= static_cast<int64_t>(text.size()); ++offset) {
      ASSERT_EQ(kf::isGraphemeBoundary(text, offset),
                icuIterator->isBoundary(static_cast<int32_t>(offset)) != 0)
          << "round " << round << " offset " << offset;
    }
  }
}

TEST(Grapheme, takesAndDropsWholeCharacters) {
  // Ten units: "a" at 0, CR LF at 1, the accented "e" at 3, the emoji with its modifier at 5 and
  // "z" at 9.
  const Text text = u"a\r\ne\u0301\U0001F44D\U0001F3FDz";  // 5 characters
  struct Case {
    int64_t n;
    Text prefix, drop, suffix, dropLast;
  };
  // For n = 2 the prefix ends at unit 3 and the suffix starts at unit 5. In each row prefix and
  // drop together rebuild the text, as do dropLast and suffix. A count beyond the five characters
  // takes all of them, and a negative one counts as 0.
  const Case cases[] = {
      {.n = 0, .prefix = u"", .drop = text, .suffix = u"", .dropLast = text},
      {.n = 2,
       .prefix = u"a\r\n",
       .drop = u"e\u0301\U0001F44D\U0001F3FDz",
       .suffix = u"\U0001F44D\U0001F3FDz",
       .dropLast = u"a\r\ne\u0301"},
      {.n = 3,
       .prefix = u"a\r\ne\u0301",
       .drop = u"\U0001F44D\U0001F3FDz",
       .suffix = u"e\u0301\U0001F44D\U0001F3FDz",
       .dropLast = u"a\r\n"},
      {.n = 9, .prefix = text, .drop = u"", .suffix = text, .dropLast = u""},
      {.n = -1, .prefix = u"", .drop = text, .suffix = u"", .dropLast = text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(kf::prefixChars(text, c.n), c.prefix);
    EXPECT_EQ(kf::dropChars(text, c.n), c.drop);
    EXPECT_EQ(kf::suffixChars(text, c.n), c.suffix);
    EXPECT_EQ(kf::dropLastChars(text, c.n), c.dropLast);
  }
}

// Cursors share one break iterator per thread; each must keep seeing its own text.
TEST(GraphemeCursor, interleavedCursorsKeepTheirOwnText) {
  // The first text has boundaries at 0, 2, 4 and 6, the second at 0, 4 and 8. The calls alternate,
  // with a charCount of a third text between them, so a cursor that did not set its text again
  // would answer from another one.
  const Text first = u"e\u0301e\u0301e\u0301";
  const Text second = u"\U0001F44D\U0001F3FD\U0001F44D\U0001F3FD";
  kf::GraphemeCursor a(first);
  kf::GraphemeCursor b(second);
  EXPECT_EQ(a.next(0), 2);
  EXPECT_EQ(b.next(0), 4);
  EXPECT_EQ(a.next(2), 4);
  EXPECT_EQ(kf::charCount(u"x\u0301y"), 2);
  EXPECT_EQ(b.previous(8), 4);
  // Offset 5 lies between the last "e" and its accent.
  EXPECT_FALSE(a.isBoundary(5));
  EXPECT_TRUE(b.isBoundary(4));

  // The cursor a was made and used on the main thread, and here it has to work with the iterator
  // of another one. The main thread only waits in join meanwhile, so a is not used by two threads
  // at once.
  std::thread other([&a] {
    EXPECT_EQ(kf::charCount(u"\U0001F1EB\U0001F1F7"), 1);
    EXPECT_EQ(a.next(4), 6);
  });
  other.join();
  EXPECT_EQ(b.next(4), 8);
}

TEST(LineBreak, cutsAtBreakOpportunitiesKeepingTrailingSpaces) {
  struct Case {
    Text text;
    std::vector<Range> pieces;
  };
  // The pieces adjoin and cover the text. In the second row "two" and its two spaces make the
  // piece of 5 units from 4. A hyphen or a line feed stays with the piece it ends.
  const Case cases[] = {
      {.text = u"", .pieces = {}},
      {.text = u"one two  three", .pieces = {{0, 4}, {4, 5}, {9, 5}}},
      {.text = u"well-known", .pieces = {{0, 5}, {5, 5}}},
      {.text = u"a\u00A0b c", .pieces = {{0, 4}, {4, 1}}},  // no break at a no-break space
      {.text = u"x\ny", .pieces = {{0, 2}, {2, 1}}},
      {.text = u"\u6F22\u5B57", .pieces = {{0, 1}, {1, 1}}},  // ideographs break anywhere
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(kf::lineBreakRanges(c.text), c.pieces);
  }
}

TEST(Scalar, decodesAndEncodesScalars) {
  const Text text = u"a\U0001F600\u00E9";
  EXPECT_EQ(kf::scalarAt(text, 0), U'a');
  EXPECT_EQ(kf::scalarAt(text, 1), U'\U0001F600');
  EXPECT_EQ(kf::scalarAt(text, 2), U'\uFFFD');  // the trailing half of the pair
  EXPECT_EQ(kf::scalarAt(text, 3), U'\u00E9');
  // The text has four units, so 4 is just past its end. Offsets outside give U+FFFD, as an
  // unpaired half does, and the result alone does not tell these apart.
  EXPECT_EQ(kf::scalarAt(text, 4), U'\uFFFD');
  EXPECT_EQ(kf::scalarAt(text, -1), U'\uFFFD');
  EXPECT_EQ(kf::scalars(text), U"a\U0001F600\u00E9");
  EXPECT_EQ(kf::fromScalars(U"a\U0001F600\u00E9"), text);

  EXPECT_EQ(kf::scalars(Text{u'x', char16_t{0xDC00}}), U"x\uFFFD");
  // 0xD800 is a surrogate and 0x110000 is one above the highest code point; each is replaced by
  // one U+FFFD and not dropped.
  EXPECT_EQ(kf::fromScalars(std::u32string{U'x', char32_t{0xD800}, char32_t{0x110000}}),
            u"x\uFFFD\uFFFD");
  Text built;
  // The highest scalar takes a surrogate pair, while U+E000, the first after the surrogates, takes
  // a single unit.
  kf::appendScalar(built, U'\U0010FFFF');
  kf::appendScalar(built, U'\uE000');
  EXPECT_EQ(built, u"\U0010FFFF\uE000");
}

}  // namespace
