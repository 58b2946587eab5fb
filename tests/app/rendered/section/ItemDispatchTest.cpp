/*
 * Checks the decisions behind drawing one item, without creating a widget: the branch and view
 * kind its type leads to, the callout definition that goes with it, whether a timer loops, whether
 * a run of items can be one rich text block, and where a footnote marker ends. Items come from
 * makeItem and go straight into the functions under test. The store passed along decides whether
 * callout-like items find a definition; with an empty store they fall back to plain text. Tables
 * of cases run in loops, with a trace that names the failing row.
 */
#include <gtest/gtest.h>

#include "app/rendered/section/ItemDispatch.h"
#include "core/markup/CalloutStore.h"
#include "tests/app/rendered/RenderedTestItems.h"

namespace kestrow::rendered {
namespace {

using markup::ItemType;
using test::makeItem;
using B = ItemViewBranch;
using K = ItemViewKind;

// The store with every definition the dispatch can ask for, and one with none of them.
markup::CalloutStore fullStore() {
  // The default store already answers for highlights and quotations, so "warning" is added for the
  // callout rows. The placeholder fills the other fields, and the id is what the dispatch looks
  // up.
  auto store = markup::CalloutStore::defaultStore();
  markup::CalloutDefinition warning = markup::CalloutDefinition::placeholder();
  warning.id = u"warning";
  store.add(warning);
  return store;
}

// Each row is dispatched three times, changing one input at a time: the compact flag, then the
// store. The branch has to stay the same in all three, while the kind may differ. A heading, for
// example, gives empty in the pane, compactHeadingRow when compact, and empty again without
// definitions.
TEST(ItemDispatch, picksTheViewOfEveryTypeUnderBothFlagsAndStores) {
  struct Case {
    ItemType type;
    B branch;
    K pane;          // compact off, definitions stored
    K compact;       // compact on, definitions stored
    K noDefinition;  // compact off, no definition stored
  };
  const Case cases[] = {
      {ItemType::heading, B::heading, K::empty, K::compactHeadingRow, K::empty},
      {ItemType::task, B::task, K::taskItem, K::taskItem, K::taskItem},
      {ItemType::completion, B::directive, K::empty, K::empty, K::empty},
      {ItemType::removal, B::directive, K::empty, K::empty, K::empty},
      {ItemType::highlight, B::highlight, K::calloutItem, K::calloutItem, K::plainTextItem},
      {ItemType::quotation, B::quotation, K::calloutItem, K::calloutItem, K::plainTextItem},
      {ItemType::bullet, B::bullet, K::bulletItem, K::bulletItem, K::bulletItem},
      {ItemType::numbered, B::numbered, K::numberedItem, K::numberedItem, K::numberedItem},
      {ItemType::code, B::code, K::codeBlock, K::codeBlock, K::codeBlock},
      {ItemType::media, B::media, K::mediaItem, K::mediaItem, K::mediaItem},
      {ItemType::math, B::math, K::mathItem, K::mathItem, K::mathItem},
      {ItemType::timer, B::timer, K::timerItem, K::timerItem, K::timerItem},
      {ItemType::table, B::table, K::plainTextItem, K::plainTextItem, K::plainTextItem},
      {ItemType::move, B::directive, K::empty, K::empty, K::empty},
      {ItemType::writeTo, B::directive, K::empty, K::empty, K::empty},
      {ItemType::comment, B::comment, K::empty, K::compactDirectiveRow, K::empty},
      {ItemType::horizontalRule, B::horizontalRule, K::horizontalRule, K::horizontalRule,
       K::horizontalRule},
      {ItemType::find, B::directive, K::empty, K::empty, K::empty},
      {ItemType::metadata, B::metadata, K::empty, K::compactMetadataRow, K::empty},
      {ItemType::footnoteDefinition, B::footnoteDefinition, K::footnoteDefinitionItem,
       K::footnoteDefinitionItem, K::footnoteDefinitionItem},
      {ItemType::callout, B::callout, K::calloutItem, K::calloutItem, K::plainTextItem},
      {ItemType::escape, B::escape, K::plainTextItem, K::plainTextItem, K::plainTextItem},
      {ItemType::plainText, B::plainText, K::plainTextItem, K::plainTextItem, K::plainTextItem},
  };
  // A type added to the enum without a row here stops the test at this point, instead of passing
  // unnoticed. A new type therefore needs its three expected kinds written into the table.
  ASSERT_EQ(std::size(cases), markup::itemTypeCount);
  const auto store = fullStore();
  const markup::CalloutStore emptyStore;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(markup::rawValueUtf8(c.type)));
    // Every type gets the callout id, also those that have no use for one, so the table shows too
    // that a stray id does not turn a bullet or a table into a callout.
    const auto item = makeItem({.type = c.type, .calloutId = u"warning"});
    const auto pane = dispatchItemView(*item, 4, false, store);
    const auto compact = dispatchItemView(*item, 4, true, store);
    const auto missing = dispatchItemView(*item, 4, false, emptyStore);
    EXPECT_EQ(pane.branch, c.branch);
    EXPECT_EQ(compact.branch, c.branch);
    EXPECT_EQ(missing.branch, c.branch);
    EXPECT_EQ(pane.kind, c.pane);
    EXPECT_EQ(compact.kind, c.compact);
    EXPECT_EQ(missing.kind, c.noDefinition);
    // A definition comes with the result exactly when the kind is calloutItem, which here means
    // highlight, quotation and callout. With the empty store these three become plainTextItem and
    // carry none.
    EXPECT_EQ(pane.definition.has_value(), c.pane == K::calloutItem);
    EXPECT_FALSE(missing.definition.has_value());
    // The 4 passed in as the number comes back for numbered items alone; the other types report 0,
    // whatever the caller passed.
    EXPECT_EQ(pane.displayNumber, c.type == ItemType::numbered ? 4 : 0);
  }
}

