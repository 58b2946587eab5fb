/*
 * Checks how note candidates are matched against a query and ordered. One test compares single
 * query and text pairs with their tier; the others build candidates with note(), pass them through
 * rank() and reduce the result with ids() to a list of paths, so an expectation reads as the order
 * on screen. Candidates are listed in an order other than the expected one in most cases, so a
 * rank() that left its input alone would fail. The tests share no state.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/switcher/NoteSwitcherScorer.h"
#include "platform/base/Text.h"

namespace kestrow::switcher {
namespace {

using Tier = NoteSwitcherScorer::Tier;
using Candidate = NoteSwitcherScorer::Candidate;

// The title is what follows the last slash of the id: "b/X" gives the title "X", while an id
// without a slash is its own title. Two ids can therefore share a title and differ in path, which
// the last tie-break needs.
Candidate note(const std::string& id, double updatedAt, std::vector<kf::Text> aliases = {}) {
  const auto slash = id.rfind('/');
  return {.id = kf::toUtf16(id),
          .title = kf::toUtf16(slash == std::string::npos ? id : id.substr(slash + 1)),
          .aliases = std::move(aliases),
          .updatedAt = kf::Date{.secondsSinceReference = updatedAt}};
}

std::vector<std::string> ids(const std::vector<Candidate>& ranked) {
  std::vector<std::string> result;
  for (const auto& candidate : ranked) result.push_back(kf::toUtf8(candidate.id));
  return result;
}

TEST(NoteSwitcherScorer, tiersByWhereTheQueryOccurs) {
  struct Case {
    std::u16string query;
    std::u16string text;
    std::optional<Tier> tier;
  };
  // The best occurrence counts, not the first: "an" sits inside "Plan" but also starts "and", so
  // it is a word boundary. A digit before a digit is no boundary, as "2b" in "12b" shows. Accents
  // and case fold, the full-width letter does not, and a space in the query must be found in the
  // text.
  const Case cases[] = {
      {u"re", u"Report", Tier::prefix},        {u"re", u"Weekly report", Tier::wordBoundary},
      {u"re", u"Career", Tier::substring},     {u"re", u"Random notes", Tier::subsequence},
      {u"re", u"Agenda", std::nullopt},        {u"an", u"Plan and", Tier::wordBoundary},
      {u"2b", u"12b", Tier::substring},        {u"b", u"a-b", Tier::wordBoundary},
      {u"b", u"a_b", Tier::wordBoundary},      {u"b", u"a/b", Tier::wordBoundary},
      {u"ECOLE", u"\u00C9cole", Tier::prefix}, {u"a b", u"ab", std::nullopt},
      {u"\uFF41", u"a", std::nullopt},         {u"abc", u"ab", std::nullopt},
      {u"", u"anything", std::nullopt},
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(kf::toUtf8(entry.query) + " in " + kf::toUtf8(entry.text));
    EXPECT_EQ(NoteSwitcherScorer::tier(entry.query, entry.text), entry.tier);
  }
  // Raw values outside the tiers give no tier instead of being clamped to the nearest one.
  EXPECT_EQ(NoteSwitcherScorer::tierFromRawValue(3), Tier::prefix);
  EXPECT_EQ(NoteSwitcherScorer::tierFromRawValue(4), std::nullopt);
  EXPECT_EQ(NoteSwitcherScorer::tierFromRawValue(-1), std::nullopt);
}

TEST(NoteSwitcherScorer, anAliasKeepsOrLiftsANote) {
  // Macrow and Other both reach prefix through an alias, so their dates decide, 40 before 20.
  // Scarecrow is newer than Other, 30 against 20, but stays behind it at the substring tier.
  const std::vector<Candidate> candidates = {
      note("Scarecrow", 30),                       // title at substring
      note("Other", 20, {u"Crowd"}),               // alias at prefix
      note("Unrelated", 10, {u"nothing", u"x"}),   // no match at all
      note("Macrow", 40, {u"zz", u"Crow notes"}),  // title substring, alias prefix
  };
  EXPECT_EQ(ids(NoteSwitcherScorer::rank(u"crow", candidates, {})),
            (std::vector<std::string>{"Macrow", "Other", "Scarecrow"}));
}

TEST(NoteSwitcherScorer, ordersByTierThenRecentUseThenDateThenTitleThenPath) {
  struct Case {
    std::string name;
    std::u16string query;
    std::vector<Candidate> candidates;
    NoteSwitcherScorer::MRUIndex mru;
    std::vector<std::string> expected;
  };
  // A note in the recent-use index goes before one that is absent, whatever the dates: Plan B at
  // position 4 beats the newer Plan A. Among indexed notes the lower position wins, so C at 0
  // precedes A at 1, and B follows both.
  const std::vector<Case> cases = {
      {"tier first", u"plan", {note("My plan", 50), note("Plans", 10)}, {}, {"Plans", "My plan"}},
      {"recent use beats a newer note",
       u"plan",
       {note("Plan A", 50), note("Plan B", 10)},
       {{u"Plan B", 4}},
       {"Plan B", "Plan A"}},
      {"smaller position first",
       u"",
       {note("A", 1), note("B", 2), note("C", 3)},
       {{u"A", 1}, {u"C", 0}},
       {"C", "A", "B"}},
      {"newer first outside recent use", u"", {note("Old", 1), note("New", 2)}, {}, {"New", "Old"}},
      {"equal dates by numeric title",
       u"note",
       {note("Note 10", 5), note("Note 2", 5)},
       {},
       {"Note 2", "Note 10"}},
      {"then by vault path", u"x", {note("b/X", 5), note("a/X", 5)}, {}, {"a/X", "b/X"}},
      {"spaces and tabs are the empty query",
       u" \t ",
       {note("One", 1), note("Two", 2)},
       {},
       {"Two", "One"}},
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(ids(NoteSwitcherScorer::rank(entry.query, entry.candidates, entry.mru)),
              entry.expected);
  }
}

}  // namespace
}  // namespace kestrow::switcher
