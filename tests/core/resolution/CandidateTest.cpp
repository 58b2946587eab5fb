/*
 * Checks two predicates used in resolution: isItemCandidate judges a whole entry by type, content
 * and composite flag, while isActionDirective looks at the type alone.
 */
#include <gtest/gtest.h>

#include "core/resolution/Candidate.h"
#include "core/resolution/ResolutionEntry.h"

namespace kestrow::resolution::ResolutionCore {
namespace {

using markup::ItemType;

// An empty task still counts, but an empty heading or rule does not. Directives, comments and
// plain text are left out even when they have content.
TEST(ResolutionCore, isItemCandidateLeavesOutDirectivesCommentsParagraphsAndEmptyMarkers) {
  struct Case {
    ItemType type;
    kf::TextView content;
    // Decides between the two code rows, whose type and content are the same: an inner part of a
    // composite block is no candidate, a standalone block is.
    bool compositeInner;
    bool candidate;
  };
  const Case cases[] = {
      {ItemType::task, u"water plants", false, true},
      {ItemType::task, u"", false, true},  // only headings, rules and metadata need content
      {ItemType::bullet, u"milk", false, true},
      {ItemType::find, u"milk | oat milk", false, true},
      {ItemType::heading, u"Groceries", false, true},
      {ItemType::heading, u"", false, false},
      {ItemType::horizontalRule, u"", false, false},
      {ItemType::horizontalRule, u"Part two", false, true},
      {ItemType::metadata, u"", false, false},
      {ItemType::completion, u"water", false, false},
      {ItemType::removal, u"water", false, false},
      {ItemType::move, u"water", false, false},
      {ItemType::writeTo, u"water", false, false},
      {ItemType::comment, u"note to self", false, false},
      {ItemType::plainText, u"hello", false, false},
      {ItemType::code, u"let x = 1", true, false},
      {ItemType::code, u"let x = 1", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(markup::rawValue(c.type)) + " " + kf::toUtf8(c.content));
    // id and line are the same in all rows, so the outcome depends on the remaining fields.
    const ResolutionEntry<int> entry{.id = 1,
                                     .line = 1,
                                     .type = c.type,
                                     .content = kf::Text(c.content),
                                     .compositeBlockInner = c.compositeInner};
    EXPECT_EQ(isItemCandidate(entry), c.candidate);
  }
}

// Counting over all item types catches a type that wrongly joins or leaves the group, which the
// two spot checks alone could miss.
TEST(ResolutionCore, isActionDirectiveHoldsForTheFourResolvedTypes) {
  int count = 0;
  for (ItemType type : markup::allItemTypes()) {
    if (isActionDirective(type)) ++count;
  }
  EXPECT_EQ(count, 4);
  EXPECT_TRUE(isActionDirective(ItemType::writeTo));
  EXPECT_FALSE(isActionDirective(ItemType::find));
}

}  // namespace
}  // namespace kestrow::resolution::ResolutionCore