TEST(ItemDispatch, calloutsTakeTheDefinitionOfTheirOwnIdOnly) {
  auto store = fullStore();
  // No callout id is given here: a highlight finds its definition through the fixed id
  // "highlight".
  const auto highlight =
      dispatchItemView(*makeItem({.type = ItemType::highlight}), 0, false, store);
  ASSERT_TRUE(highlight.definition);
  EXPECT_EQ(highlight.definition->id, u"highlight");

  // A changed built-in is used as stored.
  auto changed = markup::CalloutDefinition::quotation();
  // The icon is what tells the stored copy from the built-in one. If the dispatch built the
  // quotation definition afresh instead of reading the store, this change would be lost.
  changed.icon = u"star";
  store.update(changed);
  const auto quotation =
      dispatchItemView(*makeItem({.type = ItemType::quotation}), 0, false, store);
  ASSERT_TRUE(quotation.definition);
  EXPECT_EQ(quotation.definition->icon, u"star");

  struct Case {
    const char* title;
    std::optional<kf::Text> calloutId;
    K kind;
  };
  const Case cases[] = {
      {"stored id", u"warning", K::calloutItem},
      {"no id", std::nullopt, K::plainTextItem},
      {"unknown id", u"tip", K::plainTextItem},
      // The built-in ids are not tried for a callout whose own id is missing.
      {"a built-in id as a callout id", u"highlight", K::calloutItem},
  };
  // The kind alone shows whether the id was found: "warning" and "highlight" are in the store and
  // give calloutItem, while a missing id and "tip" give plainTextItem.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const auto item = makeItem({.type = ItemType::callout, .calloutId = c.calloutId});
    EXPECT_EQ(dispatchItemView(*item, 0, false, store).kind, c.kind);
  }
}

