/*
 * Builds small notes line by line, marks chosen references in them as resolved, and checks which
 * headings and which barrier line a DirectiveHeadingIndex reports for a directive on a given line.
 * Zero-based line numbers tie the helpers together: a note is written by line, items are looked up
 * by line, and candidates are compared by line. Tests that resolve references do so before they
 * construct the index. The last test restates the barrier rules as a plain walk over random notes
 * and compares both answers.
 */
#include <random>

#include <gtest/gtest.h>

#include "core/autocomplete/DirectiveHeadingIndex.h"
#include "core/document/DocumentNode.h"
#include "core/document/NodeRef.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::autocomplete {
namespace {

using document::NodeRef;
using Clause = DirectiveHeadingClause;

// A note of `count` plain lines with the given lines put in place.
kf::Text note(int count, const std::map<int, kf::Text>& lines) {
  kf::Text text;
  for (int n = 0; n < count; ++n) {
    if (n > 0) text += u'\n';
    const auto found = lines.find(n);
    text += found != lines.end() ? found->second : u"text " + kf::toUtf16(std::to_string(n));
  }
  return text;
}

// Hands out a mutable item from a const document, which is what lets `resolve` edit references in
// place. The walk has no early exit, so if several items start on the line, the last one visited
// is returned.
document::ItemNode& itemAt(const document::DocumentNode& document, int64_t line) {
  document::ItemNode* found = nullptr;
  document.forEachItem([&](document::ItemNode& item) {
    if (item.range().start.line == line) found = &item;
  });
  EXPECT_NE(found, nullptr) << "no item on line " << line;
  return *found;
}

// Resolves the reference of kind `Kind` of the item on `line` to the item on `targetLine`.
template <class Kind>
void resolve(const document::DocumentNode& document, int64_t line, int64_t targetLine) {
  // The two lines may be equal: the random test resolves an item to itself.
  const document::NodeID target = itemAt(document, targetLine).id();
  bool done = false;
  itemAt(document, line).modifyReferences([&](std::vector<NodeRef>& references) {
    for (auto& reference : references) {
      if (std::holds_alternative<Kind>(reference.kind.value)) {
        reference.target.value = NodeRef::Resolution::Resolved{target};
        done = true;
        // Leaves only the lambda, so the first reference of this kind changes, later ones keep
        // their state, and the assertion below still runs.
        return;
      }
    }
  });
  ASSERT_TRUE(done) << "no reference to resolve on line " << line;
}

// Keeps the order received, so each comparison made through it checks the ranking and duplicates
// as well as membership.
std::vector<int64_t> lines(const std::vector<DirectiveHeadingIndex::Candidate>& candidates) {
  std::vector<int64_t> result;
  for (const auto& candidate : candidates) result.push_back(candidate.line);
  return result;
}

TEST(DirectiveHeadingIndex, destinationsStopAtTheNearestRule) {
  const auto document = document::testing::build(note(40, {{5, u"# Alpha"},
                                                           {10, u"~"},
                                                           {12, u"# Beta"},
                                                           {20, u"~"},
                                                           {22, u"# Gamma"},
                                                           {30, u"_ ~ rule"}}));
  resolve<NodeRef::Kind::Removal>(*document, 30, 20);
  const DirectiveHeadingIndex index(*document, {});
  struct Case {
    Clause clause;
    int64_t line;
    std::vector<int64_t> expected;
  };
  const std::vector<Case> cases{
      {Clause::destination, 20, {12}},     {Clause::location, 20, {5, 12}},
      {Clause::destination, 25, {22}},      // barrier 20
      {Clause::destination, 30, {22}},      // the removal acts below its own line
      {Clause::destination, 31, {12, 22}},  // barrier 10 again
      {Clause::location, 31, {5, 12, 22}}, {Clause::destination, 11, {}},
      {Clause::destination, 5, {}},  // a heading on the directive's line is not above it
      {Clause::location, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.line) + (c.clause == Clause::location ? " location" : ""));
    EXPECT_EQ(lines(index.candidates(c.clause, c.line, u"", false)), c.expected);
  }
  EXPECT_EQ(index.barrierLine(25), 20);
  EXPECT_EQ(index.barrierLine(31), 10);
  // Rule 10 does not bar its own line and no rule precedes it; -1 stands for no barrier and is
  // below every line number.
  EXPECT_EQ(index.barrierLine(10), -1);
}

