#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/markup/Tokenizer.h"
#include "core/resolution/run/ResolutionRun.h"
#include "core/search/FuzzyMatcher.h"
#include "platform/base/CaseFold.h"
#include "tests/core/resolution/ResolutionFixture.h"

// Completion verdicts over notes with a small vocabulary, many open tasks per directive and
// sections whose headings contain one another, against a model of the rule written out here:
// every open task between the floor and the directive, admitted by the heading clause, goes to
// one fuzzy match. The resolver narrows that pool before matching (candidates that cannot match,
// heading verdicts per section); these notes make such shortcuts show in the verdicts.
namespace kestrow::resolution::ResolutionCore::pool_differential {
namespace {

using markup::ItemType;
using namespace resolution::testing;
using Result = ResolutionResult<int>;
using Ref = CoreResolution<int>;

const std::vector<kf::Text> vocabulary = {u"fix", u"file", u"plan",  u"plans",  u"call",
                                          u"the", u"then", u"draft", u"report", u"old"};
const std::vector<kf::Text> headingNames = {u"Plans", u"Old plans", u"Plans B", u"Notes",
                                            u"Report"};

struct Note {
  std::vector<Entry> entries;
};

// A note of headings, rules, tasks (some with display text that has other words) and item
// completions with and without a heading clause, in the proportions that keep most tasks open.
Note generatedNote(unsigned seed, int lines) {
  std::mt19937 random(seed);
  const auto pick = [&](const std::vector<kf::Text>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
  };
  const auto words = [&](int count) {
    kf::Text text;
    for (int i = 0; i < count; ++i) text += (i ? u" " : u"") + pick(vocabulary);
    return text;
  };
  std::uniform_int_distribution<int> percent(0, 99);
  std::uniform_int_distribution<int> wordCount(1, 3);
  Note note;
  for (int64_t line = 0; line < lines; ++line) {
    const int roll = percent(random);
    if (roll < 4) {
      note.entries.push_back(item(line, ItemType::heading, pick(headingNames)));
    } else if (roll < 5) {
      note.entries.push_back(item(line, ItemType::horizontalRule, u""));
    } else if (roll < 82) {
      std::optional<kf::Text> display;
      if (percent(random) < 15) display = words(wordCount(random));
      note.entries.push_back(task(line, words(wordCount(random) + 1), std::move(display)));
    } else {
      Entry entry = item(line, ItemType::completion, words(wordCount(random)));
      if (percent(random) < 40) {
        kf::Text clause = pick(headingNames);
        if (percent(random) < 30) clause = clause.substr(0, 3);
        entry.setScopeLocation(std::move(clause));
      }
      note.entries.push_back(std::move(entry));
    }
  }
  return note;
}

// The verdict of one completion as the model settles it.
struct Verdict {
  ActionLineState state = ActionLineState::noMatch;
  std::vector<int> targets;  // the matched task, or the ambiguous ones, ascending

