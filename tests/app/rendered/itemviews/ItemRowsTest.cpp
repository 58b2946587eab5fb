/*
 * Checks the pure rules behind one row of a rendered note: marker shape, indent, padding, text
 * style, spoken label, and the words a footnote line shows. The tests call free functions with a
 * row kind and a few plain values, so no widget takes part. Two of them walk a table of cases,
 * where SCOPED_TRACE puts the failing case into the message.
 */
#include <gtest/gtest.h>

#include "app/rendered/itemviews/ItemRows.h"
#include "tests/app/rendered/RenderedTestItems.h"

namespace kestrow::rendered {
namespace {

using themes::ThemeColorField;

TEST(ItemRows, bulletsChangeShapeByLevelWithoutCyclingAndIndentTwentyALevel) {
  struct Case {
    int64_t level;
    BulletGlyph glyph;
    double side;
    double indent;
  };
  // Level 5 repeats the square of level 2: the shape stays at the last one while the indent goes
  // on growing, 5 × 20 = 100.
  const Case cases[] = {{0, BulletGlyph::filledCircle, 5, 0},
                        {1, BulletGlyph::strokedCircle, 5, 20},
                        {2, BulletGlyph::filledSquare, 4, 40},
                        {5, BulletGlyph::filledSquare, 4, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    EXPECT_EQ(bulletMarker(c.level), (BulletMarker{.glyph = c.glyph, .side = c.side}));
    EXPECT_EQ(itemRowIndent(ItemRowKind::bullet, c.level), c.indent);
    EXPECT_EQ(itemRowIndent(ItemRowKind::numbered, c.level), c.indent);
    EXPECT_EQ(itemRowIndent(ItemRowKind::task, c.level), 0);  // tasks never indent
  }
}

TEST(ItemRows, numbersShowTheirDigitsAndAFullStopAndSoDoTheirLabels) {
  EXPECT_EQ(numberMarker(12), u"12.");
  EXPECT_EQ(numberMarker(12345), u"12345.");  // no grouping
  const auto label = itemRowAccessibility(ItemRowKind::numbered, u"ship it", false, 12);
  // Stops the test here when there is no label, because the next lines dereference it.
  ASSERT_TRUE(label);
  EXPECT_EQ(label->label, u"12. ship it");
  EXPECT_EQ(label->value, std::nullopt);
}

TEST(ItemRows, aCompletedTaskIsCheckedStruckDimmedAndSaysSo) {
  const TaskPresentation done = taskPresentation(true);
  EXPECT_EQ(done.symbol, "checkmark.circle.fill");
  EXPECT_EQ(done.symbolColor, ThemeColorField::completionSuccess);
  EXPECT_EQ(done.textColor, ThemeColorField::secondary);
  EXPECT_TRUE(done.strikethrough);
  EXPECT_EQ(done.opacity, 0.45);
  const TaskPresentation open = taskPresentation(false);
  EXPECT_EQ(open.symbol, "circle");
  EXPECT_EQ(open.symbolColor, ThemeColorField::task);
  // An open task names no text colour of its own; only completion brings one in.
  EXPECT_EQ(open.textColor, std::nullopt);
  EXPECT_EQ(open.opacity, 1);

  EXPECT_EQ(itemRowTextStyle(ItemRowKind::task, true),
            (ItemRowTextStyle{.color = ThemeColorField::secondary,
                              .strikethrough = true,
                              .itemType = markup::ItemType::task}));
  // The number argument has no part in a task's label, so 0 is passed.
  const auto a11y = itemRowAccessibility(ItemRowKind::task, u"call Bo", true, 0);
  ASSERT_TRUE(a11y);
  EXPECT_EQ(a11y->label, u"Task: call Bo");
  EXPECT_EQ(a11y->value, u"Completed");
  EXPECT_EQ(itemRowAccessibility(ItemRowKind::task, u"call Bo", false, 0)->value, u"Pending");
}

TEST(ItemRows, eachKindHasItsPaddingTextStyleAndEmptyRule) {
  struct Case {
    ItemRowKind kind;
    double padding;
    bool collapsesWhenEmpty;
    double fontScale;
    std::optional<ThemeColorField> color;
    bool accessible;
  };
  // The kinds that collapse when empty are the ones without a marker or a line to draw. The
  // footnote scale of 0.88 turns a 15 point setting into 13.2.
  const Case cases[] = {
      {ItemRowKind::task, 4, false, 1, std::nullopt, true},
      {ItemRowKind::bullet, 2, false, 1, std::nullopt, true},
      {ItemRowKind::numbered, 2, false, 1, std::nullopt, true},
      {ItemRowKind::plainText, 3, true, 1, std::nullopt, false},
      {ItemRowKind::footnoteDefinition, 1, true, 0.88, ThemeColorField::secondary, false},
      {ItemRowKind::footnoteBlockLine, 1, true, 0.88, ThemeColorField::secondary, false},
      {ItemRowKind::horizontalRule, 8, false, 1, std::nullopt, false},
  };
  for (const Case& c : cases) {
    // A scoped enum has no stream output, so the trace shows its number.
    SCOPED_TRACE(static_cast<int>(c.kind));
    EXPECT_EQ(itemRowVerticalPadding(c.kind), c.padding);
    EXPECT_EQ(itemRowCollapsesWhenEmpty(c.kind), c.collapsesWhenEmpty);
    // Not completed, so the task row of the table has the plain style; the struck one is checked
    // in the test above.
    const ItemRowTextStyle style = itemRowTextStyle(c.kind, false);
    EXPECT_EQ(style.fontScale, c.fontScale);
    EXPECT_EQ(style.color, c.color);
    EXPECT_FALSE(style.strikethrough);
    EXPECT_EQ(itemRowAccessibility(c.kind, u"t", false, 1).has_value(), c.accessible);
  }
}

TEST(ItemRows, aFootnoteLineOverrideDropsTheSegments) {
  const auto item =
      test::makeItem({.type = markup::ItemType::footnoteDefinition, .text = u"[^1]: a"});
  FootnoteLineText line = footnoteLineText(*item, std::nullopt);
  EXPECT_EQ(line.text, u"[^1]: a");
  EXPECT_TRUE(line.withSegments);
  line = footnoteLineText(*item, kf::Text(u"second paragraph"));
  EXPECT_EQ(line.text, u"second paragraph");
  EXPECT_FALSE(line.withSegments);
  // Display content counts as final words, so from here on the segments, which belong to the
  // source text, are dropped even without an override.
  item->setDisplayContent(u"a");
  line = footnoteLineText(*item, std::nullopt);
  EXPECT_EQ(line.text, u"a");
  EXPECT_FALSE(line.withSegments);
}

}  // namespace
}  // namespace kestrow::rendered