TEST(DirectiveHeadingIndex, onlyTheFirstResolvedRemovalOfAnEarlierRuleLiftsIt) {
  // The tree is built afresh from this text in each block, because `resolve` changes the document
  // it is given.
  const kf::Text text = note(40, {{10, u"~"}, {20, u"~"}, {30, u"_ ~ rule"}, {35, u"~"}});
  {
    const auto document = document::testing::build(text);
    resolve<NodeRef::Kind::Removal>(*document, 30, 10);  // the older rule: 20 still bars
    const DirectiveHeadingIndex index(*document, {});
    EXPECT_EQ(index.barrierLine(31), 20);
    // Rule 35 comes after the removal and bars again, whatever was lifted before it.
    EXPECT_EQ(index.barrierLine(39), 35);
  }
  {
    const auto document = document::testing::build(text);
    resolve<NodeRef::Kind::Removal>(*document, 30, 35);  // a rule below: nothing changes
    const DirectiveHeadingIndex index(*document, {});
    EXPECT_EQ(index.barrierLine(31), 20);
  }
  {
    const auto document = document::testing::build(text);  // unresolved
    const DirectiveHeadingIndex index(*document, {});
    EXPECT_EQ(index.barrierLine(31), 20);
  }
}

TEST(DirectiveHeadingIndex, writeToHeadingsAreDestinationsOnlyOnceResolved) {
  const auto document = document::testing::build(
      note(12, {{1, u"# Inbox"}, {3, u". # Weekly plan @ Inbox"}, {5, u". # Loose @ Nowhere"}}));
  resolve<NodeRef::Kind::WriteToDestination>(*document, 3, 1);
  const DirectiveHeadingIndex index(*document, {});
  // Stops the test if the list is empty, since `front()` needs an element.
  ASSERT_EQ(index.injectedDestinationHeadings().size(), 1u);
  const auto& injected = index.injectedDestinationHeadings().front();
  EXPECT_EQ(injected.line, 3);
  EXPECT_EQ(injected.displayLine, std::nullopt);
  EXPECT_EQ(lines(index.candidates(Clause::destination, 9, u"", false)),
            (std::vector<int64_t>{1, 3}));
  EXPECT_EQ(lines(index.candidates(Clause::destination, 9, u"wee", false)),
            (std::vector<int64_t>{3}));
  EXPECT_EQ(lines(index.candidates(Clause::location, 9, u"", false)), (std::vector<int64_t>{1}));
  EXPECT_EQ(lines(index.candidates(Clause::destination, 3, u"", false)), (std::vector<int64_t>{1}));
}

TEST(DirectiveHeadingIndex, queriesMatchWordPrefixesOfEveryForm) {
  const auto document = document::testing::build(note(12, {{1, u"# **Bold** plan"},
                                                           {2, u"# Crème brûlée"},
                                                           {3, u"#"},
                                                           {4, u"++"},
                                                           {5, u"# Inner"},
                                                           {6, u"++"},
                                                           {7, u"# Shown"}}));
  const DirectiveHeadingIndex index(*document, {{7, u"Displayed *words*"}});
  struct Case {
    kf::Text query;
    bool literal = false;
    std::vector<int64_t> expected;
  };
  const std::vector<Case> cases{
      {.query = u"bold", .expected = {1}},
      {.query = u"**bo", .literal = true, .expected = {1}},  // the raw word "**bold**"
      {.query = u"pl bo", .expected = {1}},                  // any order
      {.query = u"creme BRU", .expected = {2}},
      {.query = u"disp wor", .expected = {7}},
      {.query = u"sho", .expected = {7}},
      {.query = u" -/ ", .expected = {}},  // no words
      {.query = u"bold zzz", .expected = {}},
      {.query = u"", .expected = {1, 2, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.query));
    EXPECT_EQ(lines(index.candidates(Clause::location, 11, c.query, c.literal)), c.expected);
  }
  const auto& bold = index.sourceHeadings().front();
  EXPECT_EQ(bold.text, u"**Bold** plan");
  EXPECT_EQ(bold.markerStrippedWords, (std::vector<kf::Text>{u"bold", u"plan"}));
  // Both word lists are kept because a literal query such as "**bo" needs the markers that the
  // stripped words have lost.
  EXPECT_NE(bold.rawWords, bold.markerStrippedWords);
}

