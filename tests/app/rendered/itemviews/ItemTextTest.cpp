/*
 * Checks how an item's words become either a rich row or one cached attributed string. The
 * fixture's simple() passes the current environment, a render cache, a fake font catalogue and a
 * fake measurer to simpleItemText. Tests change the environment between calls and then compare
 * fonts, runs and the number of cache entries. The cache tests rely on the order of calls, since
 * each count includes the entries made before it.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "app/rendered/itemviews/ItemText.h"
#include "app/sync/RenderCache.h"
#include "tests/app/rendered/RenderedTestItems.h"
#include "tests/app/rendered/rows/RowTestDoubles.h"
#include "tests/core/formatting/FakeFontCatalog.h"

namespace kestrow::rendered {
namespace {

using formatting::InlineSegment;
using markup::ItemType;
using test::makeItem;

InlineSegment literal(kf::Text text) {
  return InlineSegment{InlineSegment::Literal{std::move(text)}};
}

// The range is start and length in the source text: in "see [[Plan]]" the link starts at 4 and its
// eight characters include the brackets, hence {4, 8} below.
InlineSegment noteLink(kf::Text target, kf::Range range) {
  return InlineSegment{formatting::NoteLinkSpan{.target = std::move(target), .sourceRange = range}};
}

// GoogleTest makes a new fixture for each test, so the cache starts empty and the entry counts can
// be exact.
class ItemText : public ::testing::Test {
 protected:
  sync::RenderCache cache;
  // The catalogue lists a single family, so another name exercises the fallback to the system
  // font.
  formatting::FakeFontCatalog fonts{{{"Serifa", false, false}}};
  test::FakeTextMeasurer measurer;
  ItemTextEnvironment environment{.renderedText = {.red = 0.1, .alpha = 1}, .fontSize = 15};

  // Reads environment at the time of the call, so a test sets its fields first and then calls
  // this.
  SimpleItemText simple(const kf::Text& text, const ItemTextStyle& style = {}) {
    return simpleItemText(text, style, environment, cache, fonts, measurer);
  }
};

TEST_F(ItemText, linksAndMarkersGoToTheRichRowAndDisplayContentCarriesNoSegments) {
  const auto linked = makeItem(
      {.text = u"see [[Plan]]", .segments = {literal(u"see "), noteLink(u"Plan", {4, 8})}});
  EXPECT_TRUE(needsRichTextRow(*linked, environment));
  RowItemValues values = richRowValues(
      *linked, {.isStrikethrough = true, .fontSizeOverride = 13.2, .itemType = ItemType::task});
  EXPECT_EQ(values.text, u"see [[Plan]]");
  EXPECT_EQ(values.segments.size(), 2U);
  EXPECT_TRUE(values.isStrikethrough);
  EXPECT_EQ(values.fontSizeOverride, 13.2);
  EXPECT_EQ(values.itemType, ItemType::task);

  // Display content is final text: judged by itself, handed over without segments.
  linked->setDisplayContent(u"see Plan");
  EXPECT_FALSE(needsRichTextRow(*linked, environment));
  values = richRowValues(*linked, {});
  EXPECT_EQ(values.text, u"see Plan");
  EXPECT_TRUE(values.segments.empty());

  EXPECT_FALSE(needsRichTextRow(*makeItem({.text = u"buy milk"}), environment));
  // No segments are given here: the markers in the text alone are enough to need the rich row.
  EXPECT_TRUE(needsRichTextRow(*makeItem({.text = u"a *bold* word"}), environment));
}

TEST_F(ItemText, theSizeIsTheOverrideOrTheSettingAndNeverAnUnusableOne) {
  struct Case {
    const char* name;
    double base;
    std::optional<double> override;
    double expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // An unusable override does not give way to the setting: base 20 with override -3 ends at 15,
  // not 20.
  const Case cases[] = {
      {.name = "override", .base = 15, .override = 13.2, .expected = 13.2},
      {.name = "base", .base = 18, .expected = 18},
      {.name = "NaN base", .base = nan, .expected = 15},
      {.name = "zero base", .base = 0, .expected = 15},
      {.name = "negative override", .base = 20, .override = -3, .expected = 15},
      {.name = "infinite override", .base = 20, .override = inf, .expected = 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    environment.fontSize = c.base;
    const SimpleItemText text = simple(u"word", {.fontSizeOverride = c.override});
    EXPECT_EQ(text.font.size, c.expected);
    ASSERT_EQ(text.string->runs().size(), 1U);
    EXPECT_EQ(text.string->runs()[0].attributes.font->size, c.expected);
    // The line height has to follow the corrected size, not the one asked for: a NaN base gives 15
    // × 1.2 + 0.25 = 18.25.
    EXPECT_DOUBLE_EQ(text.lineHeight, c.expected * 1.2 + 0.25);
  }
}

TEST_F(ItemText, eachStyleIsItsOwnEntryAndAnIdenticalRowBuildsNothing) {
  const kf::Rgba secondary{.red = 0.5, .green = 0.5, .blue = 0.5, .alpha = 1};
  const SimpleItemText done =
      simple(u"write report", {.foregroundColor = secondary, .isStrikethrough = true});
  const SimpleItemText pending = simple(u"write report");
  EXPECT_EQ(cache.simpleAttributedStringCount(), 2U);
  // Compares pointers: the two styles must not share one string object.
  EXPECT_NE(done.string, pending.string);
  EXPECT_TRUE(done.string->runs()[0].attributes.isStrikethrough);
  EXPECT_EQ(done.string->runs()[0].attributes.foregroundColor, secondary);
  EXPECT_FALSE(pending.string->runs()[0].attributes.isStrikethrough);
  EXPECT_EQ(pending.string->runs()[0].attributes.foregroundColor, environment.renderedText);

  // Taken before the repeated call, so that an unchanged count shows the measurer was not asked
  // again.
  const int measured = measurer.metricsCalls;
  const SimpleItemText again = simple(u"write report");
  EXPECT_EQ(again.string, pending.string);  // the cached object itself
  EXPECT_EQ(measurer.metricsCalls, measured);
  EXPECT_EQ(cache.simpleAttributedStringCount(), 2U);

  // Every input of the result is in the key.
  simple(u"write report", {.isItalic = true});
  simple(u"write report", {.fontWeight = 700});
  environment.fontFamily = "Serifa";
  simple(u"write report");
  environment.smartTypography = false;
  simple(u"write report");
  // Two entries from above plus one each for italic, weight 700, the family and plain typography
  // make 6. Serifa stays set for the last call, so that one differs from its predecessor in
  // typography alone.
  EXPECT_EQ(cache.simpleAttributedStringCount(), 6U);
}

TEST_F(ItemText, smartTypographyUsesTheLocaleQuotesAndTrimsTrailingBlanks) {
  environment.typographyLocale = formatting::TypographyLocale::resolve("de_DE");
  EXPECT_EQ(simple(u"\"hi\" there \t").string->text(), u"\u201Ehi\u201C there");
  environment.smartTypography = false;
  // With smart typography off the text passes through untouched, including the space and tab at
  // its end.
  EXPECT_EQ(simple(u"\"hi\" there \t").string->text(), u"\"hi\" there \t");
}

TEST_F(ItemText, anUnknownFamilyFallsBackToTheSystemFontAtTheSizeAndWeight) {
  environment.fontFamily = "NoSuchFamily";
  // Only the family is lost in the fallback; the requested size and weight must survive it.
  const SimpleItemText unknown = simple(u"word", {.fontWeight = 600, .fontSizeOverride = 12});
  EXPECT_EQ(unknown.font.kind, formatting::FontKind::system);
  EXPECT_EQ(unknown.font.size, 12);
  EXPECT_EQ(unknown.font.weight, 600);
  environment.fontFamily = "Serifa";
  const SimpleItemText named = simple(u"word", {.isItalic = true});
  EXPECT_EQ(named.font.kind, formatting::FontKind::named);
  EXPECT_EQ(named.font.family, "Serifa");
  EXPECT_TRUE(named.font.isItalic);
  environment.isCompactMediaPreview = true;
  EXPECT_TRUE(simple(u"word").singleLine);
}

}  // namespace
}  // namespace kestrow::rendered