// The item's own hint is read first and the block's hint serves when there is none. So a block
// hint of "repeat" loops by itself, but with an own hint of "alarm" the timer does not loop.
// "repeat3" shows that a hint with a number after the mode still counts as repeating.
TEST(ItemDispatch, timersLoopOnlyInRepeatingModeAndRulesKeepTheirRawLabel) {
  struct Case {
    std::optional<kf::Text> ownHint;
    std::optional<kf::Text> blockHint;
    bool loops;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, false}, {u"repeat", std::nullopt, true},
      {u"repeat3", std::nullopt, true},    {u"alarm", std::nullopt, false},
      {u"since", std::nullopt, false},     {std::nullopt, u"repeat", true},
      {u"alarm", u"repeat", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.ownHint.value_or(u"-") + u"/" + c.blockHint.value_or(u"-")));
    const auto item =
        makeItem({.type = ItemType::timer, .blockHint = c.blockHint, .ownHint = c.ownHint});
    // The empty braces stand for a store without definitions, which is enough because timers and
    // rules do not look one up.
    EXPECT_EQ(dispatchItemView(*item, 0, false, {}).loops, c.loops);
  }
  // The two leading spaces and the trailing one must survive, since the label is handed on
  // untrimmed.
  const auto rule = makeItem({.type = ItemType::horizontalRule, .text = u"  Chapter two "});
  EXPECT_EQ(dispatchItemView(*rule, 0, false, {}).label, u"  Chapter two ");
}

TEST(ItemDispatch, richTextBlocksRefuseLinksEmbedsAndMetadataWithoutCachedText) {
  using formatting::InlineSegment;
  const auto link = InlineSegment{formatting::NoteLinkSpan{}};
  const auto embed = InlineSegment{formatting::InlineEmbedSpan{}};
  const auto metadata = InlineSegment{formatting::InlineMetadataSpan{}};
  const auto bold = InlineSegment{InlineSegment::Bold{u"b"}};
  auto plain = [] { return makeItem({.text = u"plain"}); };
  // Puts the segment after some literal text, so that a check of the first segment alone would
  // miss it. With cached set, the item also has display content, which is what lets a link
  // through.
  auto holding = [](InlineSegment segment, bool cached) {
    auto item = makeItem({.segments = {InlineSegment{InlineSegment::Literal{u"a "}}, segment}});
    if (cached) item->setDisplayContent(u"shown");
    return item;
  };
  // An empty run has nothing to refuse, so it counts as renderable.
  EXPECT_TRUE(canRenderAsRichTextBlock({}));
  EXPECT_TRUE(canRenderAsRichTextBlock({plain(), holding(bold, false)}));
  EXPECT_TRUE(canRenderAsRichTextBlock({plain(), holding(link, true)}));
  EXPECT_FALSE(canRenderAsRichTextBlock({plain(), holding(link, false)}));
  EXPECT_FALSE(canRenderAsRichTextBlock({holding(embed, false), plain()}));
  EXPECT_FALSE(canRenderAsRichTextBlock({holding(metadata, false)}));
  // One refused item refuses the whole run: the cached link would pass alone, but the metadata
  // beside it has no cached text.
  EXPECT_FALSE(canRenderAsRichTextBlock({holding(link, true), holding(metadata, false)}));
}

TEST(ItemDispatch, splitsALeadingFootnoteMarkerAtTheFirstSpace) {
  struct Case {
    kf::Text text;
    std::optional<FootnoteMarkerSplit> expected;
  };
  const Case cases[] = {
      {u"\u00B9 word", FootnoteMarkerSplit{u"\u00B9", u"word"}},
      {u"\u00B2\u00B3  word", FootnoteMarkerSplit{u"\u00B2\u00B3", u" word"}},
      {u"\u02E3 word", FootnoteMarkerSplit{u"\u02E3", u"word"}},
      {u"\u2070\u2079 a b", FootnoteMarkerSplit{u"\u2070\u2079", u"a b"}},
      {u"\u00B9 ", FootnoteMarkerSplit{u"\u00B9", u""}},
      {u"\u00B9word", std::nullopt},
      {u" \u00B9 word", std::nullopt},
      {u"1 word", std::nullopt},
      {u"\u00B9a word", std::nullopt},
      // A marker digit carrying a combining mark is another character.
      {u"\u00B9\u0301 word", std::nullopt},
      {u"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text));
    EXPECT_EQ(splitFootnoteMarker(c.text), c.expected);
  }
}

}  // namespace
}  // namespace kestrow::rendered
