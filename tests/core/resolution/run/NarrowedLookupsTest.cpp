#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/resolution/run/ResolutionRun.h"
#include "core/resolution/run/TailIndexes.h"
#include "platform/base/TextCompare.h"
#include "tests/core/resolution/DirectiveFixture.h"

// A full run narrows what each directive looks at: the tail of candidates its write-tos append
// goes through indexes once it is long, named blocks are found by the lines they span, and a
// heading clause is judged once per section. Notes with dozens of write-tos, named blocks and
// clauses, and directives of every kind below them, must get the verdicts of the run that scans
// everything (`useIndex` off).
namespace kestrow::resolution::ResolutionCore {
namespace {

using namespace resolution::testing;

const std::vector<kf::Text> vocabulary = {u"pay",  u"paint", u"rent", u"rental", u"fence",
                                          u"call", u"mum",   u"old",  u"plan",   u"plans"};
const std::vector<kf::Text> headingNames = {u"Home", u"Home office", u"Garden", u"Errands"};

// A note where write-tos (of tasks, some of whose texts hold " @ ") make up a fifth of the lines,
// between tasks, named blocks of tasks, headings, a few rules and completions, moves and
// removals of items and blocks, some of them with a " @ " clause that names a section or a
// written task's whole text.
std::vector<Entry> generatedNote(unsigned seed, int lines) {
  std::mt19937 random(seed);
  const auto pick = [&](const std::vector<kf::Text>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
  };
  std::uniform_int_distribution<int> percent(0, 99);
  const auto words = [&] {
    kf::Text text = pick(vocabulary);
    if (percent(random) < 60) text += u" " + pick(vocabulary);
    return text;
  };
  std::vector<Entry> entries;
  std::vector<Entry> written;
  kf::Text lastHeading = headingNames.front();
  for (int64_t line = 0; line < lines; ++line) {
    const int roll = percent(random);
    if (roll < 6) {
      // Numbered, so that a destination naming the heading above finds only it.
      const std::string digits = std::to_string(line);
      lastHeading = pick(headingNames) + u" " + kf::Text(digits.begin(), digits.end());
      entries.push_back(heading(line, lastHeading));
    } else if (roll < 7) {
      entries.push_back(rule(line));
    } else if (roll < 10) {
      const kf::Text name = pick(vocabulary);
      const std::string digits = std::to_string(line);
      const kf::Text group = u"block " + kf::Text(digits.begin(), digits.end());
      for (int member = 0; member < 3 && line < lines; ++member, ++line) {
        entries.push_back(blockTask(line, words(), name, group));
      }
      --line;
    } else if (roll < 35) {
      entries.push_back(task(line, words()));
    } else if (roll < 55) {
      kf::Text text = percent(random) < 25 ? words() + u" @ " + pick(vocabulary) : words();
      Entry entry = writeTo(line, std::move(text), ItemType::task, lastHeading);
      if (percent(random) < 10) entry.setDisplayContent(words());
      written.push_back(entry);
      entries.push_back(std::move(entry));
    } else {
      const int kind = percent(random);
      Entry entry = kind < 50   ? completion(line, words())
                    : kind < 75 ? move(line, words(), ItemType::task, lastHeading)
                                : removal(line, words(), ItemType::task);
      // A clause that reads a written text literally, or one that names a section.
      if (percent(random) < 15) {
        entry.directiveScope = DirectiveScope::block;
        entry.content = pick(vocabulary);
      } else if (!written.empty() && entry.type != ItemType::move && percent(random) < 30) {
        const kf::Text& text =
            written[static_cast<std::size_t>(percent(random)) % written.size()].content;
        const auto at = text.find(u" @ ");
        if (at != kf::Text::npos) {
          entry.content = text.substr(0, at);
          entry.setScopeLocation(text.substr(at + 3));
        } else {
          entry.setScopeLocation(pick(headingNames));
        }
      }
      if (entry.directiveScope == DirectiveScope::block && entry.type != ItemType::move &&
          percent(random) < 40) {
        entry.setScopeLocation(pick(headingNames));
      }
      entries.push_back(std::move(entry));
    }
  }
  return entries;
}

TEST(NarrowedLookups, aRunGivesTheVerdictsOfTheRunThatScansEverything) {
  int64_t onWritten = 0;
  int64_t blockVerdicts = 0;
  int64_t clauseVerdicts = 0;
  for (const auto& [seed, lines] : {std::pair{1u, 500}, {2u, 800}, {3u, 800}}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed << ", " << lines << " lines");
    const std::vector<Entry> entries = generatedNote(seed, lines);
    const Result scanned = resolve(entries, RunOptions<int>{.useIndex = false});
    const Result indexed =
        resolve(entries, RunOptions<int>{.useIndexCaches = true, .useIndex = true});
    EXPECT_EQ(indexed.actionLineStates, scanned.actionLineStates);
    EXPECT_EQ(indexed.primaryRefs, scanned.primaryRefs);
    EXPECT_EQ(indexed.statuses, scanned.statuses);
    EXPECT_EQ(indexed.moveMatches, scanned.moveMatches);
    EXPECT_EQ(indexed.clauseAsPayloadLines, scanned.clauseAsPayloadLines);
    EXPECT_EQ(indexed.editEvents, scanned.editEvents);
    // The tails must be long enough for the indexes, and directives must fire on written items.
    int64_t writtenTasks = 0;
    for (const auto& [id, resolution] : scanned.writeToResolutions) {
      writtenTasks += resolution.matched ? 1 : 0;
    }
    EXPECT_GT(writtenTasks, static_cast<int64_t>(linearTailLimit) * 2);
    for (const auto& [id, ref] : scanned.primaryRefs) {
      const auto target = ref.resolvedTarget();
      if (target && entries[static_cast<std::size_t>(*target)].type == ItemType::writeTo &&
          entries[static_cast<std::size_t>(id)].type != ItemType::writeTo) {
        ++onWritten;
      }
    }
    // Directives on written items, block directives and section clauses must decide something
    // too (counted over all the notes).
    for (const Entry& entry : entries) {
      const auto state = scanned.actionLineStates.find(entry.line);
      if (state == scanned.actionLineStates.end() || state->second == ActionLineState::noMatch) {
        continue;
      }
      blockVerdicts += entry.directiveScope == DirectiveScope::block ? 1 : 0;
      clauseVerdicts += entry.scopeLocation() && entry.type == ItemType::removal ? 1 : 0;
    }
  }
  EXPECT_GT(onWritten, 10);
  EXPECT_GT(blockVerdicts, 5);
  EXPECT_GT(clauseVerdicts, 5);
}

// The indexes themselves against the scan they replace, on a tail past the limit: every tail
// position in the window whose words take each query word as a prefix, and every position
// whose content or display content keys as asked.
TEST(NarrowedLookups, tailIndexHitsAreTheTailPositionsTheScanKeeps) {
  const std::vector<Entry> entries = generatedNote(4, 400);
  CandidatesByType pool = poolOf(entries);
  std::vector<Candidate>& tasks = pool[ItemType::task];
  const std::size_t covered = tasks.size();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].type == ItemType::writeTo) tasks.push_back(candidateOf(entries, int64_t(i)));
  }
  ASSERT_GT(tasks.size(), covered + linearTailLimit);
  DisplayTextMemo memo;
  const TextTransform transform = makeDisplayText(false, memo);
  TailIndexes indexes;
  const auto lineOf = [&](std::size_t i) {
    return entries[static_cast<std::size_t>(tasks[i].entryIndex)].line;
  };
  const auto beginsSomeWord = [](const Candidate& c, const kf::Text& word) {
    const auto in = [&](const markup::SharedWordList& list) {
      return std::any_of(list.begin(), list.end(),
                         [&](kf::TextView w) { return kf::hasPrefix(w, word); });
    };
    return in(c.words) || (c.displayWords && in(*c.displayWords));
  };
  const std::vector<std::vector<kf::Text>> queries = {{u"pa"},    {u"rent"},     {u"rent", u"pay"},
                                                      {u"plans"}, {u"", u"mum"}, {u"zebra"}};
  for (std::size_t q = 0; q < queries.size(); ++q) {
    const std::vector<kf::Text>& query = queries[q];
    for (const auto& [lower, upper] :
         {std::pair<int64_t, int64_t>{-1, 400}, {150, 300}, {200, 201}}) {
      SCOPED_TRACE(::testing::Message()
                   << "query " << q << " in (" << lower << ", " << upper << ")");
      std::vector<std::size_t> expected;
      for (std::size_t i = covered; i < tasks.size(); ++i) {
        if (lineOf(i) <= lower || lineOf(i) >= upper) continue;
        if (std::all_of(query.begin(), query.end(), [&](const kf::Text& word) {
              return word.empty() || beginsSomeWord(tasks[i], word);
            })) {
          expected.push_back(i);
        }
      }
      EXPECT_EQ(indexes.wordHits(ItemType::task, tasks, covered, query, lower, upper, entries),
                expected);
    }
  }
  for (const kf::TextView phrase : {u"pay rent @ old", u"paint", u"rent", u"nothing here"}) {
    SCOPED_TRACE(::testing::Message() << "key of " << phrase.size() << " units");
    const kf::Text key = exactNameKey(phrase, transform);
    std::vector<int64_t> expected;
    for (std::size_t i = covered; i < tasks.size(); ++i) {
      if (detail::hasExactKey(tasks[i], key, entries, transform)) expected.push_back(int64_t(i));
    }
    EXPECT_EQ(indexes.keyHits(ItemType::task, tasks, covered, key, entries, transform), expected);
  }
  // A short tail, and a query without words, are left to the scan.
  EXPECT_FALSE(indexes.wordHits(ItemType::task, tasks, tasks.size() - linearTailLimit, {u"pay"}, -1,
                                400, entries));
  EXPECT_FALSE(indexes.wordHits(ItemType::task, tasks, covered, {u""}, -1, 400, entries));
}

}  // namespace
}  // namespace kestrow::resolution::ResolutionCore
