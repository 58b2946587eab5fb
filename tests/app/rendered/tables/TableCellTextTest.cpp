/*
 * Covers two builders of cell text: the small marker shown in place of a failed formula, and the
 * string that puts each breakable piece on its own line. Their results are checked for text and
 * attributes alike, since a lost font would change what is later measured or drawn. The line-break
 * test runs on the real Pango measurer, because the break positions come from it.
 */
#include <gtest/gtest.h>

#include "app/rendered/rows/linux/PangoTextMeasurer.h"
#include "app/rendered/tables/TableCellText.h"

namespace kestrow::rendered::tables {
namespace {

TEST(TableCellText, theErrorMarkerCarriesItsSentenceInSmallCapitals) {
  const formatting::Font font{.size = 13};
  const kf::Rgba red{1, 0, 0, 1};
  const RowText marker = makeFormulaErrorMarker(u"Circular reference.", font, red);
  EXPECT_EQ(marker.text(), u"err");
  const auto errors = marker.spansOf<RowSpan::FormulaError>();
  ASSERT_EQ(errors.size(), 1u);
  // The error span covers all three letters of "err", so the sentence can be found from each of
  // them.
  EXPECT_EQ(errors[0].first, (kf::Range{.location = 0, .length = 3}));
  EXPECT_EQ(errors[0].second.sentence, u"Circular reference.");
  const auto& attributes = marker.attributed.attributesAt(0);
  EXPECT_EQ(attributes.font->size, 13);
  // "smcp" is the OpenType feature for small capitals. The letters stay lower case in the text and
  // only their shapes change, while the size remains that of the given font.
  EXPECT_EQ(attributes.font->features, "smcp");
  EXPECT_EQ(attributes.foregroundColor, red);

  const FormulaErrorBadge badge(
      formulaErrorMap({{.sourceRange = {.location = 2, .length = 6}, .sentence = u"Circular."}}),
      red);
  // The badge is looked up by the exact range. A range with the same start but one unit shorter
  // finds nothing, so the caller must pass the formula's range unchanged.
  EXPECT_TRUE(badge({.location = 2, .length = 6}, font));
  EXPECT_FALSE(badge({.location = 2, .length = 5}, font));
  EXPECT_FALSE(FormulaErrorBadge({}, red)({.location = 2, .length = 6}, font));
}

TEST(TableCellText, theLineBreakStringPutsEachBreakablePieceOnItsOwnLine) {
  const platform::PangoTextMeasurer measurer;
  const formatting::Font bold{.weight = formatting::fontWeightBold};
  struct Case {
    kf::Text text;
    kf::Text expected;
  };
  // An ordinary space becomes a line break, and trailing spaces vanish without leaving an empty
  // last line. A no-break space offers no break and therefore stays in the text.
  const Case cases[] = {
      {u"alpha beta gamma", u"alpha\nbeta\ngamma"},
      {u"keep\u00A0", u"keep\u00A0"},
      {u"", u""},
      {u"one  ", u"one"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text));
    RowText text;
    text.append(c.text, {.font = bold});
    const RowText broken = lineBreakTokenString(text, measurer);
    EXPECT_EQ(broken.text(), c.expected);
    // An empty text has no character whose attributes could be read.
    if (!c.expected.empty()) {
      EXPECT_EQ(broken.attributed.attributesAt(0).font, bold);
    }
  }
}

}  // namespace
}  // namespace kestrow::rendered::tables
