/*
 * Checks that a packed list of ids behaves like the plain texts it was made from. Ids go in as a
 * whole list, through a writer callback or copied from another list, and are read back, searched,
 * cut to their kind word and compared. In most checks the same question is put to the texts, and
 * their answer is the expected one. The samples mix characters of different widths, empty ids and
 * lone surrogates.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/rendered/pane/PlanIDs.h"

namespace kestrow::rendered {
namespace {

TEST(PlanIDs, readsBackEachIdAsItWasAppended) {
  struct Case {
    const char* name;
    std::vector<kf::Text> ids;
  };
  const std::vector<Case> cases = {
      {"none", {}},
      {"one", {u"footer"}},
      {"an empty id among others", {u"chrome-0", u"", u"whole-\u001fn4"}},
      {"every width of unit",
       {u"head-\u007f\u0080\u07ff\u0800\uffff", u"slice-\U0001F600|grp|loose-n3|2", u"\u00e9-"}},
      {"a lone surrogate", {u"head-\xd800x", u"head-\xdc00"}},
      {"equal neighbours", {u"a", u"a", u"a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlanIDs ids(c.ids);
    PlanIDs appended;
    for (const kf::Text& id : c.ids) {
      // The callback writes straight into the text it is given, and what it adds becomes one id,
      // even when it adds nothing.
      appended.appendWritten([&](kf::Text& out) { out += id; });
    }
    appended.trim();
    EXPECT_EQ(appended, ids);
    ASSERT_EQ(ids.size(), c.ids.size());
    EXPECT_EQ(ids.empty(), c.ids.empty());
    for (size_t i = 0; i < c.ids.size(); ++i) {
      EXPECT_EQ(ids[i].text(), c.ids[i]);
      EXPECT_TRUE(ids[i].spells(c.ids[i]));
      // A longer text must be refused whether the extra character is ASCII or not.
      EXPECT_FALSE(ids[i].spells(c.ids[i] + u"x"));
      EXPECT_FALSE(ids[i].spells(c.ids[i] + u"\u00e9"));
      if (!c.ids[i].empty()) {
        // One code unit shorter; an empty id has no such prefix.
        EXPECT_FALSE(ids[i].spells(kf::TextView(c.ids[i]).substr(0, c.ids[i].size() - 1)));
      }
      // With equal ids the first place counts: for "a", "a", "a" the answer is 0 at each index.
      const auto first = std::find(c.ids.begin(), c.ids.end(), c.ids[i]) - c.ids.begin();
      EXPECT_EQ(ids.find(c.ids[i]), static_cast<size_t>(first));
    }
    // A missing id gives the size of the list, which is 0 for the empty one.
    EXPECT_EQ(ids.find(u"missing"), ids.size());
  }
}

// The readers of a unit list compare ids, their kind words and the ids that start with one
// section's words on the codes: each must hold exactly when it holds for the texts.
TEST(PlanIDs, codesCompareAsTheirTexts) {
  struct Case {
    kf::Text id;
    kf::Text other;
  };
  const std::vector<Case> cases = {
      {u"slice-A|g|loose-n1|2", u"slice-A|"},
      {u"slice-\u00e9|g", u"slice-\u00e9|"},
      {u"slice-\u00e9|g", u"slice-\u00e8|"},
      {u"slice-\u0101", u"slice-\u0100"},
      {u"whole-\u4e00", u"whole-\u4e01"},
      {u"head-ab", u"head-a"},
      {u"\u00e9-x", u"\u00e9-"},
      {u"footer", u"footer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.id) + " / " + kf::toUtf8(c.other));
    const PlanIDs ids{c.id, c.other};
    EXPECT_EQ(ids[0] == ids[1], c.id == c.other);
    // Prefixes are compared on the encoded bytes, both with an id from the list and with one
    // encoded on the spot.
    EXPECT_EQ(ids[0].code().starts_with(ids[1].code()), c.id.starts_with(c.other));
    EXPECT_EQ(ids[0].code().starts_with(PlanID::encoded(c.other)), c.id.starts_with(c.other));
  }
  // The kind word runs through the first dash, so "stub-é-n" gives "stub-"; an id without a dash
  // is its own kind.
  const PlanIDs kinds{u"footer", u"stub-\u00e9-n", u"slice-\u4e00|g|loose-n1|1", u"chrome-1|r2"};
  EXPECT_EQ(kinds[0].kindPrefix(), "footer");
  EXPECT_EQ(kinds[1].kindPrefix(), "stub-");
  EXPECT_EQ(kinds[2].kindPrefix(), "slice-");
  EXPECT_EQ(kinds[3].kindPrefix(), "chrome-");
}

TEST(PlanIDs, equalListsHoldTheSameIdsInTheSameOrder) {
  EXPECT_EQ((PlanIDs{u"ab", u"c"}), (PlanIDs{u"ab", u"c"}));
  EXPECT_NE((PlanIDs{u"ab", u"c"}), (PlanIDs{u"a", u"bc"})) << "the same text cut elsewhere";
  EXPECT_NE((PlanIDs{u"ab", u"c"}), (PlanIDs{u"c", u"ab"}));
  // A trailing empty id still counts as an id.
  EXPECT_NE((PlanIDs{u"ab"}), (PlanIDs{u"ab", u""}));
  PlanIDs copied;
  const PlanIDs source{u"x", u"\u00e9y"};
  for (size_t i = 0; i < source.size(); ++i) copied.push_back(source[i]);
  EXPECT_EQ(copied, source);
}

}  // namespace
}  // namespace kestrow::rendered
