/*
 * Separates two questions about directive lists: whether they are equal, decided by the directives
 * and their order, and whether they share storage, decided by how they were made.
 */
#include <gtest/gtest.h>

#include "core/markup/FindDirectiveList.h"

namespace kestrow::markup {
namespace {

TEST(FindDirectiveList, copiesShareOneListAndListsCompareByTheirDirectives) {
  const std::vector<FindDirective> directives = {
      {.searchTerm = u"old", .lineNumber = 3},
      {.searchTerm = u"pie", .replacement = u"cake", .lineNumber = 9}};
  const FindDirectiveList list = directives;
  const FindDirectiveList copy = list;
  // Built separately from the same vector, so it equals list without sharing its storage.
  const FindDirectiveList apart = directives;
  const FindDirectiveList moved = FindDirectiveList{directives[1], directives[0]};
  const FindDirectiveList otherLine =
      std::vector{FindDirective{.searchTerm = u"old", .lineNumber = 4}, directives[1]};
  const FindDirectiveList none;
  const FindDirectiveList emptied = std::vector<FindDirective>{};

  struct Case {
    const char* what;
    // A reference keeps the table from making further copies of the lists under test.
    const FindDirectiveList& other;
    bool equal;
    bool shares;
  };
  const Case cases[] = {
      {"a copy", copy, true, true},
      {"a list made apart from the same directives", apart, true, false},
      {"the same directives in another order", moved, false, false},
      {"a directive on another line", otherLine, false, false},
      {"no directives", none, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(list == c.other, c.equal);
    // Equality is checked from both sides, so an operator that treats its operands differently is
    // caught.
    EXPECT_EQ(c.other == list, c.equal);
    EXPECT_EQ(list.shares(c.other), c.shares);
  }
  EXPECT_EQ(list.get(), directives);
  // Sharing means the same vector object, not just equal contents.
  EXPECT_EQ(&copy.get(), &list.get());
  EXPECT_EQ(std::vector<FindDirective>(list.begin(), list.end()), directives);
  EXPECT_EQ(list.size(), 2U);

  // An empty list is every other empty list, however it was made.
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(emptied.empty());
  EXPECT_EQ(none, emptied);
  EXPECT_EQ(none.size(), 0U);
  EXPECT_EQ(none.begin(), none.end());
}

}  // namespace
}  // namespace kestrow::markup