// Random notes of headings, rules, removals of rules and write-to headings, resolved at random:
// an empty query lists exactly what a direct walk over the tree finds.
TEST(DirectiveHeadingIndex, emptyQueryMatchesANaiveFilter) {
  // Plain text is listed twice, which makes it twice as likely as any other piece.
  const std::vector<kf::Text> pieces{u"# Head",          u"~",    u"_ ~ rule",
                                     u". # Made @ Head", u"text", u"text"};
  // A fixed seed repeats the same notes on every run, so a failing round can be reproduced from
  // its trace.
  std::mt19937 random(11);
  for (int round = 0; round < 60; ++round) {
    std::map<int, kf::Text> chosen;
    const int count = 5 + static_cast<int>(random() % 30);
    for (int n = 0; n < count; ++n) chosen[n] = pieces[random() % pieces.size()];
    const auto document = document::testing::build(note(count, chosen));
    std::vector<int64_t> rules;
    for (const auto& [n, piece] : chosen) {
      if (piece == u"~") rules.push_back(n);
    }
    std::map<int64_t, int64_t> removalTarget;
    std::set<int64_t> resolvedWrites;
    for (const auto& [n, piece] : chosen) {
      // The empty check must come first, as it guards the modulo below. About a third of the
      // removals stay unresolved, and a target may lie below its removal, which must then change
      // nothing.
      if (piece == u"_ ~ rule" && !rules.empty() && random() % 3 != 0) {
        removalTarget[n] = rules[random() % rules.size()];
        resolve<NodeRef::Kind::Removal>(*document, n, removalTarget[n]);
      } else if (piece == u". # Made @ Head" && random() % 2 == 0) {
        resolvedWrites.insert(n);
        resolve<NodeRef::Kind::WriteToDestination>(*document, n, n);
      }
    }
    const DirectiveHeadingIndex index(*document, {});
    // Runs one past the last line, so that a directive below the whole note is covered too.
    for (int64_t line = 0; line <= count; ++line) {
      // Rules in force above `line`, oldest first, rebuilt for every line. A removal can take one
      // out of the middle: with rules 2, 5 and 8, lifting 5 leaves 8 as the barrier.
      std::vector<int64_t> stack;
      for (const auto& [n, piece] : chosen) {
        if (n >= line) break;
        if (piece == u"~") stack.push_back(n);
        const auto removal = removalTarget.find(n);
        if (removal != removalTarget.end() && removal->second < n)
          std::erase(stack, removal->second);
      }
      const int64_t barrier = stack.empty() ? -1 : stack.back();
      std::vector<int64_t> location;
      std::vector<int64_t> destination;
      std::vector<int64_t> injected;
      for (const auto& [n, piece] : chosen) {
        if (line < 1 || n >= line) break;
        if (piece == u"# Head") {
          location.push_back(n);
          if (n > barrier) destination.push_back(n);
        }
        if (resolvedWrites.contains(n) && n > barrier) injected.push_back(n);
      }
      destination.insert(destination.end(), injected.begin(), injected.end());
      SCOPED_TRACE("round " + std::to_string(round) + " line " + std::to_string(line));
      EXPECT_EQ(lines(index.candidates(Clause::location, line, u"", false)), location);
      EXPECT_EQ(lines(index.candidates(Clause::destination, line, u"", false)), destination);
      // "he" starts "Head" but not "Made", so the expected list is the destinations without the
      // injected tail appended above.
      EXPECT_EQ(
          lines(index.candidates(Clause::destination, line, u"he", false)),
          std::vector<int64_t>(destination.begin(),
                               destination.end() - static_cast<std::ptrdiff_t>(injected.size())));
    }
  }
}

}  // namespace
}  // namespace kestrow::autocomplete
