/*
 * Covers the decision whether a rendered body can be kept when find directives have merely changed
 * lines. The first test compares two directive lists and expects either the indexes that moved or
 * nothing when the directives themselves differ. The second applies this to single units, where a
 * move matters only if it changes which of the unit's lines a directive reaches.
 */
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "app/rendered/pane/FindLineMoves.h"
#include "tests/app/rendered/pane/PaneTestSections.h"

namespace kestrow::rendered {
namespace {

using test::looseRun;
using test::makeGroup;
using test::makeSection;

markup::FindDirective find(kf::Text term, int64_t line) {
  return {.searchTerm = std::move(term), .lineNumber = line};
}

TEST(FindLineMoves, tellsDirectivesThatOnlyMovedFromOtherDirectives) {
  struct Case {
    const char* name;
    std::vector<markup::FindDirective> before;
    std::vector<markup::FindDirective> after;
    // The indexes of those on other lines; none when they are other directives.
    std::optional<std::vector<size_t>> moved;
  };
  // Same term and line as its counterpart in the case below, so the replacement is the only
  // difference.
  auto replacing = find(u"cat", 30);
  replacing.replacement = u"dog";
  using Moved = std::vector<size_t>;
  const std::vector<Case> cases = {
      {"none either way", {}, {}, Moved{}},
      {"the same", {find(u"cat", 30)}, {find(u"cat", 30)}, Moved{}},
      {"both a line down",
       {find(u"cat", 30), find(u"owl", 40)},
       {find(u"cat", 31), find(u"owl", 41)},
       Moved{0, 1}},
      {"the second a line down",
       {find(u"cat", 30), find(u"owl", 40), find(u"cow", 50)},
       {find(u"cat", 30), find(u"owl", 41), find(u"cow", 50)},
       Moved{1}},
      {"another term", {find(u"cat", 30)}, {find(u"cow", 31)}, std::nullopt},
      {"a replacement added", {find(u"cat", 30)}, {replacing}, std::nullopt},
      {"one more", {find(u"cat", 30)}, {find(u"cat", 30), find(u"owl", 40)}, std::nullopt},
      {"another order",
       {find(u"cat", 30), find(u"owl", 40)},
       {find(u"owl", 30), find(u"cat", 40)},
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sameDirectivesOnOtherLines(c.before, c.after), c.moved.has_value());
    EXPECT_EQ(movedDirectives(c.before, c.after), c.moved);
  }
}

// A directive reaches the items above its line: a body is kept only when every moved directive
// reaches all of the unit's items or none of them, before and after.
TEST(FindLineMoves, aBodyIsKeptWhenNoMovedDirectiveReachesPartOfItsUnitOrChangesSides) {
  // A slice of the items on lines 10 to 14 under the heading on line 9.
  const auto group = makeGroup(u"g", looseRun(5, 10));
  const auto section = makeSection(u"s", u"S", 9, {group});
  const RenderedFlatUnit slice =
      RenderedSectionSlice{.section = section, .group = group, .chunkStart = 0, .chunkCount = 5};
  const RenderedFlatUnit whole = SectionWholeUnit{.section = section};
  const RenderedFlatUnit heading = SectionHeadingUnit{.section = section};
  const RenderedFlatUnit footer = TrailingChromeUnit{};
  struct Case {
    const char* name;
    const RenderedFlatUnit* unit;
    int64_t builtLine;
    int64_t currentLine;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"unmoved, even between the items", &slice, 12, 12, true},
      {"below the unit, before and after", &slice, 20, 21, true},
      {"at or above the first item, before and after", &slice, 10, 3, true},
      {"moved from above the unit onto its first line", &slice, 9, 10, true},
      {"moved between the items", &slice, 20, 12, false},
      {"moved from between the items", &slice, 12, 20, false},
      {"moved from above to below the unit", &slice, 5, 20, false},
      {"the last item no longer reached", &slice, 15, 14, false},
      {"a whole section counts its heading line", &whole, 10, 30, false},
      {"a heading has its own line only", &heading, 10, 30, true},
      {"a unit without lines", &footer, 3, 30, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(drawsTheSameUnderMovedDirectives(*c.unit, {find(u"cat", c.builtLine)},
                                               {find(u"cat", c.currentLine)}),
              c.kept);
  }
  // The line is unchanged and below the slice, yet the body is not kept, because a different term
  // makes it another directive.
  EXPECT_FALSE(drawsTheSameUnderMovedDirectives(slice, {find(u"cat", 20)}, {find(u"cow", 20)}));
  // Only the directive that moved is looked at.
  EXPECT_TRUE(drawsTheSameUnderMovedDirectives(slice, {find(u"cat", 12), find(u"owl", 30)},
                                               {find(u"cat", 12), find(u"owl", 31)}));
}

}  // namespace
}  // namespace kestrow::rendered
