/*
 * Covers find directives laid over a row that is already built: highlights colour the background,
 * while replacements change the text and shift the row's spans to match. applyFindDirectives
 * leaves its input alone and returns the result, whereas replaceRowCharacters edits the row it is
 * given.
 */
#include <gtest/gtest.h>

#include "app/rendered/rows/RowFind.h"

namespace kestrow::rendered {
namespace {

using markup::FindDirective;

// Directives apply to the items above them.
FindDirective highlight(kf::Text term) {
  return {.searchTerm = std::move(term), .lineNumber = 100};
}
FindDirective replace(kf::Text term, kf::Text with) {
  return {.searchTerm = std::move(term), .replacement = std::move(with), .lineNumber = 100};
}

const formatting::Font base{.size = 10};
const kf::Rgba yellow{.red = 1, .green = 1};
const kf::Rgba green{.green = 1};

FindPassStyle style(std::optional<markup::ItemType> type = std::nullopt) {
  return {.scope = {.itemType = type, .lineNumber = 5},
          .highlightColor = yellow,
          .replacementColor = green,
          .baseFont = base};
}

RowText row(kf::Text text) {
  RowText result;
  result.append(text, {.font = base});
  return result;
}

TEST(RowFind, onlyADirectiveChangeThatReplacesFades) {
  struct Case {
    const char* name;
    std::vector<FindDirective> previous;
    std::vector<FindDirective> next;
    bool fades;
  };
  // A fade needs two things: the lists differ, and the new one holds a replacement. An unchanged
  // replacement therefore doesn't fade, nor does one that gives way to a highlight.
  const Case cases[] = {
      {"nothing changed", {replace(u"a", u"b")}, {replace(u"a", u"b")}, false},
      {"highlight only", {highlight(u"a")}, {highlight(u"b")}, false},
      {"replacement added", {highlight(u"a")}, {highlight(u"a"), replace(u"c", u"d")}, true},
      {"first directives replace", {}, {replace(u"c", u"d")}, true},
      {"replacement removed", {replace(u"c", u"d")}, {highlight(u"a")}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(findChangeFades(c.previous, c.next), c.fades);
  }
}

TEST(RowFind, replacementsApplyFromTheLastRangeSoTheFirstStaysPut) {
  // The matches are 0..3 and 8..11. Replacing the first one first would push the second from 8 to
  // 10 and make its range stale. The two swaps add two characters each, so the text grows from 16
  // to 20 and "here" moves from 12 to 16.
  RowText text = row(u"cat and cat here");
  text.addSpan({12, 4}, RowSpan::ToolTip{u"after"});
  text.addSpan({0, 16}, RowSpan::Underline{});
  const RowText shown = applyFindDirectives(text, {replace(u"cat", u"tiger")}, style());
  EXPECT_EQ(shown.text(), u"tiger and tiger here");
  EXPECT_EQ(shown.attributed.attributesAt(0).foregroundColor, green);
  EXPECT_EQ(shown.attributed.attributesAt(10).foregroundColor, green);
  EXPECT_FALSE(shown.attributed.attributesAt(6).foregroundColor);
  // Spans follow their text; one enclosing the replacements grows with them.
  EXPECT_EQ(shown.spansOf<RowSpan::ToolTip>().at(0).first, (kf::Range{16, 4}));
  EXPECT_EQ(shown.spansOf<RowSpan::Underline>().at(0).first, (kf::Range{0, 20}));
  // The built string is left as it was.
  EXPECT_EQ(text.text(), u"cat and cat here");
}

TEST(RowFind, highlightsColourTheBackgroundOnly) {
  const RowText shown = applyFindDirectives(row(u"find me, me"), {highlight(u"me")}, style());
  EXPECT_EQ(shown.text(), u"find me, me");
  EXPECT_EQ(shown.attributed.attributesAt(5).backgroundColor, yellow);
  EXPECT_EQ(shown.attributed.attributesAt(9).backgroundColor, yellow);
  EXPECT_FALSE(shown.attributed.attributesAt(0).backgroundColor);
}

TEST(RowFind, replacementsShowTheirEmphasisExceptInEscapeItems) {
  const formatting::AttributedText styled =
      makeReplacementString(u"**big** `x`", u"big x", style());
  // Indices count in the displayed "big x", not in the text with markers: 0 is bold, 4 is the code
  // letter and 3 the blank between them.
  EXPECT_EQ(styled.attributesAt(0).font->weight, formatting::fontWeightBold);
  EXPECT_EQ(styled.attributesAt(4).font->kind, formatting::FontKind::monospacedSystem);
  EXPECT_EQ(styled.attributesAt(3).font, base);

  // In an escape item the asterisks are text, so they stay and nothing turns bold.
  const formatting::AttributedText literal =
      makeReplacementString(u"**big**", u"**big**", style(markup::ItemType::escape));
  EXPECT_EQ(literal.text(), u"**big**");
  EXPECT_EQ(literal.attributesAt(2).font, base);
}

TEST(RowFind, anAttachmentWhoseCharacterIsReplacedGoesWithIt) {
  RowText text = row(u"a \uFFFC b");
  text.addSpan({2, 1}, RowSpan::AttachmentAt{SymbolAttachment{.symbolName = "photo"}});
  // The range 0..3 takes in the attachment character at 2, so its span must go too, or the symbol
  // would be tied to ordinary text.
  replaceRowCharacters(text, {0, 3}, formatting::AttributedText(u"zz", {}));
  EXPECT_EQ(text.text(), u"zz b");
  EXPECT_TRUE(text.spansOf<RowSpan::AttachmentAt>().empty());
}

}  // namespace
}  // namespace kestrow::rendered
