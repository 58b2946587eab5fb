/*
 * Checks that find and replace lines in a note change how its math and timer items read, while the
 * items themselves stay as they were. findLines parses directive texts and numbers them from 10,
 * and each test places its item above or below them by the item's own line number. Math is
 * compared as display text, while a timer yields a display node whose content and phases carry the
 * replacement, or no display content where nothing applies.
 */
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "app/rendered/mathtimers/FindDisplay.h"
#include "core/document/DocumentBuilder.h"
#include "core/document/ItemNode.h"
#include "core/markup/PrefixMapping.h"
#include "tests/app/rendered/RenderedTestItems.h"

namespace kestrow::rendered {
namespace {

using markup::ItemType;

// The find lines of a note below the items, as the pane collects them.
std::vector<markup::FindDirective> findLines(const std::vector<kf::Text>& lines) {
  std::vector<markup::FindDirective> directives;
  int64_t line = 10;
  for (const kf::Text& text : lines) {
    directives.push_back(markup::FindDirective::parse(text, markup::PrefixMapping::defaultMapping(),
                                                      line++, false, false));
  }
  return directives;
}

TEST(FindDisplay, aMathItemShowsWhatTheFindLinesAboveAndBelowItMakeOfIt) {
  struct Case {
    const char* name;
    kf::Text expression;
    int64_t line = 1;
    std::vector<kf::Text> finds;
    kf::Text shown;
  };
  const std::vector<Case> cases = {
      {.name = "replaced", .expression = u"3 + 4", .finds = {u"3 | 30"}, .shown = u"30 + 4"},
      {.name = "limited to math",
       .expression = u"3 + 4",
       .finds = {u"= 3 | 30"},
       .shown = u"30 + 4"},
      {.name = "limited to tasks",
       .expression = u"3 + 4",
       .finds = {u"+ 3 | 30"},
       .shown = u"3 + 4"},
      {.name = "highlight only", .expression = u"3 + 4", .finds = {u"3"}, .shown = u"3 + 4"},
      {.name = "find line above the item",
       .expression = u"3 + 4",
       .line = 20,
       .finds = {u"3 | 30"},
       .shown = u"3 + 4"},
      {.name = "no find lines", .expression = u"3 + 4", .shown = u"3 + 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto item =
        test::makeItem({.type = ItemType::math, .line = c.line, .text = c.expression});
    const auto directives = findLines(c.finds);
    EXPECT_EQ(findDisplayText(*item, {.directives = directives,
                                      .prefixMapping = markup::PrefixMapping::defaultMapping()}),
              c.shown);
  }
}

TEST(FindDisplay, aReplacedTimerCountsDownAndIsNamedAsItReads) {
  const auto item = test::makeItem({.type = ItemType::timer, .line = 2, .text = u"4m tea"});
  // Fills the phases from the item's text; the checks below dereference them, both on the display
  // node and on the item itself.
  document::DocumentBuilder::refreshTimerCaches(*item);
  // Both directives act on the same text: "4m tea" ends as "6m coffee", so the phase lasts 6 * 60
  // = 360 seconds. The duration is therefore read from the replaced text, not carried over from
  // the item.
  const auto directives = findLines({u"tea | coffee", u"4m | 6m"});
  const FindDisplayReading reading{.directives = directives,
                                   .prefixMapping = markup::PrefixMapping::defaultMapping()};
  const auto shown = timerDisplayNode(item, reading);
  // The display node keeps the item's id, so it still stands for the same item.
  EXPECT_EQ(shown->id(), item->id());
  EXPECT_EQ(shown->displayContent(), kf::Text(u"6m coffee"));
  ASSERT_TRUE(shown->parsedPhases());
  EXPECT_EQ(*shown->parsedPhases(),
            (std::vector<markup::Phase>{{.duration = 360, .name = kf::Text(u"coffee")}}));
  // The item in the tree is left as it is.
  EXPECT_EQ(item->displayContent(), std::nullopt);
  EXPECT_EQ(item->parsedPhases()->front().name, kf::Text(u"tea"));

  // A line of a timer block is a line of one composite item: find lines leave it alone.
  const auto inBlock = test::makeItem(
      {.type = ItemType::timer, .line = 2, .text = u"4m tea", .group = u"block-1-timer"});
  document::DocumentBuilder::refreshTimerCaches(*inBlock);
  EXPECT_EQ(timerDisplayNode(inBlock, reading)->displayContent(), std::nullopt);

  // Find lines that change nothing in it leave the timer as it reads.
  const auto others = findLines({u"milk | cream"});
  const auto kept = timerDisplayNode(
      item, {.directives = others, .prefixMapping = markup::PrefixMapping::defaultMapping()});
  EXPECT_EQ(kept->displayContent(), std::nullopt);
  EXPECT_EQ(kept->parsedPhases(), item->parsedPhases());
}

}  // namespace
}  // namespace kestrow::rendered
