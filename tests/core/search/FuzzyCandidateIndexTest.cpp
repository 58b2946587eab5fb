#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/search/FuzzyCandidateIndex.h"
#include "platform/base/Text.h"

namespace kestrow::search {
namespace {

// An identity whose hash sends every value to one of three: the index's table of identities then
// holds long probe runs, and removals inside them.
struct CrowdedID {
  int value = 0;
  bool operator==(const CrowdedID&) const = default;
};

}  // namespace
}  // namespace kestrow::search

template <>
struct std::hash<kestrow::search::CrowdedID> {
  std::size_t operator()(kestrow::search::CrowdedID id) const noexcept {
    return static_cast<std::size_t>(id.value % 3);
  }
};

namespace kestrow::search {
namespace {

using Index = FuzzyCandidateIndex<int>;
using Candidate = Index::Candidate;
using Words = std::vector<kf::Text>;

std::vector<int> idsOf(const std::vector<const Candidate*>& hits) {
  std::vector<int> ids;
  for (const auto* hit : hits) ids.push_back(hit->id);
  return ids;
}

Candidate make(int id, int64_t line, Words words, std::optional<Words> display = std::nullopt) {
  return {.id = id, .line = line, .words = std::move(words), .displayWords = std::move(display)};
}

TEST(FuzzyCandidateIndex, findsCandidatesWhateverTheirWordOrderInLineOrder) {
  const Index index({make(0, 3, {u"project", u"plan"}), make(1, 1, {u"plan", u"project"}),
                     make(2, 2, {u"project"}), make(3, 0, {u"pl", u"x"})});
  EXPECT_EQ(idsOf(index.superset(Words{u"pro", u"pl"}, std::nullopt)), (std::vector{1, 0}));
  EXPECT_EQ(idsOf(index.superset(Words{u"pl", u"pro"}, std::nullopt)), (std::vector{1, 0}));
  // Two query words may begin the same candidate word.
  EXPECT_EQ(idsOf(index.superset(Words{u"pro", u"p"}, std::nullopt)), (std::vector{1, 2, 0}));
  // Repeating a word does not ask for two candidate words.
  EXPECT_EQ(idsOf(index.superset(Words{u"x", u"x"}, std::nullopt)), (std::vector{3}));
  EXPECT_EQ(idsOf(index.superset(Words{u"", u"x", u""}, std::nullopt)), (std::vector{3}));
  EXPECT_TRUE(index.superset(Words{u"", u""}, std::nullopt).empty());
  EXPECT_TRUE(index.superset(Words{}, std::nullopt).empty());
  EXPECT_TRUE(index.superset(Words{u"pro", u"zz"}, std::nullopt).empty());
}

TEST(FuzzyCandidateIndex, restrictsQueriesToAHalfOpenLineWindow) {
  std::vector<Candidate> candidates;
  for (int line : {20, 9, 10, 19, 15}) candidates.push_back(make(line, line, {u"task"}));
  const Index index(candidates);
  const LineWindow window{.lowerBound = 10, .upperBound = 20};
  EXPECT_EQ(idsOf(index.superset(Words{u"ta"}, window)), (std::vector{10, 15, 19}));
  EXPECT_EQ(idsOf(index.superset(u"t", window)), (std::vector{10, 15, 19}));
  EXPECT_EQ(index.postingCount(u"ta", window), 3);
  EXPECT_EQ(index.postingCount(u"ta", std::nullopt), 5);
  EXPECT_TRUE(index.superset(u"t", LineWindow{.lowerBound = 30, .upperBound = 40}).empty());

  const auto& list = index.postings(u"task");
  EXPECT_EQ(Index::lineWindow(list, window), (IndexRange{.start = 1, .end = 4}));
  EXPECT_EQ(Index::lineWindow(list, std::nullopt), (IndexRange{.start = 0, .end = 5}));
  EXPECT_EQ(Index::lineWindow({}, window), (IndexRange{.start = 0, .end = 0}));
}

TEST(FuzzyCandidateIndex, returnsACandidateOnceWhenAPrefixHitsSeveralOfItsWords) {
  const Index index(
      {make(0, 5, {u"plan", u"planet"}), make(1, 2, {u"planet"}), make(2, 8, {u"plum"})});
  EXPECT_EQ(idsOf(index.superset(u"pl", std::nullopt)), (std::vector{1, 0, 2}));
  EXPECT_EQ(idsOf(index.superset(u"plan", std::nullopt)), (std::vector{1, 0}));
  // The estimate counts a candidate once per vocabulary word: an upper bound.
  EXPECT_EQ(index.postingCount(u"pl", std::nullopt), 4);
  EXPECT_EQ(index.postingCount(u"", std::nullopt), 0);
  EXPECT_TRUE(index.superset(u"", std::nullopt).empty());
}

TEST(FuzzyCandidateIndex, searchesDisplayWordsTogetherWithWords) {
  const Index index({make(0, 0, {u"t", u"1"}, Words{u"pay", u"rent"}),
                     make(1, 1, {u"rent"}, Words{}), make(2, 2, {u"pay"}, std::nullopt)});
  EXPECT_EQ(idsOf(index.superset(Words{u"pay"}, std::nullopt)), (std::vector{0, 2}));
  EXPECT_EQ(idsOf(index.superset(Words{u"t", u"rent"}, std::nullopt)), (std::vector{0}));
  EXPECT_EQ(index.sortedWords(), (Words{u"1", u"pay", u"rent", u"t"}));
}

TEST(FuzzyCandidateIndex, buildsASortedVocabularyWithLineOrderedPostings) {
  // Equal lines keep their input order; a word repeated in one candidate is posted once.
  const Index index({make(7, 4, {u"beta", u"beta"}), make(8, 1, {u"zebra", u"beta"}),
                     make(9, 4, {u"\u00e9t\u00e9", u"Beta"}), make(6, 1, {u"beta"})});
  EXPECT_EQ(index.sortedWords(), (Words{u"Beta", u"beta", u"zebra", u"\u00e9t\u00e9"}));
  std::vector<int> ids;
  for (const auto& posting : index.postings(u"beta")) {
    ids.push_back(posting.line * 100 + static_cast<int>(posting.candidate));
  }
  EXPECT_EQ(ids, (std::vector{100, 101, 402}));
  EXPECT_TRUE(index.postings(u"gamma").empty());
  EXPECT_EQ(index.count(), 4);
  ASSERT_NE(index.candidate(9), nullptr);
  EXPECT_EQ(index.line(*index.candidate(9)), 4);
  EXPECT_EQ(index.candidate(5), nullptr);
  // Canonically equivalent spellings are one vocabulary word.
  const Index decomposed({make(0, 0, {u"e\u0301te\u0301"}), make(1, 1, {u"\u00e9t\u00e9"})});
  EXPECT_EQ(decomposed.sortedWords().size(), 1u);
  EXPECT_EQ(idsOf(decomposed.superset(u"\u00e9", std::nullopt)), (std::vector{0, 1}));
}

// The vocabulary ascends by code point, which UTF-16 units do not follow past the surrogates:
// a character beyond U+FFFF comes after every other, and a prefix before what extends it.
TEST(FuzzyCandidateIndex, ordersTheVocabularyByCodePoint) {
  const Index index({make(0, 0, {u"\U0001F600", u"\uFFFD", u"\uE000x"}),
                     make(1, 1, {u"\uE000", u"\u00e9", u"z\U0001F600", u"z\uFFFD", u"z"})});
  EXPECT_EQ(index.sortedWords(), (Words{u"z", u"z\uFFFD", u"z\U0001F600", u"\u00e9", u"\uE000",
                                        u"\uE000x", u"\uFFFD", u"\U0001F600"}));
}

TEST(FuzzyCandidateIndex, answersEveryQueryEmptyWhenBuiltFromNothing) {
  const Index index(std::vector<Candidate>{});
  EXPECT_TRUE(index.sortedWords().empty());
  EXPECT_EQ(index.count(), 0);
  EXPECT_TRUE(index.superset(Words{u"a"}, std::nullopt).empty());
  EXPECT_TRUE(index.superset(u"a", LineWindow{.lowerBound = 0, .upperBound = 9}).empty());
  EXPECT_EQ(index.postingCount(u"a", std::nullopt), 0);
}

TEST(FuzzyCandidateIndex, keepsTheLastCandidateOfARepeatedIdentifier) {
  const Index index({make(1, 0, {u"first"}), make(1, 5, {u"second"})});
  EXPECT_EQ(index.count(), 1);
  EXPECT_EQ(index.candidate(1)->words, Words{u"second"});
}

// Candidates filed, refiled on their line, moved to another line and removed at random, their
// identities crowded into a few hash values: after every step each identity finds its own
// candidate or none, and at the end the index is the one a build from the current candidates
// gives.
TEST(FuzzyCandidateIndex, findsEveryIdentityWhenTheirHashesCollide) {
  using Crowded = FuzzyCandidateIndex<CrowdedID>;
  const Words vocabulary = {u"the", u"tea", u"plan", u"x"};
  std::mt19937 random(5);
  std::map<int, Crowded::Candidate> current;
  Crowded index(std::vector<Crowded::Candidate>{});
  for (int step = 0; step < 600; ++step) {
    SCOPED_TRACE(step);
    const int id = static_cast<int>(random() % 40);
    if (random() % 3 == 0) {
      index.remove({id});
      current.erase(id);
    } else {
      // Each identity on one of two lines of its own, so that a move files it in another slot.
      const Crowded::Candidate filed{.id = {id},
                                     .line = 2 * id + static_cast<int64_t>(random() % 2),
                                     .words = Words{vocabulary[random() % vocabulary.size()]}};
      index.upsert(filed);
      current.insert_or_assign(id, filed);
    }
    ASSERT_EQ(index.count(), static_cast<int64_t>(current.size()));
    for (int probe = 0; probe < 40; ++probe) {
      const Crowded::Candidate* found = index.candidate({probe});
      const auto expected = current.find(probe);
      ASSERT_EQ(found != nullptr, expected != current.end()) << "id " << probe;
      if (found != nullptr) {
        EXPECT_EQ(found->words, expected->second.words) << "id " << probe;
        EXPECT_EQ(index.line(*found), expected->second.line) << "id " << probe;
      }
    }
  }
  std::vector<Crowded::Candidate> built;
  for (const auto& [id, candidate] : current) built.push_back(candidate);
  EXPECT_TRUE(index == Crowded(built));
}

// Refiling a candidate on its own line patches only the lists of the words it changed; the index
// it leaves is the one a removal followed by the same upsert leaves, postings in order. Random
// edits of few words over few lines, so that words are shared, lists empty out and come back,
// and candidates stand on the same line as others (a refiled one may be behind them).
TEST(FuzzyCandidateIndex, anUpsertOnTheSameLineLeavesWhatARemovalAndUpsertDo) {
  const Words vocabulary = {u"the", u"tea", u"team", u"plan", u"pl\u00E9", u"ple\u0301", u"x"};
  std::mt19937 random(11);
  const auto someWords = [&] {
    Words words;
    for (int n = static_cast<int>(random() % 4); n > 0; --n) {
      words.push_back(vocabulary[random() % vocabulary.size()]);
    }
    return words;
  };
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    std::vector<Candidate> start;
    for (int id = 0; id < 8; ++id) start.push_back(make(id, id / 2, someWords()));
    Index patched(start);
    Index removedFirst(start);
    for (int step = 0; step < 40; ++step) {
      const int id = static_cast<int>(random() % 10);  // ids 8 and 9 start unfiled
      const Candidate* filed = patched.candidate(id);
      // Mostly the line it stands on, now and then another one.
      const int64_t line = filed != nullptr && random() % 4 != 0
                               ? patched.line(*filed)
                               : static_cast<int64_t>(random() % 5);
      std::optional<Words> display;
      if (random() % 3 == 0) display = someWords();
      const Candidate edited = make(id, line, someWords(), display);
      patched.upsert(edited);
      removedFirst.remove(id);
      removedFirst.upsert(edited);
      ASSERT_EQ(patched.sortedWords(), removedFirst.sortedWords()) << step;
      ASSERT_TRUE(patched == removedFirst) << step;
      for (const auto& word : patched.sortedWords()) {
        const auto& mine = patched.postings(word);
        const auto& theirs = removedFirst.postings(word);
        ASSERT_EQ(mine.size(), theirs.size());
        for (std::size_t i = 0; i < mine.size(); ++i) {
          ASSERT_EQ(mine[i].line, theirs[i].line);
          ASSERT_EQ(mine[i].candidate, theirs[i].candidate) << "the same slots, in the same order";
        }
      }
    }
  }
}

// Lines put in or taken out above some candidates move them: the index then answers as one built
// from the moved candidates. A word most candidates hold makes a long posting list and a rare one
// a short list, and candidates filed again after the build sit out of line order in their slots.
TEST(FuzzyCandidateIndex, shiftedLinesAnswerAsABuildFromTheMovedCandidates) {
  struct Case {
    int64_t from;
    int64_t delta;
  };
  const std::vector<Case> cases = {
      {.from = 0, .delta = 3},   {.from = 7, .delta = 1},   {.from = 8, .delta = -1},
      {.from = 20, .delta = 5},  {.from = 38, .delta = -1}, {.from = 40, .delta = 2},
      {.from = 100, .delta = 4},
  };
  const auto wordsOf = [](int id) {
    Words words = {u"the"};
    if (id % 3 == 0) words.push_back(u"team");
    if (id % 11 == 0) words.push_back(u"plan");
    return words;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "from " << c.from << " by " << c.delta);
    std::vector<Candidate> candidates;
    for (int id = 0; id < 20; ++id) candidates.push_back(make(id, 2 * id, wordsOf(id)));
    Index shifted(candidates);
    // Filed again in another order: their slots no longer follow their lines.
    for (int id : {15, 2, 9}) {
      shifted.remove(id);
      shifted.upsert(make(id, 2 * id, wordsOf(id)));
    }
    // Candidates stand on even lines: a move back by one meets none of those above.
    for (Candidate& candidate : candidates) {
      if (candidate.line >= c.from) candidate.line += c.delta;
    }
    shifted.shiftLines(c.from, c.delta);
    const Index built(candidates);
    EXPECT_TRUE(shifted == built);
    EXPECT_EQ(idsOf(shifted.superset(u"the", LineWindow{.lowerBound = 10, .upperBound = 30})),
              idsOf(built.superset(u"the", LineWindow{.lowerBound = 10, .upperBound = 30})));
  }
}

