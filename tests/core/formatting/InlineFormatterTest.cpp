/*
 * Checks what parsing one line gives: display text without markers, formats in display positions,
 * code ranges in input positions, and a map between the two. The table tests compare whole results
 * and also check that formats, source spans and map agree with one another. Most of them parse
 * without the cache, so a result cannot come from an earlier case; a separate test checks that
 * cached parses give the same. All positions count UTF-16 units.
 */
#include <string>

#include <gtest/gtest.h>

#include "core/formatting/InlineFormatter.h"

namespace {

using namespace kestrow::formatting;
using Kind = SourceDisplayRangeMap::Segment::Kind;

// Keeps the tables short. The first number is where the range starts and the second is its length,
// not its end.
constexpr kf::Range r(int64_t location, int64_t length) {
  return {.location = location, .length = length};
}
InlineFormat fmt(InlineStyle style, int64_t location, int64_t length) {
  return {.range = r(location, length), .style = style};
}
constexpr auto italic = InlineStyle::italic;
constexpr auto bold = InlineStyle::bold;
constexpr auto boldItalic = InlineStyle::boldItalic;
constexpr auto code = InlineStyle::code;

TEST(InlineFormatter, turnsMarkersIntoDisplayTextAndFormats) {
  struct Case {
    std::u16string input;
    std::u16string display;
    std::vector<InlineFormat> formats;
    // Given in input positions with the backticks included, unlike the formats, which count in the
    // display text. Cases without code leave it out.
    std::vector<kf::Range> codeRanges = {};
  };
  // For "*a **b* c**" the italic closes first and covers "a b", {0, 3}, while the bold covers "b
  // c", {2, 3}, so the two cross. Runs of four stars are plain text, and a marker followed by a
  // space, even a no-break one, does not open. A backslash goes away before characters that can
  // start markup, but stays before "]", "}", "_", "#" or a letter, and inside code.
  const Case cases[] = {
      {u"plain", u"plain", {}},
      {u"**bold**", u"bold", {fmt(bold, 0, 4)}},
      {u"***both***", u"both", {fmt(boldItalic, 0, 4)}},
      {u"****x****", u"****x****", {}},
      // An inner format comes before the one enclosing it; runs of one length may cross others.
      {u"*a **b** c*", u"a b c", {fmt(bold, 2, 1), fmt(italic, 0, 5)}},
      {u"*a **b* c**", u"a b c", {fmt(italic, 0, 3), fmt(bold, 2, 3)}},
      {u"***a* b**", u"***a* b**", {}},
      {u"a * b * c", u"a * b * c", {}},
      {u"2*3*4", u"234", {fmt(italic, 1, 1)}},
      {u"*a", u"*a", {}},
      {u"a*", u"a*", {}},
      {u"**", u"**", {}},
      {u"a\u00A0*b*\u00A0c", u"a\u00A0b\u00A0c", {fmt(italic, 2, 1)}},
      {u"*\u00A0b*", u"*\u00A0b*", {}},
      {u"`code`", u"code", {fmt(code, 0, 4)}, {r(0, 6)}},
      {u"``", u"``", {}},
      {u"` a `", u"` a `", {}},
      {u"a`b`c", u"abc", {fmt(code, 1, 1)}, {r(1, 3)}},
      {u"``x``", u"x", {fmt(code, 0, 1), fmt(code, 0, 1)}, {r(0, 5), r(1, 3)}},
      {u"`a *b* c`", u"a *b* c", {fmt(code, 0, 7)}, {r(0, 9)}},
      {u"`\\*`", u"\\*", {fmt(code, 0, 2)}, {r(0, 4)}},
      {u"*a `b* c`", u"*a b* c", {fmt(code, 3, 4)}, {r(3, 6)}},
      {u"**a `b` c**", u"a b c", {fmt(code, 2, 1), fmt(bold, 0, 5)}, {r(4, 3)}},
      {u"\\*a\\*", u"*a*", {}},
      {u"\\[\\{\\^\\`\\\\", u"[{^`\\", {}},
      {u"\\a \\] \\} \\_ \\#", u"\\a \\] \\} \\_ \\#", {}},
      {u"ends in \\", u"ends in \\", {}},
      {u"\\\\*a*", u"\\a", {fmt(italic, 1, 1)}},
      {u"\U0001F600*a*", u"\U0001F600a", {fmt(italic, 2, 1)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.input));
    const InlineFormatResult result = InlineFormatter::parseUncached(c.input);
    EXPECT_EQ(result.text(), c.display);
    EXPECT_EQ(result.formats(), c.formats);
    EXPECT_EQ(result.inputCodeRanges(), c.codeRanges);
    // Formats and source spans are parallel lists, so the sizes must match before the loop reads
    // both by one index.
    ASSERT_EQ(result.sourceSpans().size(), result.formats().size());
    for (size_t i = 0; i < result.formats().size(); ++i) {
      EXPECT_EQ(result.sourceSpans()[i].displayRange, result.formats()[i].range);
      EXPECT_EQ(result.sourceSpans()[i].style, result.formats()[i].style);
    }
    // Every map the formatter builds is usable and maps each format back inside its content
    // (onto the whole content unless inner markers lie at its edges).
    EXPECT_EQ(result.sourceMap().sourceLength, std::ssize(c.input));
    EXPECT_EQ(result.sourceMap().displayLength, std::ssize(c.display));
    // An empty map goes with an empty display and with nothing else.
    EXPECT_EQ(result.sourceMap().segments.empty(), c.display.empty());
    for (const auto& span : result.sourceSpans()) {
      if (span.displayRange.length == 0) continue;
      // In "``x``" the outer code span has the content {1, 3}, inner backticks included, but its
      // display maps back to {2, 1}. That is why the range has to lie inside the content and need
      // not equal it.
      const auto source = result.sourceMap().sourceRange(span.displayRange);
      ASSERT_TRUE(source.has_value());
      EXPECT_GE(source->location, span.sourceContentRange.location);
      EXPECT_LE(source->end(), span.sourceContentRange.end());
    }
  }
}

// The opening marker, content and closing marker follow one another without gaps and together fill
// the source range: 2 + 4 + 2 = 8 units for "**bold**". Code spans are described the same way with
// a one-unit marker.
TEST(InlineFormatter, describesEachFormatAsWritten) {
  const auto result = InlineFormatter::parseUncached(u"**bold**");
  EXPECT_EQ(result.sourceSpans(), (std::vector<InlineFormatSourceSpan>{{
                                      .sourceRange = r(0, 8),
                                      .sourceContentRange = r(2, 4),
                                      .openingMarkerRange = r(0, 2),
                                      .closingMarkerRange = r(6, 2),
                                      .displayRange = r(0, 4),
                                      .style = bold,
                                      .marker = u"**",
                                  }}));
  // Copies the span out, because the result it belongs to is a temporary that ends with this
  // statement.
  const auto codeSpan = InlineFormatter::parseUncached(u"a`b`c").sourceSpans().at(0);
  EXPECT_EQ(codeSpan, (InlineFormatSourceSpan{.sourceRange = r(1, 3),
                                              .sourceContentRange = r(2, 1),
                                              .openingMarkerRange = r(1, 1),
                                              .closingMarkerRange = r(3, 1),
                                              .displayRange = r(1, 1),
                                              .style = code,
                                              .marker = u"`"}));
  // Positions count UTF-16 units: the emoji before the run counts 2.
  const auto emoji = InlineFormatter::parseUncached(u"\U0001F600*a*").sourceSpans().at(0);
  // The two positions are equal because nothing before the run was removed; the lengths differ by
  // the two stars.
  EXPECT_EQ(emoji.sourceRange, r(2, 3));
  EXPECT_EQ(emoji.displayRange, r(2, 1));
  EXPECT_EQ(emoji.marker, u"*");
}

TEST(InlineFormatter, mapsSourceToDisplay) {
  using Segments = std::vector<SourceDisplayRangeMap::Segment>;
  struct Case {
    std::u16string input;
    Segments segments;
  };
  // A linear segment matches unit for unit, while an escape is opaque: two source units stand for
  // one display unit and cannot be split. Markers get no segment, so the source ranges have gaps
  // where the display ranges follow on. In "a **b** c" the "b" is at 4 in the source and at 2 in
  // the display.
  const Case cases[] = {
      {u"", {}},
      {u"plain", {{.sourceRange = r(0, 5), .displayRange = r(0, 5), .kind = Kind::linear}}},
      {u"\\*a\\*",
       {{.sourceRange = r(0, 2), .displayRange = r(0, 1), .kind = Kind::opaque},
        {.sourceRange = r(2, 1), .displayRange = r(1, 1), .kind = Kind::linear},
        {.sourceRange = r(3, 2), .displayRange = r(2, 1), .kind = Kind::opaque}}},
      {u"``x``", {{.sourceRange = r(2, 1), .displayRange = r(0, 1), .kind = Kind::linear}}},
      {u"a **b** c",
       {{.sourceRange = r(0, 2), .displayRange = r(0, 2), .kind = Kind::linear},
        {.sourceRange = r(4, 1), .displayRange = r(2, 1), .kind = Kind::linear},
        {.sourceRange = r(7, 2), .displayRange = r(3, 2), .kind = Kind::linear}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.input));
    EXPECT_EQ(InlineFormatter::parseUncached(c.input).sourceMap().segments, c.segments);
  }
}

TEST(InlineFormatter, keepsLoneSurrogatesAndTheEmptyText) {
  // Built unit by unit, because half a surrogate pair is not a valid character to write in a
  // literal. It must come through as it is, counted as one unit and not replaced.
  const std::u16string lone{u'*', char16_t{0xD800}, u'*'};
  const auto result = InlineFormatter::parseUncached(lone);
  EXPECT_EQ(result.text(), std::u16string(1, char16_t{0xD800}));
  EXPECT_EQ(result.formats(), (std::vector<InlineFormat>{fmt(italic, 0, 1)}));

  const auto empty = InlineFormatter::parseUncached(u"");
  EXPECT_EQ(empty.text(), u"");
  EXPECT_TRUE(empty.formats().empty());
  EXPECT_TRUE(empty.sourceSpans().empty());
  EXPECT_EQ(empty.sourceMap(), SourceDisplayRangeMap{});
}

TEST(InlineFormatter, cachedAndUncachedParsesAgree) {
  InlineParseCache cache;
  // The list holds plain literals, and a string is made from each one on every turn.
  for (const std::u16string text : {u"*a **b* c**", u"x \\* `y`", u"", u"plain"}) {
    SCOPED_TRACE(kf::toUtf8(text));
    // The first call fills the cache and the second must find the entry. Both are compared with a
    // fresh parse or with each other, so a stale or altered entry would show.
    const auto first = InlineFormatter::cachedParse(text, cache);
    const auto second = InlineFormatter::cachedParse(text, cache);
    EXPECT_EQ(*first, InlineFormatter::parseUncached(text));
    EXPECT_EQ(first, second);  // the same box: a hit copies nothing
  }
  EXPECT_EQ(cache.count(), 3u);  // the empty text never reaches the cache
  EXPECT_EQ(InlineFormatter::stripMarkers(u"**a** `b`"), u"a b");
  // The call without a cache argument must give the same result as an uncached parse.
  EXPECT_EQ(*InlineFormatter::parse(u"*x*"), InlineFormatter::parseUncached(u"*x*"));
}

// A result made by hand without a map is taken as unchanged text, where each position maps to
// itself. For a text without markers this equals what the parser gives, map included.
TEST(InlineFormatResult, usesTheIdentityMapWhenGivenNone) {
  const InlineFormatResult result(u"abc", {}, {}, std::nullopt, {});
  EXPECT_EQ(result.sourceMap(), SourceDisplayRangeMap::identity(u"abc"));
  EXPECT_EQ(result, InlineFormatter::parseUncached(u"abc"));
}

}  // namespace
