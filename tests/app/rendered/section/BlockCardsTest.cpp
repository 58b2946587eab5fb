/*
 * Checks the values from which callout and footnote cards are drawn: title, sizes, colours, rows
 * and the choice between one rich text block and separate line views. Callout cards combine their
 * items with a definition looked up in a store, so the tests vary the store, the callout id and
 * the block name. Footnote cards need no store; what changes them is whether the block has a name,
 * because a name creates the header that receives the marker.
 */
#include <gtest/gtest.h>

#include "app/rendered/Chunks.h"
#include "app/rendered/section/BlockCards.h"
#include "app/themes/Theme.h"
#include "core/markup/CalloutStore.h"
#include "core/themes/CalloutColorPalette.h"
#include "tests/app/rendered/RenderedTestItems.h"

namespace kestrow::rendered {
namespace {

using markup::ItemType;
using test::makeItem;

// Begins with the placeholder so that fields not set here hold valid values. The blue palette
// colour and the italic flag are the same for all custom definitions, and the checks after the
// table rely on them.
markup::CalloutDefinition custom(kf::Text id, kf::Text name, kf::Text weight) {
  markup::CalloutDefinition definition = markup::CalloutDefinition::placeholder();
  definition.id = std::move(id);
  definition.name = std::move(name);
  definition.fontWeight = std::move(weight);
  definition.paletteColorId = u"blue";
  definition.isItalic = true;
  return definition;
}

TEST(BlockCards, calloutCardsTakeTheirTitleAndStyleFromTheFirstItemsDefinition) {
  auto store = markup::CalloutStore::defaultStore();
  store.add(custom(u"tip", u"Tip", u"medium"));
  store.add(custom(u"bare", u"", u"regular"));
  const themes::Theme& theme = themes::Theme::fallback();

  struct Case {
    const char* title;
    ItemType type;
    std::optional<kf::Text> calloutId;
    std::optional<kf::Text> blockName;
    kf::Text expectedTitle;
    kf::Text spokenTitle;
    RichTextBlockRow::Weight weight;
  };
  // The title comes from the block name first, then from the definition's name. A highlight
  // without a callout id still finds a built-in definition, and an empty definition name gives an
  // empty title, not a substitute. The shown title is upper case, while the spoken one keeps its
  // original case.
  const Case cases[] = {
      {"block name", ItemType::callout, u"tip", u"Before you go", u"BEFORE YOU GO",
       u"Before you go", RichTextBlockRow::Weight::medium},
      {"definition name", ItemType::callout, u"tip", std::nullopt, u"TIP", u"Tip",
       RichTextBlockRow::Weight::medium},
      {"built-in default name", ItemType::highlight, std::nullopt, std::nullopt, u"IMPORTANT",
       u"Important", RichTextBlockRow::Weight::medium},
      {"custom without a name", ItemType::callout, u"bare", std::nullopt, u"", u"",
       RichTextBlockRow::Weight::regular},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const std::vector<ItemNodePtr> items = {
        makeItem({.type = c.type, .line = 4, .text = u"one", .calloutId = c.calloutId}),
        makeItem({.type = c.type, .line = 5, .text = u"two", .calloutId = c.calloutId})};
    const auto card = calloutCard(items, c.blockName, store, theme, 15, false);
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->styled);
    EXPECT_EQ(card->title, c.expectedTitle);
    EXPECT_EQ(card->spokenTitle, c.spokenTitle);
    // Sizes scale with the font size passed in: 15 x 0.67 = 10.05 for the icon and 15 x 0.8 = 12
    // for the title.
    EXPECT_DOUBLE_EQ(card->iconSize, 10.05);
    EXPECT_DOUBLE_EQ(card->titleSize, 12);
    EXPECT_EQ(card->lines, BlockLines::richTextBlock);
    // Stops the case before the rows are indexed. Each item yields one row, in order, that keeps
    // its own source line.
    ASSERT_EQ(card->rows.size(), 2u);
    EXPECT_EQ(card->rows[1].text, u"two");
    EXPECT_EQ(card->rows[1].itemLineNumber, 5);
    EXPECT_EQ(card->rows[0].fontWeight, c.weight);
    EXPECT_DOUBLE_EQ(card->rows[0].fontSize, 15);
  }
  const auto tip = calloutCard({makeItem({.type = ItemType::callout, .calloutId = u"tip"})},
                               std::nullopt, store, theme, 15, false);
  EXPECT_EQ(tip->accent, themes::CalloutColorPalette::entry(u"blue").baseNSColor);
  EXPECT_TRUE(tip->rows[0].isItalic);
}

TEST(BlockCards, aCalloutWithoutADefinitionStillShowsItsLines) {
  const themes::Theme& theme = themes::Theme::fallback();
  // A default-constructed store holds no definitions, so the lookup for the highlight fails,
  // unlike with defaultStore().
  const markup::CalloutStore noDefinitions;
  const std::vector<ItemNodePtr> items = {
      makeItem({.type = ItemType::highlight, .text = u"keep me"})};
  const auto card = calloutCard(items, u"Name", noDefinitions, theme, 15, false);
  ASSERT_TRUE(card);
  // A missing definition costs the card its styling but not its text; a card is withheld just when
  // there are no items, as checked below.
  EXPECT_FALSE(card->styled);
  ASSERT_EQ(card->rows.size(), 1u);
  EXPECT_EQ(card->rows[0].text, u"keep me");
  EXPECT_FALSE(calloutCard({}, std::nullopt, noDefinitions, theme, 15, false));

  const auto compact =
      calloutCard(items, std::nullopt, markup::CalloutStore::defaultStore(), theme, 15, true);
  // The same plain item that fits a rich text block at full size is laid out as line views in a
  // compact card.
  EXPECT_TRUE(compact->isCompact);
  EXPECT_EQ(compact->lines, BlockLines::lineViews);
}

TEST(BlockCards, aNamedFootnoteMovesItsMarkerIntoTheHeader) {
  const themes::Theme& theme = themes::Theme::fallback();
  auto first = makeItem({.type = ItemType::footnoteDefinition, .line = 8, .text = u"[^1]: Source"});
  // The display content differs from the raw text on purpose: rows are built from what is shown,
  // so the marker to split off is the superscript and not "[^1]:".
  first->setDisplayContent(u"\u00B9 Source");
  const auto second = makeItem({.type = ItemType::footnoteDefinition, .line = 9, .text = u"more"});

  const auto named = footnoteCard(u"Notes", {first, second}, theme, 15, false);
  EXPECT_EQ(named.marker, u"\u00B9");
  EXPECT_EQ(named.headerName, u"NOTES");
  EXPECT_DOUBLE_EQ(named.headerSize, 12);
  ASSERT_EQ(named.rows.size(), 2u);
  // The marker and the space after it are both gone from the first row, while the second row has
  // no marker and stays whole.
  EXPECT_EQ(named.rows[0].text, u"Source");
  EXPECT_EQ(named.rows[1].text, u"more");
  // Footnote text is smaller than the body: 15 x 0.88 = 13.2.
  EXPECT_DOUBLE_EQ(named.rows[0].fontSize, 13.2);
  EXPECT_EQ(named.rows[0].foregroundColor, theme.secondary);

  const auto unnamed = footnoteCard(std::nullopt, {first, second}, theme, 15, false);
  // Without a name there is no header to hold the marker, so it stays in the text of the first
  // row.
  EXPECT_FALSE(unnamed.marker);
  EXPECT_FALSE(unnamed.headerName);
  EXPECT_EQ(unnamed.rows[0].text, u"\u00B9 Source");

  // Line by line when a line needs a view of its own; the marker still moves.
  auto linked = makeItem({.type = ItemType::footnoteDefinition,
                          .line = 10,
                          .segments = {{formatting::NoteLinkSpan{.target = u"B"}}}});
  const auto lineByLine = footnoteCard(u"Notes", {first, linked}, theme, 15, false);
  // One item with a note link is enough to switch the whole card to line views, even though the
  // first item is plain text.
  EXPECT_EQ(lineByLine.lines, BlockLines::lineViews);
  EXPECT_EQ(lineByLine.rows[0].text, u"Source");
}

}  // namespace
}  // namespace kestrow::rendered
