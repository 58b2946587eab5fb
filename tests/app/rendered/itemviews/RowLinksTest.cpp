/*
 * Checks that neighbouring runs with one address count as one link, and that each link's action
 * name can be turned back into its index.
 */
#include <gtest/gtest.h>

#include "app/rendered/itemviews/RowLinks.h"

namespace kestrow::rendered {
namespace {

// "see Plan or Trip Notes or New": "Plan" one link, "Trip Notes" one link of two runs, "New" a
// create-link.
RowText twoLinks() {
  RowText row;
  row.append(u"see ", {});
  row.append(u"Plan", {.link = kf::Text(u"kestrow://open?name=Plan")});
  row.append(u" or ", {});
  row.append(u"Trip ", {.link = kf::Text(u"kestrow://open?name=Trip")});
  row.append(u"Notes", {.isStrikethrough = true, .link = kf::Text(u"kestrow://open?name=Trip")});
  row.append(u" or New", {});
  row.addSpan({22, 3}, RowSpan::CreateLink{u"New"});
  return row;
}

TEST(RowLinks, aRowsLinksAreItsStretchesOfOneAddressInReadingOrder) {
  // "Trip " and "Notes" differ in strikethrough but share an address, so they join into one range:
  // start 12, length 5 + 5 = 10.
  EXPECT_EQ(rowLinkRanges(twoLinks()), (std::vector<kf::Range>{{4, 4}, {12, 10}}));
  EXPECT_TRUE(rowLinkRanges(RowText{}).empty());
}

TEST(RowLinks, eachLinkHasOneActionNameThatLeadsBackToIt) {
  for (size_t index = 0; index < 12; ++index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(rowLinkIndexOfAction(rowLinkActionName(index)), index);
  }
  EXPECT_EQ(rowLinkActionName(0), "open");
  EXPECT_EQ(rowLinkActionName(1), "open-2");
  // The first link is plain "open" and the second "open-2", so "open-1" and "open-02" are refused:
  // a second spelling would give one link two names. The last name has a number too large for an
  // index and must yield nothing rather than wrap around.
  for (const std::string_view name : {"", "open-", "open-1", "open-0", "open-02", "open-2x",
                                      "open2", "copy", "open--2", "open-99999999999999999999"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(rowLinkIndexOfAction(name), std::nullopt);
  }
}

}  // namespace
}  // namespace kestrow::rendered
