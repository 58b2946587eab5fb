/*
 * Checks the pure functions that turn a callout or a named block into its label, line style,
 * colours and header. The callout tests go from a definition to its title and accessibility label,
 * then to weight, accent and fill; the last test covers the tint and header of named blocks.
 * Expected colours are read from the palette and the theme, not written out.
 */
#include <gtest/gtest.h>

#include "app/rendered/richblock/CardStyles.h"
#include "app/themes/Theme.h"
#include "core/themes/CalloutColorPalette.h"

namespace kestrow::rendered {
namespace {

using markup::ItemType;

TEST(CalloutStyles, calloutsReadTheirTitleAColonAndTheirText) {
  struct Case {
    markup::CalloutDefinition definition;
    kf::Text label;
  };
  // A given name wins over the title that goes with the id. An id with neither gives an empty
  // title, so the label starts with the colon.
  const std::vector<Case> cases{
      {{.id = u"highlight"}, u"Important: buy milk"},
      {{.id = u"quotation"}, u"Quote: buy milk"},
      {{.id = u"idea"}, u": buy milk"},
      {{.id = u"highlight", .name = u"Note & <b>"}, u"Note & <b>: buy milk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.label));
    EXPECT_EQ(calloutAccessibilityLabel(calloutTitle(c.definition), u"buy milk"), c.label);
  }
}

TEST(CalloutStyles, weightsPalettesAndTintsFollowTheDefinitionAndTheme) {
  EXPECT_EQ(calloutLineStyle({.fontWeight = u"medium", .isItalic = true}),
            (CalloutLineStyle{.medium = true, .italic = true}));
  // The weight is matched exactly, capitals included: "Medium" does not count as medium.
  for (const kf::Text weight : {u"regular", u"Medium", u"bold", u""}) {
    EXPECT_FALSE(calloutLineStyle({.fontWeight = weight}).medium) << kf::toUtf8(weight);
  }
  const auto& entries = themes::CalloutColorPalette::entries();
  ASSERT_GE(entries.size(), 2u);
  // An unknown colour id falls back to the palette's first entry.
  EXPECT_EQ(calloutAccent(u"no-such-colour"), entries.front().baseNSColor);
  EXPECT_EQ(calloutAccent(entries[1].id), entries[1].baseNSColor);
  EXPECT_EQ(calloutCardFillOpacity(true), 0.05);
  EXPECT_EQ(calloutCardFillOpacity(false), 0.06);
}

TEST(NamedBlockStyles, theFirstItemTintsTheCardAndTheHeaderIsUpperCasedAsTyped) {
  const themes::Theme& theme = themes::Theme::fallback();
  struct Case {
    std::optional<ItemType> first;
    themes::PlatformColor tint;
  };
  // Numbered items share the bullet colour; headings, quotations, plain text and a block with no
  // items take the tertiary one.
  const std::vector<Case> cases{
      {ItemType::task, theme.task},          {ItemType::highlight, theme.highlight},
      {ItemType::bullet, theme.bullet},      {ItemType::numbered, theme.bullet},
      {ItemType::math, theme.math},          {ItemType::timer, theme.timer},
      {ItemType::heading, theme.tertiary},   {ItemType::quotation, theme.tertiary},
      {ItemType::plainText, theme.tertiary}, {std::nullopt, theme.tertiary},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first ? kf::toUtf8(markup::rawValue(*c.first)) : "no items");
    EXPECT_EQ(namedBlockTint(theme, c.first), c.tint);
  }
  // The header is four fifths of the given size: 15 gives 12 and 20 gives 16.
  EXPECT_EQ(namedBlockHeader(u"a&b", 15), (NamedBlockHeader{.text = u"A&B", .fontSize = 12}));
  EXPECT_EQ(namedBlockHeader(u"", 20), (NamedBlockHeader{.text = u"", .fontSize = 16}));
  // No locale: the dotless/dotted i of Turkish is not applied.
  EXPECT_EQ(namedBlockHeader(u"istanbul straße", 10).text, u"ISTANBUL STRASSE");
}

}  // namespace
}  // namespace kestrow::rendered
