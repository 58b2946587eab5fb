/*
 * Checks the three steps of footnote marking: one digit to its superscript, an ordinal to a whole
 * marker, and marker places in a text to their markers. Expected strings are written as code
 * points because the superscript digits are not contiguous: 1, 2 and 3 are in Latin-1, the others
 * in a later block.
 */
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "core/formatting/FootnoteRenderer.h"

namespace kestrow::formatting {
namespace {

TEST(FootnoteRenderer, markerWritesSuperscriptDigitsOrTheOrphanMark) {
  struct Case {
    int64_t ordinal;
    kf::Text expected;
  };
  // The positive ordinals cover all ten digits between them. Zero and everything below it give the
  // orphan mark, down to INT64_MIN, which has no positive counterpart to take digits from.
  const std::vector<Case> cases{
      {.ordinal = 1, .expected = u"\u00B9"},
      {.ordinal = 10, .expected = u"\u00B9\u2070"},
      {.ordinal = 12, .expected = u"\u00B9\u00B2"},
      {.ordinal = 3456789, .expected = u"\u00B3\u2074\u2075\u2076\u2077\u2078\u2079"},
      {.ordinal = 0, .expected = u"\u02E3"},
      {.ordinal = -3, .expected = u"\u02E3"},
      {.ordinal = INT64_MIN, .expected = u"\u02E3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ordinal);
    EXPECT_EQ(FootnoteRenderer::marker(c.ordinal), c.expected);
  }
}

TEST(FootnoteRenderer, superscriptDigitMapsOnlyAsciiDigits) {
  EXPECT_EQ(FootnoteRenderer::superscriptDigit(u'2'), u"\u00B2");
  EXPECT_EQ(FootnoteRenderer::superscriptDigit(u'a'), u"");
  EXPECT_EQ(FootnoteRenderer::superscriptDigit(u'\u0663'), u"");  // Arabic-Indic three
}

TEST(FootnoteRenderer, substituteSentinelsReplacesEachCaretByItsOrdinal) {
  struct Case {
    const char* name;
    kf::Text text;
    // Offsets of the carets to replace; a caret not listed stays as it is.
    std::vector<SentinelToken> sentinels;
    // Matched to the sentinels by index, not by place in the text: sentinels 4 and 1 with ordinals
    // 2 and 11 put 11 at offset 1.
    std::vector<int64_t> ordinals;
    kf::Text expected;
  };
  // An offset outside the text is skipped but still uses up its ordinal, so in \"ab^\" the third
  // sentinel, at 2, gets 3; offset 3 equals the length and is outside too. With unequal counts
  // only the pairs that exist are replaced.
  const std::vector<Case> cases{
      {.name = "no sentinels", .text = u"a^ b", .expected = u"a^ b"},
      {.name = "one at the end",
       .text = u"word^",
       .sentinels = {{4}},
       .ordinals = {1},
       .expected = u"word\u00B9"},
      // The first replacement is two units long: handled last, it shifts nothing.
      {.name = "two, given in text order",
       .text = u"a^ b^",
       .sentinels = {{1}, {4}},
       .ordinals = {10, 0},
       .expected = u"a\u00B9\u2070 b\u02E3"},
      {.name = "two, given in reverse order",
       .text = u"a^ b^",
       .sentinels = {{4}, {1}},
       .ordinals = {2, 11},
       .expected = u"a\u00B9\u00B9 b\u00B2"},
      {.name = "offsets outside the text",
       .text = u"ab^",
       .sentinels = {{-1}, {3}, {2}, {99}},
       .ordinals = {1, 2, 3, 4},
       .expected = u"ab\u00B3"},
      {.name = "more sentinels than ordinals",
       .text = u"a^b^",
       .sentinels = {{1}, {3}},
       .ordinals = {5},
       .expected = u"a\u2075b^"},
      {.name = "more ordinals than sentinels",
       .text = u"a^b^",
       .sentinels = {{3}},
       .ordinals = {7, 8},
       .expected = u"a^b\u2077"},
      {.name = "no ordinals", .text = u"a^", .sentinels = {{1}}, .expected = u"a^"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FootnoteRenderer::substituteSentinels(c.text, c.sentinels, c.ordinals), c.expected);
  }
}

}  // namespace
}  // namespace kestrow::formatting
