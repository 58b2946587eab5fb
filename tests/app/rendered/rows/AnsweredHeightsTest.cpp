/*
 * Feeds rows of recorded width and height pairs to an AnsweredHeights and checks whether those
 * answers still hold once the content measures anew. Each row starts from a fresh object, records
 * its pairs in order and asks holdUnder with a lookup into the new heights. The same object is
 * then cleared and asked again.
 */
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "app/rendered/rows/AnsweredHeights.h"

namespace kestrow::rendered {
namespace {

TEST(AnsweredHeights, holdOnlyWhileEveryRecordedWidthKeepsItsHeight) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> recorded;  // width, height
    std::map<int, int> now;                     // the heights the new content gives
    bool holds;
  };
  const Case cases[] = {
      {"nothing answered yet", {}, {{400, 20}}, true},
      {"the one width kept", {{400, 20}}, {{400, 20}}, true},
      {"the one width changed", {{400, 20}}, {{400, 40}}, false},
      {"a narrow width changed, the wide one kept",
       {{40, 60}, {400, 20}},
       {{40, 80}, {400, 20}},
       false},
      {"no width, then a width", {{-1, 0}, {400, 20}}, {{-1, 0}, {400, 20}}, true},
      {"an answer given again replaces the first", {{400, 20}, {400, 40}}, {{400, 40}}, true},
      {"more widths than are worth measuring again",
       {{100, 60}, {200, 40}, {300, 20}, {400, 20}, {500, 20}},
       {{100, 60}, {200, 40}, {300, 20}, {400, 20}, {500, 20}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnsweredHeights answered;
    for (const auto& [width, height] : c.recorded) answered.record(width, height);
    // The lookup throws for a width that now does not list, so a row must name each width that may
    // be asked. In the narrow width row, 40 going from 60 to 80 is enough for false.
    EXPECT_EQ(answered.holdUnder([&](int width) { return c.now.at(width); }), c.holds);
    // After the resize the toolkit holds nothing: any new content holds.
    answered.clear();
    EXPECT_TRUE(answered.holdUnder([](int) { return -5; }));
  }
}

}  // namespace
}  // namespace kestrow::rendered
