#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/resolution/run/ResolutionRun.h"
#include "core/resolution/run/RunHelpers.h"
#include "platform/base/CaseFold.h"
#include "platform/base/CurrentLocale.h"
#include "tests/core/resolution/ResolutionFixture.h"

// A heading clause tested through the run's folded headings must answer exactly as the
// locale-aware containment it stands for, above all where folding makes texts of different
// spellings equal or a locale folds differently.
namespace kestrow::resolution::ResolutionCore {
namespace heading_clause_test {

using markup::ItemType;
using namespace resolution::testing;
using Result = ResolutionResult<int>;
using Ref = CoreResolution<int>;

const std::vector<kf::Text> headings = {
    u"Straße 5",
    u"STRASSE",
    u"Garden \u2014 week 5",
    u"Cafe\u0301 plans",    // e + combining acute
    u"\u212Aelvin notes",   // Kelvin sign
    u"O\uFB00ice",          // ff ligature
    u"\u0130stanbul trip",  // capital I with dot
    u"ISPARTA",
    u"\u0131sparta",  // dotless i
    u"Day 2: editor",
    u"",
};

const std::vector<kf::Text> clauses = {
    u"strasse",
    u"STRASSE 5",
    u"ß",
    u"s",
    u"garden \u2014 WEEK",
    u"week 5",
    u"café",
    u"cafe",
    u"kelvin",
    u"office",
    u"ff",
    u"istanbul",
    u"i\u0307stanbul",
    u"isparta",
    u"ısparta",
    u"day 2",
    u"Day 2: editor!",
    u"",
};

TEST(HeadingClause, headingContainsAnswersAsTheLocaleAwareSearch) {
  for (const char* locale : {"en_US", "tr_TR"}) {
    SCOPED_TRACE(locale);
    const kf::ScopedCurrentLocale scoped(locale);
    HeadingListBox box;
    box.headings.emplace();
    for (std::size_t k = 0; k < headings.size(); ++k) {
      box.headings->push_back({.line = static_cast<int64_t>(k), .text = headings[k]});
    }
    int admitted = 0;
    // Twice over: the second pass reads the folded headings the first one filled.
    for (int pass = 0; pass < 2; ++pass) {
      for (const kf::Text& text : clauses) {
        const HeadingClause clause(text);
        for (std::size_t k = 0; k < headings.size(); ++k) {
          SCOPED_TRACE(::testing::Message()
                       << "heading " << k << ", clause " << kf::toUtf8(text) << ", pass " << pass);
          const bool expected = kf::localizedCiContains(headings[k], text);
          EXPECT_EQ(headingContains(box, k, clause), expected);
          admitted += expected ? 1 : 0;
        }
      }
    }
    // The table must hold matches that only folding finds, not only misses.
    EXPECT_GT(admitted, 20);
  }
}

// Headings replaced in a filled list, as lines that change sections do: the headings found for
// each clause afterwards must be those the locale-aware search admits in the new list, whether
// the count of headings stays, shrinks or grows, at the list's start or end or in an empty list.
TEST(HeadingClause, headingsContainingAnswersAlikeOnceHeadingsAreReplaced) {
  struct Splice {
    const char* name;
    std::size_t at;
    std::size_t taken;
    std::vector<kf::Text> added;
    std::size_t kept = headings.size();
  };
  const Splice splices[] = {
      {.name = "one renamed", .at = 2, .taken = 1, .added = {u"Garden plans"}},
      {.name = "one taken out", .at = 0, .taken = 1, .added = {}},
      {.name = "two put in", .at = 4, .taken = 0, .added = {u"STRASSE 9", u"Errands"}},
      {.name = "at the end", .at = 9, .taken = 2, .added = {u"Kelvin plans"}},
      {.name = "into an empty list", .at = 0, .taken = 0, .added = {u"Straße 5"}, .kept = 0},
      {.name = "every heading taken out", .at = 0, .taken = 3, .added = {}, .kept = 3},
  };
  for (const Splice& splice : splices) {
    SCOPED_TRACE(splice.name);
    HeadingListBox box;
    box.headings.emplace();
    for (std::size_t k = 0; k < splice.kept; ++k) {
      box.headings->push_back({.line = static_cast<int64_t>(k), .text = headings[k]});
    }
    // The index by position is filed before the splice.
    static_cast<void>(headingsContaining(box, HeadingClause(u"plans"), box.headings->size()));
    std::vector<kf::Text> now(headings.begin(),
                              headings.begin() + static_cast<std::ptrdiff_t>(splice.kept));
    const auto at = static_cast<std::ptrdiff_t>(splice.at);
    const auto taken = static_cast<std::ptrdiff_t>(splice.taken);
    now.erase(now.begin() + at, now.begin() + at + taken);
    now.insert(now.begin() + at, splice.added.begin(), splice.added.end());
    auto& list = *box.headings;
    list.erase(list.begin() + at, list.begin() + at + taken);
    for (std::size_t k = 0; k < splice.added.size(); ++k) {
      list.insert(list.begin() + at + static_cast<std::ptrdiff_t>(k),
                  HeadingListBox::Heading{.line = 0, .text = splice.added[k]});
    }
    spliceFoldedHeadings(box, splice.at, splice.taken, splice.added.size());
    for (const kf::Text& text : clauses) {
      SCOPED_TRACE(kf::toUtf8(text));
      std::vector<std::size_t> expected;
      for (std::size_t k = 0; k < now.size(); ++k) {
        if (kf::localizedCiContains(now[k], text)) expected.push_back(k);
      }
      EXPECT_EQ(headingsContaining(box, HeadingClause(text), now.size()), expected);
    }
  }
}

// A heading renamed on its own line, as typing in it does: the box keeps its index by position,
// and the headings found for each clause are those the locale-aware search admits in the renamed
// list, whether the new words fold alike, differently or to nothing.
TEST(HeadingClause, headingsContainingAnswersAlikeOnceAHeadingIsRenamedInPlace) {
  struct Rename {
    const char* name;
    std::size_t at;
    kf::Text text;
  };
  const Rename renames[] = {
      {.name = "a letter typed", .at = 2, .text = u"Garden \u2014 week 56"},
      {.name = "words only folding finds", .at = 9, .text = u"Stra\u00dfe plans"},
      {.name = "the first heading", .at = 0, .text = u"Kelvin"},
      {.name = "the empty heading given words", .at = 10, .text = u"STRASSE"},
      {.name = "a heading emptied", .at = 3, .text = u""},
      {.name = "the same words", .at = 5, .text = u"O\uFB00ice"},
  };
  for (const Rename& rename : renames) {
    SCOPED_TRACE(rename.name);
    HeadingListBox box;
    box.headings.emplace();
    for (std::size_t k = 0; k < headings.size(); ++k) {
      box.headings->push_back({.line = static_cast<int64_t>(k), .text = headings[k]});
    }
    // The index by position is filed before the edit.
    static_cast<void>(headingsContaining(box, HeadingClause(u"plans"), box.headings->size()));
    const auto line = static_cast<int64_t>(rename.at);
    followEntryEdit(box, item(line, ItemType::heading, headings[rename.at]),
                    item(line, ItemType::heading, rename.text));
    ASSERT_TRUE(box.headings.has_value());
    EXPECT_TRUE(box.foldedTrigrams.has_value());
    std::vector<kf::Text> now = headings;
    now[rename.at] = rename.text;
    for (const kf::Text& text : clauses) {
      SCOPED_TRACE(kf::toUtf8(text));
      std::vector<std::size_t> expected;
      for (std::size_t k = 0; k < now.size(); ++k) {
        if (kf::localizedCiContains(now[k], text)) expected.push_back(k);
      }
      EXPECT_EQ(headingsContaining(box, HeadingClause(text), now.size()), expected);
    }
  }
}

Entry completion(int64_t line, kf::Text content, kf::Text clause, markup::DirectiveScope scope) {
  Entry entry = item(line, ItemType::completion, std::move(content));
  entry.setScopeLocation(std::move(clause));
  entry.directiveScope = scope;
  return entry;
}

// Item and block completions whose clause names a section only through folding (or only seems
// to): the target is completed exactly when the locale-aware search admits its heading.
TEST(HeadingClause, completionsTakeTheSectionsTheirClauseNames) {
  struct Case {
    kf::Text heading;
    kf::Text clause;
    bool admitted;
  };
  const Case cases[] = {
      {.heading = u"Straße", .clause = u"STRASSE", .admitted = true},
      {.heading = u"Maße", .clause = u"mas", .admitted = false},
      {.heading = u"Cafe\u0301 plans", .clause = u"café", .admitted = true},
      {.heading = u"Garden \u2014 week 5", .clause = u"garden \u2014 WEEK", .admitted = true},
      {.heading = u"Garden \u2014 week 5", .clause = u"garden - week", .admitted = false},
      {.heading = u"O\uFB00ice", .clause = u"office", .admitted = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << kf::toUtf8(c.heading) << " @ " << kf::toUtf8(c.clause));
    ASSERT_EQ(kf::localizedCiContains(c.heading, c.clause), c.admitted);
    const std::vector<Entry> entries{
        heading(0, u"Elsewhere"),
        task(1, u"call bob"),
        blockTask(2, u"socks", u"Trip", u"g1"),
        heading(3, c.heading),
        task(4, u"call bob"),
        blockTask(5, u"shirts", u"Trip", u"g2"),
        heading(6, u"Later"),
        completion(7, u"call bob", c.clause, markup::DirectiveScope::item),
        completion(8, u"trip", c.clause, markup::DirectiveScope::block),
    };
    for (const bool useIndex : {false, true}) {
      SCOPED_TRACE(useIndex ? "index" : "linear");
      const Result result = resolve(entries, {.useIndexCaches = useIndex, .useIndex = useIndex});
      const ActionLineState expected =
          c.admitted ? ActionLineState::matched : ActionLineState::noMatch;
      EXPECT_EQ(result.actionLineStates.at(7), expected);
      EXPECT_EQ(result.actionLineStates.at(8), expected);
      if (c.admitted) {
        EXPECT_EQ(result.primaryRefs.at(7), Ref::resolved(4));
        EXPECT_EQ(result.primaryRefs.at(8), Ref::resolved(5));
      }
    }
  }
}

}  // namespace heading_clause_test
}  // namespace kestrow::resolution::ResolutionCore
