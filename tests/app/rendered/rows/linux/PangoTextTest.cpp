/*
 * Runs the font catalogue and the text measurer against real Fontconfig and Pango, with the font
 * set fixed by a configuration file. Since glyph sizes come from real fonts, most checks compare
 * two measurements with each other instead of naming pixel values. The last test looks inside the
 * conversion from UTF-16 rows to Pango's UTF-8 text and attributes, on which both drawing offsets
 * and hit positions depend.
 */
#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>
#include <pango/pango.h>

#include "app/rendered/rows/InlineEmbeds.h"
#include "app/rendered/rows/RenderKeys.h"
#include "app/rendered/rows/linux/FontconfigFontCatalog.h"
#include "app/rendered/rows/linux/PangoTextMeasurer.h"

namespace kestrow::platform {
namespace {

using formatting::Font;
using formatting::FontKind;

// Fontconfig reads its file once, on first use: pin it before any test runs.
const bool fontsPinned = [] {
  // Static initialisers of this file run before its tests do. The final 1 replaces a value already
  // set in the environment, so a developer's own font setup cannot change the results.
  setenv("FONTCONFIG_FILE", KESTROW_TEST_FONTCONFIG_FILE, 1);
  return true;
}();

Font named(const char* family, double size, double weight = 400) {
  return {.kind = FontKind::named, .family = family, .size = size, .weight = weight};
}

TEST(FontconfigFontCatalog, findsTheContentFontsAndTheirFaces) {
  ASSERT_TRUE(fontsPinned);
  const FontconfigFontCatalog fonts;
  // The second name differs from the first only in case, so family lookup has to ignore case.
  for (const char* family :
       {"DejaVu Sans", "dejavu sans", "LM Roman 10", "DSEG7 Modern", "Share Tech"}) {
    SCOPED_TRACE(family);
    EXPECT_TRUE(fonts.hasFamily(family));
  }
  EXPECT_FALSE(fonts.hasFamily("No Such Family"));
  EXPECT_FALSE(fonts.hasFamily(""));
  EXPECT_TRUE(fonts.hasFace("DejaVu Sans", true, false));
  EXPECT_TRUE(fonts.hasFace("DejaVu Sans", false, true));  // oblique counts as italic
  EXPECT_TRUE(fonts.hasFace("Share Tech", false, false));
  // Share Tech offers only its regular face here. Fontconfig could match a near face for these
  // requests, so hasFace must look at the faces that exist and not at the best match.
  EXPECT_FALSE(fonts.hasFace("Share Tech", true, false));
  EXPECT_FALSE(fonts.hasFace("Share Tech", false, true));
}

TEST(PangoTextMeasurer, metricsScaleWithTheSizeAndKeepTheirOrder) {
  const PangoTextMeasurer measurer;
  const rendered::FontMetrics small = measurer.metrics(named("DejaVu Sans", 20));
  const rendered::FontMetrics large = measurer.metrics(named("DejaVu Sans", 40));
  EXPECT_GT(small.capHeight, 20 * 0.6);
  EXPECT_LT(small.capHeight, small.ascent);
  EXPECT_GE(small.lineHeight, small.ascent + small.descent - 0.01);
  // The margins leave room for metrics rounded at each size before they are compared: doubling a
  // rounded value also doubles its rounding error.
  EXPECT_NEAR(large.capHeight, 2 * small.capHeight, 0.5);
  EXPECT_NEAR(large.lineHeight, 2 * small.lineHeight, 1.5);
  // The system font is the pinned sans-serif family.
  EXPECT_EQ(measurer.metrics({.size = 20}), small);
}

TEST(PangoTextMeasurer, widthsFollowTheGlyphsAndTheWeight) {
  const PangoTextMeasurer measurer;
  const Font font = named("DejaVu Sans", 20);
  EXPECT_LT(measurer.width(u"iii", font), measurer.width(u"WWW", font));
  EXPECT_LT(measurer.width(u"WWW", font), measurer.width(u"WWW", named("DejaVu Sans", 20, 700)));
  EXPECT_EQ(measurer.width(u"", font), 0);
  // The pair "ca" occurs only in the joined string, and kerning or rounding there may shift the
  // sum slightly, hence the margin.
  EXPECT_NEAR(measurer.width(u"abcabc", font), 2 * measurer.width(u"abc", font), 0.5);
}

TEST(PangoTextMeasurer, countdownDigitsAreOfEqualWidth) {
  const PangoTextMeasurer measurer;
  for (const Font& font : {named("DejaVu Sans", 17), named("Share Tech", 17),
                           named("LM Roman 10", 17), Font{.size = 17, .weight = 700}}) {
    SCOPED_TRACE(font.family);
    // Asking for "tnum" alone proves nothing, as a font without that feature simply ignores it.
    // The widths of "1" and "8" are therefore measured in the font that comes back.
    const Font countdown = rendered::timerCountdownFont(font, measurer);
    EXPECT_EQ(countdown.features, "tnum");
    EXPECT_NEAR(measurer.width(u"1", countdown), measurer.width(u"8", countdown), 0.01);
  }
}

TEST(PangoTextMeasurer, rowsWrapAtTheirWidthUnlessSingleLine) {
  const PangoTextMeasurer measurer;
  rendered::RowText row;
  row.append(u"several words that need more than one line when narrow",
             {.font = named("DejaVu Sans", 15)});
  const double oneLine = rendered::measureRowHeight(row, 5000, false, measurer);
  const double narrow = rendered::measureRowHeight(row, 120, false, measurer);
  EXPECT_GT(oneLine, 0);
  // Heights are rounded up once for the whole row, not per line, so three lines may come out a
  // little under three times the rounded height of one. The 1 allows for that.
  EXPECT_GE(narrow, 3 * oneLine - 1);
  // With singleLine set the width of 120 no longer matters: the row is as tall as at 5000.
  EXPECT_EQ(rendered::measureRowHeight(row, 120, true, measurer), oneLine);
  EXPECT_EQ(oneLine, std::ceil(measurer.metrics(named("DejaVu Sans", 15)).lineHeight));
}

TEST(PangoTextMeasurer, aTallAttachmentRaisesItsLine) {
  const PangoTextMeasurer measurer;
  const Font font = named("DejaVu Sans", 15);
  rendered::RowText plain;
  plain.append(u"chip ", {.font = font});
  rendered::RowText withChip = plain;
  // The chip reaches from 10 below the baseline to 40 above it. The copied row has the same text
  // before it, so the whole difference in height comes from the chip.
  withChip.appendAttachment(rendered::ChipAttachment{.bounds = {0, -10, 60, 50}});
  EXPECT_GT(measurer.height(withChip, 500, false), measurer.height(plain, 500, false) + 20);
}

TEST(PangoTextMeasurer, convertsUtf16RangesToByteRanges) {
  const PangoTextMeasurer measurer;
  rendered::RowText row;
  row.append(u"a\u00E9", {});
  // Two UTF-16 units but four UTF-8 bytes. The alpha of 0.5 matters too: Pango keeps opacity in an
  // attribute of its own, apart from the colour.
  row.append(u"\U0001F600", {.foregroundColor = kf::Rgba{.red = 1, .alpha = 0.5}});
  row.appendAttachment(
      rendered::SymbolAttachment{.symbolName = "timer", .bounds = {0, -3, 12, 12}});
  row.append(u"\xD800", {});  // a lone surrogate
  const PangoRowText converted = measurer.convert(row, 300);
  EXPECT_EQ(converted.utf8, "a\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBC\xEF\xBF\xBD");
  // Pango hands over a new list with copies of the attributes, so both the list and its items have
  // to be freed below.
  GSList* attributes = pango_attr_list_get_attributes(converted.attributes.get());
  bool sawForeground = false, sawAlpha = false, sawShape = false;
  for (GSList* item = attributes; item != nullptr; item = item->next) {
    const auto* attribute = static_cast<PangoAttribute*>(item->data);
    if (attribute->klass->type == PANGO_ATTR_FOREGROUND) {
      sawForeground = true;
      // "a" takes one byte and "é" two, so the emoji starts at byte 3 and ends before 7.
      EXPECT_EQ(attribute->start_index, 3U);
      EXPECT_EQ(attribute->end_index, 7U);
    } else if (attribute->klass->type == PANGO_ATTR_FOREGROUND_ALPHA) {
      sawAlpha = true;
    } else if (attribute->klass->type == PANGO_ATTR_SHAPE) {
      sawShape = true;
      // A PangoAttrShape begins with its PangoAttribute, which makes this cast valid once the type
      // has been checked.
      const auto* shape = reinterpret_cast<const PangoAttrShape*>(attribute);
      EXPECT_EQ(attribute->start_index, 7U);
      EXPECT_EQ(attribute->end_index, 10U);
      // The bounds run from -3 to 9 with y upwards from the baseline. Pango's y grows downwards,
      // so the top edge is -9, in units of 1 / PANGO_SCALE.
      EXPECT_EQ(shape->logical_rect.y, -9 * PANGO_SCALE);
      EXPECT_EQ(shape->logical_rect.height, 12 * PANGO_SCALE);
    }
  }
  g_slist_free_full(attributes, reinterpret_cast<GDestroyNotify>(pango_attribute_destroy));
  EXPECT_TRUE(sawForeground);
  EXPECT_TRUE(sawAlpha);
  EXPECT_TRUE(sawShape);
  // Offsets both ways: "a" 0, "é" 1-2, the pair 3-6, U+FFFC 7-9, U+FFFD 10-12.
  struct Case {
    unsigned byte;
    int64_t unit;
  };
  // A byte inside a character maps to that character's first unit: byte 5 lies in the emoji and
  // gives 2. Anything past the end gives the row's length, 6.
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 1}, Case{3, 2}, Case{5, 2}, Case{7, 4},
                        Case{12, 5}, Case{13, 6}, Case{99, 6}}) {
    SCOPED_TRACE(c.byte);
    EXPECT_EQ(converted.utf16Offset(c.byte), c.unit);
  }
  EXPECT_EQ(converted.byteOffset(2), 3U);
  EXPECT_EQ(converted.byteOffset(4), 7U);
  // Out-of-range units are clamped to the ends: -1 becomes byte 0 and 50 becomes 13, the length of
  // the converted text.
  EXPECT_EQ(converted.byteOffset(-1), 0U);
  EXPECT_EQ(converted.byteOffset(50), 13U);
}

}  // namespace
}  // namespace kestrow::platform
