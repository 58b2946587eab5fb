/*
 * Checks the matching of typed query words against candidate word lists, where a query word may be
 * the beginning of a candidate word. A text is first cut into folded words; an ordered prefix test
 * then tells which candidates match, and from there one path settles on a single match, an
 * ambiguity or none, while another scores and ranks. The decision is run over owned, borrowed and
 * shared lists, which must agree. A separate adaptive test filters whole texts line by line and is
 * compared with a plain restatement of its rule.
 */
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/markup/SharedWordList.h"
#include "core/search/FuzzyMatcher.h"
#include "platform/base/CaseFold.h"
#include "platform/base/Text.h"
#include "platform/base/Unicode.h"
#include "platform/base/Whitespace.h"

namespace kestrow::search {

// Readable failures for results (found by gtest through argument-dependent lookup).
void PrintTo(const MatchResult& result, std::ostream* out) {
  if (const auto* matched = std::get_if<MatchResult::Matched>(&result.value)) {
    *out << "matched(" << matched->index << ")";
  } else if (const auto* ambiguous = std::get_if<MatchResult::Ambiguous>(&result.value)) {
    *out << "ambiguous(";
    for (int64_t index : ambiguous->indices) *out << index << " ";
    *out << ")";
  } else {
    *out << "noMatch";
  }
}

namespace {

using kf::Text;
using kf::toUtf8;

// Brackets keep the word boundaries visible in a failure trace: one word "a b" prints as [a b],
// two words as [a][b].
std::string joined(const WordList& words) {
  std::string text;
  for (const auto& word : words) text += "[" + toUtf8(word) + "]";
  return text;
}

// EXPECT_EQ compares the doubles bit for bit in value, so the expected sums are grouped as the
// formula groups them; adding the terms in another order could change the last digit. With n = 2
// the terms are 0.5, 1.5 and about 0.929, which gives 2.929.
TEST(FuzzyMatcherScore, followsTheWeightingOfLengthPlacementAndCoverage) {
  // 1/n + Σ 1/(place + 1) + Σ length(query word) / length(candidate word), in that order.
  const auto twoWords = FuzzyMatcher::score({u"pro", u"pl"}, {u"project", u"plan"});
  ASSERT_TRUE(twoWords);
  EXPECT_EQ(*twoWords, 1.0 / 2 + (1.0 + 1.0 / 2) + (3.0 / 7 + 2.0 / 4));
  EXPECT_DOUBLE_EQ(*twoWords, 2.9285714285714284);

  // The extra word costs twice: n grows from 2 to 3, and "plan" moves from place 1 to place 2, so
  // its share falls from 1/2 to 1/3. Coverage is unchanged.
  const auto skipped = FuzzyMatcher::score({u"pro", u"pl"}, {u"project", u"x", u"plan"});
  ASSERT_TRUE(skipped);
  EXPECT_EQ(*skipped, 1.0 / 3 + (1.0 + 1.0 / 3) + (3.0 / 7 + 2.0 / 4));
  EXPECT_DOUBLE_EQ(*skipped, 2.5952380952380953);
  EXPECT_GT(*twoWords, *skipped);
}

// An absent score differs from a low one: a caller must test the optional before reading it. A
// candidate without words has none, even for an empty query, so 1/n is never taken with n = 0.
TEST(FuzzyMatcherScore, isAbsentUnlessEveryQueryWordIsPlacedInOrder) {
  EXPECT_EQ(FuzzyMatcher::score({u"a"}, {}), std::nullopt);
  EXPECT_EQ(FuzzyMatcher::score({}, {}), std::nullopt);
  // Without query words both sums are empty and 1/n alone remains. The prefix test answers false
  // for the same empty query, so the two are not interchangeable there.
  EXPECT_EQ(FuzzyMatcher::score({}, {u"a", u"b", u"c"}), 1.0 / 3);
  EXPECT_EQ(FuzzyMatcher::score({u"plan", u"pro"}, {u"project", u"plan"}), std::nullopt);
  // A placed word is used up: the second "a" must look after "apple" and finds nothing, while in
  // the next line it finds "apricot".
  EXPECT_EQ(FuzzyMatcher::score({u"a", u"a"}, {u"apple"}), std::nullopt);
  EXPECT_TRUE(FuzzyMatcher::score({u"a", u"a"}, {u"apple", u"apricot"}));
}

// Folding decides whether a word is placed, but the lengths in the coverage term come from the
// words as they were passed in.
TEST(FuzzyMatcherScore, foldsBothSidesButCountsTheWordsAsGiven) {
  // Case, accents and the final sigma do not decide a placement.
  EXPECT_EQ(FuzzyMatcher::score({u"PRO"}, {u"Project"}), 1.0 + 1.0 + 3.0 / 7);
  EXPECT_TRUE(FuzzyMatcher::score({u"οδος"}, {u"ΟΔΌΣ"}));
  EXPECT_TRUE(FuzzyMatcher::score({u"οδός"}, {u"οδοσ"}));
  // "e" + combining acute is one character of two code units: coverage 1/5, not 2/5.
  EXPECT_EQ(FuzzyMatcher::score({u"e\u0301"}, {u"\u00e9cole"}), 1.0 + 1.0 + 1.0 / 5);
}

// Scores play no part in this decision. For "pro", the candidates {pro} and {project} would score
// differently, yet both are listed as ambiguous because two candidates are exact. Exactly one
// exact candidate among the matches settles the tie; none or several leave it open.
TEST(FuzzyMatcherDecision, settlesTiesOnlyWithASingleExactCandidate) {
  struct Case {
    const char* name;
    Text query;
    std::vector<WordList> candidates;
    MatchResult expected;
  };
  // The "Crème" case fixes a precondition for callers: the query is folded to "creme", but the
  // word lists are compared as they stand. {Creme} therefore does not match, and lists must be
  // folded before they are passed in.
  const Case cases[] = {
      {.name = "the only exact match wins a tie",
       .query = u"project",
       .candidates = {{u"project", u"plan"}, {u"project"}},
       .expected = MatchResult::matched(1)},
      {.name = "two exact matches stay ambiguous",
       .query = u"call mom",
       .candidates = {{u"call", u"mom"}, {u"call", u"mom"}},
       .expected = MatchResult::ambiguous({0, 1})},
      {.name = "prefix ties are ambiguous",
       .query = u"call",
       .candidates = {{u"call", u"mom"}, {u"call", u"mom"}},
       .expected = MatchResult::ambiguous({0, 1})},
      {.name = "ambiguity lists every prefix match, not only the exact ones",
       .query = u"pro",
       .candidates = {{u"pro"}, {u"x"}, {u"project"}, {u"pro"}},
       .expected = MatchResult::ambiguous({0, 2, 3})},
      {.name = "a word may be skipped",
       .query = u"buy milk",
       .candidates = {{u"buy", u"oat", u"milk"}},
       .expected = MatchResult::matched(0)},
      {.name = "order is kept",
       .query = u"buy milk",
       .candidates = {{u"milk", u"buy"}},
       .expected = MatchResult::noMatch()},
      {.name = "a candidate word serves one query word",
       .query = u"a a",
       .candidates = {{u"apple"}, {u"apple", u"apricot"}},
       .expected = MatchResult::matched(1)},
      {.name = "the query is folded, candidate words are not",
       .query = u"Crème",
       .candidates = {{u"Creme"}, {u"creme"}},
       .expected = MatchResult::matched(1)},
      {.name = "a candidate without words is skipped",
       .query = u"x",
       .candidates = {{}, {u"xylophone"}},
       .expected = MatchResult::matched(1)},
      {.name = "a query of separators has no words",
       .query = u"--",
       .candidates = {{u"a"}},
       .expected = MatchResult::noMatch()},
      {.name = "no candidates",
       .query = u"a",
       .candidates = {},
       .expected = MatchResult::noMatch()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FuzzyMatcher::match(c.query, c.candidates), c.expected);
  }
}

// A candidate matches when its words or its display words match, each list taken by itself. Absent
// and empty display words both add nothing.
TEST(FuzzyMatcherDecision, matchesAndSettlesThroughDisplayWords) {
  // A link's target words and its label: the label words match when the target words do not.
  EXPECT_EQ(FuzzyMatcher::match(u"pay", {{u"t", u"1"}}, {WordList{u"pay", u"rent"}}),
            MatchResult::matched(0));
  // Words may be empty as long as the display words match; a candidate is not dropped just because
  // its first list is empty.
  EXPECT_EQ(FuzzyMatcher::match(u"pay", {{}}, {WordList{u"pay"}}), MatchResult::matched(0));
  EXPECT_EQ(FuzzyMatcher::match(u"pay", {{u"t"}}, {std::nullopt}), MatchResult::noMatch());
  EXPECT_EQ(FuzzyMatcher::match(u"pay", {{u"t"}}, {WordList{}}), MatchResult::noMatch());
  // Exactness through display words settles a tie.
  EXPECT_EQ(FuzzyMatcher::match(u"pay", {{u"payday"}, {u"t"}}, {std::nullopt, WordList{u"pay"}}),
            MatchResult::matched(1));
  // One candidate is exact by its words and the other by its label. Both kinds count the same, so
  // there are two exact ones and no winner.
  EXPECT_EQ(FuzzyMatcher::match(u"pay", {{u"pay"}, {u"t"}}, {std::nullopt, WordList{u"pay"}}),
            MatchResult::ambiguous({0, 1}));
  // A display list that is too short is read as absent display words, never past its end.
  EXPECT_EQ(FuzzyMatcher::match(u"pay", {{u"t"}, {u"pay"}}, {}), MatchResult::matched(1));
  EXPECT_EQ(FuzzyMatcher::rankedMatches(u"pay", {{u"t"}, {u"pay"}}, {}, 5).size(), 1u);
}

TEST(FuzzyMatcherDecision, overBorrowedListsDecidesAsOverOwnedOnes) {
  // The borrowed form is what the resolver matches its pools with: it must settle every case
  // exactly as the owned form does, display words and their absence included.
  struct Case {
    const char* name;
    Text query;
    std::vector<WordList> words;
    std::vector<std::optional<WordList>> display;
  };
  // Each row gives as many display entries as word lists, since the loop below indexes both by the
  // same i.
  const Case cases[] = {
      {.name = "an exact candidate settles a tie",
       .query = u"project",
       .words = {{u"project", u"plan"}, {u"project"}},
       .display = {std::nullopt, std::nullopt}},
      {.name = "two exact candidates stay ambiguous",
       .query = u"call mom",
       .words = {{u"call", u"mom"}, {u"call", u"mom"}},
       .display = {std::nullopt, std::nullopt}},
      {.name = "only the display words match",
       .query = u"pay",
       .words = {{u"t", u"1"}, {u"x"}},
       .display = {WordList{u"pay", u"rent"}, std::nullopt}},
      {.name = "exact display words settle a tie",
       .query = u"pay",
       .words = {{u"payday"}, {u"t"}},
       .display = {std::nullopt, WordList{u"pay"}}},
      {.name = "exact words and exact display words tie",
       .query = u"pay",
       .words = {{u"pay"}, {u"t"}},
       .display = {std::nullopt, WordList{u"pay"}}},
      {.name = "empty display words match nothing",
       .query = u"pay",
       .words = {{u"t"}, {}},
       .display = {WordList{}, WordList{}}},
      {.name = "canonically equivalent words",
       .query = u"e\u0301cole",
       .words = {{u"\u00e9cole"}, {u"ecole"}},
       .display = {std::nullopt, WordList{u"e\u0301cole"}}},
      {.name = "order is kept and words are not reused",
       .query = u"a a",
       .words = {{u"apple"}, {u"apple", u"apricot"}, {u"b"}},
       .display = {WordList{u"a", u"b"}, std::nullopt, WordList{u"apt", u"art"}}},
      {.name = "a query without words",
       .query = u"--",
       .words = {{u"a"}},
       .display = {WordList{u"a"}}},
      {.name = "no candidates", .query = u"a", .words = {}, .display = {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The pointers refer to lists inside the case, which outlives them. A null pointer stands for
    // absent display words.
    std::vector<const WordList*> words;
    std::vector<const WordList*> display;
    for (std::size_t i = 0; i < c.words.size(); ++i) {
      words.push_back(&c.words[i]);
      // An empty list keeps a real pointer and only an absent one becomes null, so the two stay
      // distinct in the borrowed form.
      display.push_back(c.display[i] ? &*c.display[i] : nullptr);
    }
    EXPECT_EQ(FuzzyMatcher::match(c.query, words, display),
              FuzzyMatcher::match(c.query, c.words, c.display));
    // Without display words the borrowed form is the plain decision over the words.
    const std::vector<const WordList*> none(c.words.size(), nullptr);
    EXPECT_EQ(FuzzyMatcher::match(c.query, words, none), FuzzyMatcher::match(c.query, c.words));
    // Over the candidates that match, settling alone decides as matching does.
    const WordList queryWords = FuzzyMatcher::words(c.query);
    std::vector<const WordList*> matchingWords;
    std::vector<const WordList*> matchingDisplay;
    // Builds the input that settling expects: only candidates that match by words or display
    // words, with the two lists kept in step.
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (FuzzyMatcher::isOrderedPrefixMatch(queryWords, *words[i]) ||
          (display[i] != nullptr && FuzzyMatcher::isOrderedPrefixMatch(queryWords, *display[i]))) {
        matchingWords.push_back(words[i]);
        matchingDisplay.push_back(display[i]);
      }
    }
    // The comparison is with a match over the same filtered lists, because a result index is a
    // position in the lists passed in. For "a a", candidates 1 and 2 of three match and sit at 0
    // and 1 here. A caller that filters first must map the index back.
    EXPECT_EQ(FuzzyMatcher::settleAmongMatches(c.query, matchingWords, matchingDisplay),
              FuzzyMatcher::match(c.query, matchingWords, matchingDisplay));

    // The shared lists the resolution's candidates hold decide as the vectors do.
    std::vector<markup::SharedWordList> sharedWords(c.words.begin(), c.words.end());
    std::vector<std::optional<markup::SharedWordList>> sharedDisplay;
    for (const auto& list : c.display) {
      sharedDisplay.push_back(list ? std::optional<markup::SharedWordList>(*list) : std::nullopt);
    }
    std::vector<const markup::SharedWordList*> sharedWordPointers;
    std::vector<const markup::SharedWordList*> sharedDisplayPointers;
    std::vector<const markup::SharedWordList*> matchingShared;
    std::vector<const markup::SharedWordList*> matchingSharedDisplay;
    for (std::size_t i = 0; i < sharedWords.size(); ++i) {
      // Again null for absent, the address of the stored list otherwise.
      const markup::SharedWordList* shown = sharedDisplay[i] ? &*sharedDisplay[i] : nullptr;
      sharedWordPointers.push_back(&sharedWords[i]);
      sharedDisplayPointers.push_back(shown);
      // Checked per candidate before the decisions are compared, so a difference between the list
      // types shows up at the word list that causes it.
      EXPECT_EQ(FuzzyMatcher::isOrderedPrefixMatch(queryWords, sharedWords[i]),
                FuzzyMatcher::isOrderedPrefixMatch(queryWords, c.words[i]));
      if (FuzzyMatcher::isOrderedPrefixMatch(queryWords, sharedWords[i]) ||
          (shown != nullptr && FuzzyMatcher::isOrderedPrefixMatch(queryWords, *shown))) {
        matchingShared.push_back(&sharedWords[i]);
        matchingSharedDisplay.push_back(shown);
      }
    }
    EXPECT_EQ(FuzzyMatcher::match(c.query, sharedWordPointers, sharedDisplayPointers),
              FuzzyMatcher::match(c.query, c.words, c.display));
    EXPECT_EQ(FuzzyMatcher::settleAmongMatches(c.query, matchingShared, matchingSharedDisplay),
              FuzzyMatcher::settleAmongMatches(c.query, matchingWords, matchingDisplay));
    // This form takes the query words instead of the query text, for a caller that has cut them
    // already; the result must not depend on which one is used.
    EXPECT_EQ(
        FuzzyMatcher::settleAmongMatchesOfWords(queryWords, matchingShared, matchingSharedDisplay),
        FuzzyMatcher::settleAmongMatches(c.query, matchingWords, matchingDisplay));
  }
}

// Given plain texts, matching cuts and folds the candidates itself, so no prepared lists are
// needed. "project" begins a word in notes 0 and 1 but is exact only for 1, while "pr pl" needs
// two words in order and leaves only 0.
TEST(FuzzyMatcherDecision, overTextsFoldsTheCandidates) {
  const std::vector<Text> notes = {u"Project Plan", u"project", u"Crème brûlée"};
  EXPECT_EQ(FuzzyMatcher::match(u"project", notes), MatchResult::matched(1));
  EXPECT_EQ(FuzzyMatcher::match(u"pr pl", notes), MatchResult::matched(0));
  EXPECT_EQ(FuzzyMatcher::match(u"CREME BRU", notes), MatchResult::matched(2));
  EXPECT_EQ(FuzzyMatcher::match(u"plan project", notes), MatchResult::noMatch());
}

// Unlike score, the ordered test folds nothing: "Pro" does not begin "project". It does treat a
// composed and a decomposed "é" as equal, in either direction.
TEST(FuzzyMatcherPrefix, comparesWholeCharactersUnderCanonicalEquivalence) {
  struct Case {
    WordList query;
    WordList candidate;
    bool ordered;  // isOrderedPrefixMatch: plain, no folding
  };
  const Case cases[] = {
      {.query = {u"pro", u"pl"}, .candidate = {u"project", u"plan"}, .ordered = true},
      {.query = {u"Pro"}, .candidate = {u"project"}, .ordered = false},
      {.query = {}, .candidate = {u"project"}, .ordered = false},
      {.query = {u"p"}, .candidate = {}, .ordered = false},
      {.query = {u"e\u0301"}, .candidate = {u"\u00e9cole"}, .ordered = true},
      {.query = {u"\u00e9"}, .candidate = {u"e\u0301cole"}, .ordered = true},
      // "e" does not begin "é" written with a combining accent: it is not a whole character.
      {.query = {u"e"}, .candidate = {u"e\u0301cole"}, .ordered = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.query) + " in " + joined(c.candidate));
    EXPECT_EQ(FuzzyMatcher::isOrderedPrefixMatch(c.query, c.candidate), c.ordered);
    EXPECT_EQ(FuzzyMatcher::isOrderedPrefixMatch(c.query, markup::SharedWordList(c.candidate)),
              c.ordered);
  }
  // This form takes a text as its second argument and folds both sides. A query word must start at
  // a word start, so "ject" does not match "project".
  EXPECT_TRUE(FuzzyMatcher::matches({u"Pro"}, u"the PROJECT"));
  EXPECT_TRUE(FuzzyMatcher::matches({u"οδος"}, u"ΟΔΌΣ"));
  EXPECT_FALSE(FuzzyMatcher::matches({u"ject"}, u"project"));
  EXPECT_FALSE(FuzzyMatcher::matches({}, u"project"));
  EXPECT_FALSE(FuzzyMatcher::matches({u"a"}, u" -- "));
}

// The order has to be total for the result to be stable: candidates 0 and 3 hold the same words
// and score the same, and the lower index goes first.
TEST(FuzzyMatcherRanking, ordersByScoreThenIndexAndCutsAtTheLimit) {
  const std::vector<WordList> candidates = {
      {u"project", u"x", u"plan"},  // 2.595…
      {u"nothing"},                 // no score
      {u"project", u"plan"},        // 2.928…
      {u"project", u"x", u"plan"},  // ties with 0
  };
  const auto all = FuzzyMatcher::rankedMatches(u"pro pl", candidates, 10);
  // The limit of 10 is larger than the number of matches; candidates without a score are left out,
  // not listed with zero.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].index, 2);
  EXPECT_EQ(all[0].score, *FuzzyMatcher::score({u"pro", u"pl"}, candidates[2]));
  EXPECT_EQ(all[1].index, 0);
  EXPECT_EQ(all[2].index, 3);
  EXPECT_EQ(all[1].score, all[2].score);

  const auto two = FuzzyMatcher::rankedMatches(u"pro pl", candidates, 2);
  // A smaller limit must give the head of the full ranking, so the cut comes after the ordering
  // and not while candidates are gathered.
  EXPECT_EQ(two, std::vector(all.begin(), all.begin() + 2));
  EXPECT_TRUE(FuzzyMatcher::rankedMatches(u"pro pl", candidates, 0).empty());
  EXPECT_TRUE(FuzzyMatcher::rankedMatches(u" -- ", candidates, 10).empty());
}

// The two lists are scored apart and the higher score counts; they are not joined, which would
// raise n and lower the 1/n term.
TEST(FuzzyMatcherRanking, takesTheBetterOfWordsAndDisplayWords) {
  const std::vector<WordList> words = {{u"t", u"1"}, {u"pay", u"the", u"rent"}, {u"payroll"}};
  const std::vector<std::optional<WordList>> display = {WordList{u"pay"}, std::nullopt,
                                                        WordList{u"x"}};
  const auto ranked = FuzzyMatcher::rankedMatches(u"pay", words, display, 5);
  ASSERT_EQ(ranked.size(), 3u);
  // Display words alone give candidate 0 the best score; its own words give it none.
  EXPECT_EQ(ranked[0], (FuzzyMatcher::RankedMatch{.index = 0, .score = 1.0 + 1.0 + 1.0}));
  EXPECT_EQ(ranked[1].index, 2);  // 1 + 1 + 3/7
  EXPECT_EQ(ranked[2].index, 1);  // 1/3 + 1 + 1

  // Over texts the words are folded first, so "PAY" scores 3 against "pay" and about 2.33 against
  // "Pay the rent", which has three words.
  const std::vector<Text> texts = {u"Pay the rent", u"pay"};
  const auto byText = FuzzyMatcher::rankedMatches(u"PAY", texts, 5);
  ASSERT_EQ(byText.size(), 2u);
  EXPECT_EQ(byText[0].index, 1);
  EXPECT_EQ(byText[1].index, 0);
}

// The limit lies at two characters after trimming. "ab" is short and no word starts with it, so it
// fails; "pha" is long enough to be found inside "Alpha". "a b" has three characters counting the
// space and is searched as one piece of text across the word gap.
TEST(FuzzyMatcherAdaptive, looksForLongQueriesAnywhereAndShortOnesAtWordStarts) {
  struct Case {
    Text query;
    Text target;
    bool expected;
  };
  // The padded "be" shows why trimming comes before counting: untrimmed it would have five
  // characters and be looked up with its blanks. "--" is short and yields no words, so it fails
  // although the target contains it.
  const Case cases[] = {
      {.query = u"ab", .target = u"Alpha beta", .expected = false},
      {.query = u"be", .target = u"Alpha beta", .expected = true},
      {.query = u"pha", .target = u"Alpha beta", .expected = true},
      {.query = u"PHA B", .target = u"Alpha beta", .expected = true},
      {.query = u" \tbe\u00a0", .target = u"Alpha beta", .expected = true},
      {.query = u"é", .target = u"Les Écoles", .expected = true},
      {.query = u"  ", .target = u"Alpha beta", .expected = false},
      {.query = u"--", .target = u"Alpha--beta", .expected = false},
      {.query = u"a b", .target = u"Alpha beta", .expected = true},
      {.query = u"zeta", .target = u"Alpha beta", .expected = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toUtf8(c.query));
    EXPECT_EQ(FuzzyMatcher::adaptiveMatch(c.query, c.target), c.expected);
  }
}

// The rule of the note-list filter written out over the general folding and containment, line
// by line: what the one-pass test over a whole text must agree with.
bool matchesALineByTheRule(kf::TextView query, kf::TextView text) {
  const kf::TextView trimmed = kf::trimmedView(query);
  // Must come before the length check: a blank query is an answer of no match, not a search for an
  // empty string.
  if (trimmed.empty()) return false;
  for (const kf::TextView line : FuzzyMatcher::nonEmptyLines(text)) {
    // Counts characters, not code units, so an accent written as a combining mark does not push a
    // two-character query over the limit.
    const bool matched = kf::charCount(trimmed) > 2
                             ? kf::localizedCiContains(line, trimmed)
                             : FuzzyMatcher::matches(FuzzyMatcher::words(trimmed), line);
    if (matched) return true;
  }
  return false;
}

// The pairs of texts and queries aim at line edges. "ta\ngamma" occurs in the first text but in
// none of its single lines, so it must not match; "follow up" matches the text with a space and
// not the one with a line break.
TEST(FuzzyMatcherAdaptive, aWholeTextMatchesWhenOneOfItsLinesDoes) {
  const Text texts[] = {
      u"Alpha beta\ngamma delta",
      u"one\r\ntwo\rthree\vfour\ffive",
      u"x-ray_vision/alpha.beta@gamma",
      u"\n\n  \n",
      u"",
      u"MiXeD CaSe Words\n",
      u"Crème brûlée\nCREME\u2028Brûlé",
      u"tab\there and\u00a0nbsp",
      u"follow\nup item",
      u"follow up item",
  };
  const Text queries[] = {
      u"a",     u"al",  u"ab",    u"be", u"al ga",     u"a d",       u"g d",   u"up",
      u"fo up", u"f u", u"-",     u"--", u" ",         u"pha",       u"ALPHA", u"beta g",
      u"o\r",   u"cre", u"cr",    u"br", u"brûlé",     u"e t",       u"ray v", u"x r",
      u"x v",   u"tw",  u"th fo", u"nb", u"and n",     u"follow up", u"w",     u"mixed",
      u"ca w",  u"é",   u"b",     u"ve", u"ta\ngamma", u"w\nup",
  };
  for (const Text& text : texts) {
    for (const Text& query : queries) {
      SCOPED_TRACE(toUtf8(query) + " in " + toUtf8(text));
      // One prepared query answers for the whole text and for its lines, so matching must leave
      // nothing behind that changes a later answer.
      const FuzzyMatcher::AdaptiveQuery prepared(query);
      EXPECT_EQ(prepared.matchesSomeLine(text), matchesALineByTheRule(query, text));
      // Repeats the check line by line, where the rule reduces to a single line; a failure here
      // but not above points at the line test and not at the cutting.
      for (const kf::TextView line : FuzzyMatcher::nonEmptyLines(text)) {
        EXPECT_EQ(prepared.matches(line), matchesALineByTheRule(query, line));
      }
    }
  }
}

// Because empty pieces are dropped, neither a trailing break nor a run of breaks adds a line, and
// a text of breaks alone gives an empty list.
TEST(FuzzyMatcherAdaptive, linesAreCutAtEveryLineBreakAndEmptyOnesDropped) {
  EXPECT_EQ(FuzzyMatcher::nonEmptyLines(u"a\r\nb\n\nc\u2029d\u0085e\vf\n"),
            (std::vector<kf::TextView>{u"a", u"b", u"c", u"d", u"e", u"f"}));
  EXPECT_TRUE(FuzzyMatcher::nonEmptyLines(u"\n\r\n").empty());
}

// The cut happens at / . @ _ and - besides whitespace; a comma, an apostrophe or a plus stays
// inside its word, so "hello," keeps its comma. Folding removes case and accents and turns the
// final sigma into the ordinary one, which gives all three Greek spellings the same word. Runs of
// separators produce no empty words.
TEST(FuzzyMatcherWords, cutsAtWhitespaceAndTheFiveSeparatorsAndFoldsEachPiece) {
  struct Case {
    Text text;
    WordList words;
  };
  const Case cases[] = {
      {.text = u"Hello World", .words = {u"hello", u"world"}},
      {.text = u"Crème Brûlée", .words = {u"creme", u"brulee"}},
      {.text = u"one@two", .words = {u"one", u"two"}},
      {.text = u"a/b_c-d.e", .words = {u"a", u"b", u"c", u"d", u"e"}},
      {.text = u"--a__b  ", .words = {u"a", u"b"}},
      {.text = u" -/. ", .words = {}},
      {.text = u"", .words = {}},
      {.text = u"hello, world!", .words = {u"hello,", u"world!"}},
      {.text = u"don't A+B", .words = {u"don't", u"a+b"}},
      {.text = u"\u0130stanbul", .words = {u"istanbul"}},
      {.text = u"ΟΔΟΣ οδος οδός", .words = {u"οδοσ", u"οδοσ", u"οδοσ"}},
      {.text = u"one\ttwo\r\nthree\u2028four\u00a0five",
       .words = {u"one", u"two", u"three", u"four", u"five"}},
      {.text = u"e\u0301te\u0301", .words = {u"ete"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toUtf8(c.text));
    EXPECT_EQ(FuzzyMatcher::words(c.text), c.words);
  }
}

// The question is asked for one whole character, which may take several code units: "\r\n" counts
// as one break, while a hyphen carrying a combining accent is another character and does not
// separate. The zero-width space and the byte order mark do not separate either.
TEST(FuzzyMatcherWords, answersTheSeparatorQuestionPerCharacter) {
  for (const kf::TextView separator :
       {u"/", u".", u"@", u"_", u"-", u" ", u"\t", u"\n", u"\r\n", u"\u00a0", u"\u3000"}) {
    SCOPED_TRACE(toUtf8(separator));
    EXPECT_TRUE(FuzzyMatcher::isWordBreak(separator));
  }
  for (const kf::TextView other : {u"a", u",", u"'", u"+", u"\u200b", u"\ufeff", u"-\u0301"}) {
    SCOPED_TRACE(toUtf8(other));
    EXPECT_FALSE(FuzzyMatcher::isWordBreak(other));
  }
}

// The key is the text exactly as passed in, capitals included, while the stored words are folded.
TEST(FuzzyMatcherWords, preLoweredConsultsAndFillsTheCallersCache) {
  std::unordered_map<Text, WordList> cache;
  EXPECT_EQ(FuzzyMatcher::wordsPreLowered(u"Buy Milk", cache), (WordList{u"buy", u"milk"}));
  ASSERT_EQ(cache.count(u"Buy Milk"), 1u);
  // Planting a wrong value proves that the second call reads the cache instead of cutting again.
  // An entry is returned as it stands, so whoever fills the cache by hand is answerable for what
  // it holds.
  cache[u"Buy Milk"] = {u"cached"};
  EXPECT_EQ(FuzzyMatcher::wordsPreLowered(u"Buy Milk", cache), WordList{u"cached"});
}

}  // namespace
}  // namespace kestrow::search