// What two indexes answer alike for one query: the hits of a prefix and of a word list, each hit
// with the line the index reads for it, and the estimate that picks the pivot word.
struct QueryAnswer {
  std::vector<std::pair<int, int64_t>> prefixHits;
  std::vector<std::pair<int, int64_t>> wordHits;
  int64_t estimate = 0;
  bool operator==(const QueryAnswer&) const = default;
};

QueryAnswer answer(const Index& index, const Words& query, std::optional<LineWindow> window) {
  const auto withLines = [&](const std::vector<const Candidate*>& hits) {
    std::vector<std::pair<int, int64_t>> lines;
    for (const auto* hit : hits) lines.emplace_back(hit->id, index.line(*hit));
    return lines;
  };
  return {.prefixHits = withLines(index.superset(query.front(), window)),
          .wordHits = withLines(index.superset(query, window)),
          .estimate = index.postingCount(query.front(), window)};
}

// Lines put in and taken out at the start, in the middle and past the end of the candidates,
// the candidates of lines taken out removed first, with candidates filed, refiled and removed
// between the shifts: after every step the index answers every query as one built from the
// candidates where they now stand. Enough steps that the recorded moves are folded into the
// stored lines several times, and candidates filed between two moves read only the later one.
TEST(FuzzyCandidateIndex, aShiftedIndexAnswersAsABuildFromTheMovedCandidates) {
  const Words vocabulary = {u"the", u"tea", u"team", u"plan", u"pl\u00E9", u"x"};
  const std::vector<Words> queries = {{u"t"},  {u"te"},       {u"team"},      {u"pl"},
                                      {u"x"},  {u"t", u"pl"}, {u"pl", u"te"}, {u"z"},
                                      {u"th"}, {u"tea", u"x"}};
  for (const unsigned seed : {1U, 2U, 3U, 4U, 5U, 6U}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    const auto pick = [&](int64_t bound) { return static_cast<int64_t>(random() % bound); };
    const auto someWords = [&] {
      Words words;
      for (int64_t n = 1 + pick(3); n > 0; --n) words.push_back(vocabulary[pick(6)]);
      return words;
    };
    std::map<int, Candidate> current;  // by id, each on a line of its own
    const auto freeLine = [&](int64_t bound) -> std::optional<int64_t> {
      const int64_t line = pick(bound);
      for (const auto& [id, c] : current) {
        if (c.line == line) return std::nullopt;
      }
      return line;
    };
    for (int id = 0; id < 30; ++id) {
      if (const auto line = freeLine(60)) current[id] = make(id, *line, someWords());
    }
    std::vector<Candidate> start;
    for (const auto& [id, c] : current) start.push_back(c);
    Index shifted(start);
    int nextID = 100;
    for (int step = 0; step < 80; ++step) {
      SCOPED_TRACE(::testing::Message() << "step " << step);
      int64_t last = 0;
      for (const auto& [id, c] : current) last = std::max(last, c.line);
      // Where: the first line, one in the middle, or past every candidate.
      const int64_t where = pick(4);
      const int64_t from = where == 0 ? 0 : where == 1 ? last + 1 + pick(3) : pick(last + 1);
      const int64_t delta = pick(2) == 0 ? 1 + pick(3) : -std::min<int64_t>(from, 1 + pick(3));
      // The lines taken out leave with their candidates.
      for (auto c = current.begin(); c != current.end();) {
        if (c->second.line >= from + delta && c->second.line < from) {
          shifted.remove(c->first);
          c = current.erase(c);
        } else {
          ++c;
        }
      }
      shifted.shiftLines(from, delta);
      for (auto& [id, c] : current) c.line += c.line >= from ? delta : 0;
      // Filed on a free line (one just put in among them), refiled on its line, or removed.
      for (int64_t edits = pick(3); edits > 0; --edits) {
        const int64_t kind = pick(3);
        if (kind == 0) {
          if (const auto line = freeLine(last + 4)) {
            current[nextID] = make(nextID, *line, someWords());
            shifted.upsert(current[nextID++]);
          }
        } else if (!current.empty()) {
          auto c = std::next(current.begin(), pick(static_cast<int64_t>(current.size())));
          if (kind == 1) {
            c->second.words = someWords();
            shifted.upsert(c->second);
          } else {
            shifted.remove(c->first);
            current.erase(c);
          }
        }
      }
      std::vector<Candidate> moved;
      for (const auto& [id, c] : current) moved.push_back(c);
      const Index built(moved);
      ASSERT_TRUE(shifted == built);
      ASSERT_EQ(shifted.count(), built.count());
      for (const auto& [id, c] : current) {
        const Candidate* filed = shifted.candidate(id);
        ASSERT_NE(filed, nullptr);
        ASSERT_EQ(shifted.line(*filed), c.line) << "id " << id;
        ASSERT_EQ(shifted.postingPosition(id, c.line, c.words.front()),
                  built.postingPosition(id, c.line, c.words.front()));
      }
      for (const auto& word : built.sortedWords()) {
        std::vector<int64_t> mine;
        std::vector<int64_t> theirs;
        for (const auto& posting : shifted.postings(word)) mine.push_back(posting.line);
        for (const auto& posting : built.postings(word)) theirs.push_back(posting.line);
        ASSERT_EQ(mine, theirs);
      }
      const int64_t low = pick(last + 2);
      const std::vector<std::optional<LineWindow>> windows = {
          std::nullopt, LineWindow{.lowerBound = low, .upperBound = low + pick(last + 4)},
          LineWindow{.lowerBound = 0, .upperBound = from}};
      for (const auto& query : queries) {
        for (const auto& window : windows) {
          ASSERT_EQ(answer(shifted, query, window), answer(built, query, window));
        }
      }
    }
  }
}

}  // namespace
}  // namespace kestrow::search