  bool operator==(const Verdict&) const = default;
};

void PrintTo(const Verdict& verdict, std::ostream* out) {
  *out << "state " << static_cast<int>(verdict.state) << ", targets";
  for (const int id : verdict.targets) *out << ' ' << id;
}

// The rule over plain lower-case notes: the floor is the nearest rule above unless a clause is
// given; the clause admits a task whose nearest heading at or above it contains the clause,
// case-insensitively; tasks completed by an earlier directive are not open.
std::vector<std::pair<int64_t, Verdict>> modelVerdicts(const std::vector<Entry>& entries) {
  std::vector<std::pair<int64_t, Verdict>> verdicts;
  std::unordered_set<int> completed;
  for (const Entry& directive : entries) {
    if (directive.type != ItemType::completion) continue;
    int64_t floor = -1;
    std::optional<kf::Text> heading;
    std::vector<const Entry*> pool;
    std::vector<std::optional<kf::Text>> headings;
    for (const Entry& entry : entries) {
      if (entry.line >= directive.line) break;
      if (entry.type == ItemType::horizontalRule) floor = entry.line;
      if (entry.type == ItemType::heading) heading = entry.content;
      if (entry.type != ItemType::task || completed.contains(entry.id)) continue;
      pool.push_back(&entry);
      headings.push_back(heading);
    }
    std::vector<search::WordList> words;
    std::vector<std::optional<search::WordList>> displayWords;
    std::vector<int> ids;
    for (std::size_t i = 0; i < pool.size(); ++i) {
      if (directive.scopeLocation()) {
        if (!headings[i] || !kf::localizedCiContains(*headings[i], *directive.scopeLocation())) {
          continue;
        }
      } else if (pool[i]->line <= floor) {
        continue;
      }
      ids.push_back(pool[i]->id);
      words.push_back(markup::Tokenizer::foldedWords(pool[i]->content));
      displayWords.push_back(
          pool[i]->displayContent()
              ? std::optional(markup::Tokenizer::foldedWords(*pool[i]->displayContent()))
              : std::nullopt);
    }
    const search::MatchResult match =
        search::FuzzyMatcher::match(directive.content, words, displayWords);
    Verdict verdict;
    if (const auto* hit = std::get_if<search::MatchResult::Matched>(&match.value)) {
      verdict.state = ActionLineState::matched;
      verdict.targets = {ids[static_cast<std::size_t>(hit->index)]};
      completed.insert(verdict.targets.front());
    } else if (const auto* several = std::get_if<search::MatchResult::Ambiguous>(&match.value)) {
      verdict.state = ActionLineState::ambiguous;
      for (const int64_t index : several->indices) {
        verdict.targets.push_back(ids[static_cast<std::size_t>(index)]);
      }
    }
    verdicts.emplace_back(directive.line, std::move(verdict));
  }
  return verdicts;
}

Verdict verdictOf(const Result& result, int64_t line) {
  Verdict verdict{.state = result.actionLineStates.at(line)};
  const Ref& ref = result.primaryRefs.at(static_cast<int>(line));
  if (const auto* several = std::get_if<Ref::Ambiguous>(&ref.value)) {
    verdict.targets = several->targets;
  } else if (verdict.state == ActionLineState::matched) {
    verdict.targets = {std::get<Ref::Resolved>(ref.value).target};
  }
  std::sort(verdict.targets.begin(), verdict.targets.end());
  return verdict;
}

// The task index a resolver keeps between runs, display words included.
TaskIndex<int> taskIndexOf(const std::vector<Entry>& entries) {
  std::vector<TaskIndex<int>::Candidate> items;
  for (const auto& entry : entries) {
    if (entry.type != ItemType::task) continue;
    std::optional<std::vector<kf::Text>> displayWords;
    if (entry.displayContent())
      displayWords = markup::Tokenizer::foldedWords(*entry.displayContent());
    items.push_back({.id = entry.id,
                     .line = entry.line,
                     .words = markup::Tokenizer::foldedWords(entry.content),
                     .displayWords = std::move(displayWords)});
  }
  return TaskIndex<int>(std::move(items));
}

TEST(CompletionPoolDifferential, everyRouteGivesTheVerdictsOfTheWholePool) {
  // Sizes below and above the window past which the index narrows the pool.
  for (const auto& [seed, lines] : {std::pair{1u, 120}, {2u, 400}, {3u, 900}, {4u, 900}}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed << ", " << lines << " lines");
    const Note note = generatedNote(seed, lines);
    const auto expected = modelVerdicts(note.entries);
    const TaskIndex<int> index = taskIndexOf(note.entries);
    struct Route {
      const char* name;
      RunOptions<int> options;
    };
    const Route routes[] = {
        {"linear", {.useIndex = false}},
        {"index caches", {.useIndexCaches = true, .useIndex = true}},
        {"prior task index", {.priorTaskIndex = &index, .useIndex = true}},
    };
    int decided = 0;
    for (const Route& route : routes) {
      SCOPED_TRACE(route.name);
      const Result result = resolve(note.entries, route.options);
      for (const auto& [line, verdict] : expected) {
        SCOPED_TRACE(::testing::Message() << "directive on line " << line);
        EXPECT_EQ(verdictOf(result, line), verdict);
        decided += verdict.state != ActionLineState::noMatch ? 1 : 0;
      }
    }
    // The notes must reach both verdicts that name tasks, not only "no match".
    EXPECT_GT(decided, 0);
  }
}

}  // namespace
}  // namespace kestrow::resolution::ResolutionCore::pool_differential
