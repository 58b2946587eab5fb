#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/resolution/handlers/CompletionPoolMemo.h"
#include "core/markup/SharedWordList.h"

// The memo answers a window of task positions from what it tested before; these lists of
// candidates are edited between calls the ways a run's pools change, and each answer must be the
// window tested afresh.
namespace kestrow::resolution::ResolutionCore {
namespace completion_pool_memo_test {

Candidate task(std::vector<kf::Text> words, std::optional<std::vector<kf::Text>> display = {}) {
  Candidate c{.words = markup::SharedWordList(std::move(words))};
  if (display) c.displayWords = markup::SharedWordList(std::move(*display));
  return c;
}

// The test the memo stands for: a candidate (or its display words) holding the one query word.
struct Holds {
  kf::Text word;
  int* calls = nullptr;
  bool operator()(const Candidate& c) const {
    ++*calls;
    const auto has = [&](const markup::SharedWordList& words) {
      for (const auto& w : words) {
        if (w == word) return true;
      }
      return false;
    };
    return has(c.words) || (c.displayWords && has(*c.displayWords));
  }
};

std::vector<std::size_t> fresh(const std::vector<Candidate>& tasks, std::size_t lo, std::size_t hi,
                               const kf::Text& word) {
  int calls = 0;
  const Holds holds{.word = word, .calls = &calls};
  std::vector<std::size_t> passing;
  for (std::size_t p = lo; p < hi; ++p) {
    if (holds(tasks[p])) passing.push_back(p);
  }
  return passing;
}

TEST(CompletionPoolMemo, answersEachWindowAsATestAfreshAndTestsOnlyWhatChanged) {
  std::vector<Candidate> tasks;
  for (int k = 0; k < 12; ++k) tasks.push_back(task({k % 3 == 0 ? u"milk" : u"bread"}));
  CompletionPoolMemo memo;
  int calls = 0;
  // `directive` stands for the key of a completion's identity.
  const auto ask = [&](std::size_t directive, const kf::Text& word, std::size_t lo,
                       std::size_t hi) {
    calls = 0;
    const auto& got =
        memo.positions(directive, {word}, lo, hi, tasks, Holds{.word = word, .calls = &calls});
    EXPECT_EQ(got, fresh(tasks, lo, hi, word)) << "directive " << directive;
  };

  // Two overlapping windows, tested whole once, then answered without a test.
  ask(20, u"milk", 0, 10);
  EXPECT_EQ(calls, 10);
  ask(30, u"milk", 2, 12);
  ask(20, u"milk", 0, 10);
  EXPECT_EQ(calls, 0);

  // A task in both windows starts to match: the first window to look finds it, and the other
  // must still test it again although its lists are by then the ones the memo holds.
  tasks[4] = task({u"milk"});
  ask(20, u"milk", 0, 10);
  EXPECT_EQ(calls, 1);
  ask(30, u"milk", 2, 12);
  EXPECT_EQ(calls, 1);

  // Display words count, and an equal list made anew is a change to test.
  tasks[5] = task({u"bread"}, std::vector<kf::Text>{u"milk"});
  tasks[3] = task({u"milk"});
  ask(30, u"milk", 2, 12);
  EXPECT_EQ(calls, 2);
  tasks[5] = task({u"bread"});
  ask(20, u"milk", 0, 10);
  EXPECT_EQ(calls, 2);

  // Other words, or another window, of a directive are a new window.
  ask(20, u"bread", 0, 10);
  EXPECT_EQ(calls, 10);
  ask(20, u"bread", 1, 10);
  EXPECT_EQ(calls, 9);

  // Lines put in above a directive leave its key: a window at the same span is kept. A paste of
  // tasks above it moves the window, and its undo moves it back: both spans stay kept.
  ask(50, u"milk", 0, 8);
  ask(50, u"milk", 0, 8);
  EXPECT_EQ(calls, 0);
  ask(50, u"milk", 2, 10);
  ask(50, u"milk", 0, 8);
  EXPECT_EQ(calls, 0);
  ask(50, u"milk", 2, 10);
  EXPECT_EQ(calls, 0);

  // Every task replaced (a list rebuilt or shifted under the memo).
  for (std::size_t p = 0; p < tasks.size(); ++p) tasks[p] = task({p % 2 ? u"milk" : u"bread"});
  ask(30, u"milk", 2, 12);
  ask(20, u"bread", 1, 10);
  ask(40, u"milk", 0, 0);
  EXPECT_GT(memo.windowsKept, 0);
  EXPECT_GT(memo.windowsPatched, 0);
}

// Tasks put in and taken out under a memo that follows them: a window moved with its tasks is
// found under its new span and tests only the tasks put in.
TEST(CompletionPoolMemo, followsTasksPutInAndTakenOut) {
  std::vector<Candidate> tasks;
  for (int k = 0; k < 12; ++k) tasks.push_back(task({k % 3 == 0 ? u"milk" : u"bread"}));
  CompletionPoolMemo memo;
  int calls = 0;
  const auto ask = [&](std::size_t directive, std::size_t lo, std::size_t hi) {
    calls = 0;
    const auto& got = memo.positions(directive, {u"milk"}, lo, hi, tasks,
                                     Holds{.word = u"milk", .calls = &calls});
    EXPECT_EQ(got, fresh(tasks, lo, hi, u"milk")) << "directive " << directive;
  };
  ask(20, 6, 12);  // below the change
  ask(30, 2, 8);   // around it
  ask(40, 0, 3);   // above it

  // Two tasks put in at 4, one of them matching; then taken out again.
  tasks.insert(tasks.begin() + 4, {task({u"milk"}), task({u"jam"})});
  memo.shift(4, 0, 2);
  ask(20, 8, 14);
  EXPECT_EQ(calls, 0);
  ask(30, 2, 10);
  EXPECT_EQ(calls, 2);
  ask(40, 0, 3);
  EXPECT_EQ(calls, 0);
  tasks.erase(tasks.begin() + 4, tasks.begin() + 6);
  memo.shift(4, 2, 0);
  ask(20, 6, 12);
  EXPECT_EQ(calls, 0);
  ask(30, 2, 8);
  EXPECT_EQ(calls, 0);

  // A task replaced by three, one of the window's ends on it.
  tasks.erase(tasks.begin() + 6);
  tasks.insert(tasks.begin() + 6, {task({u"milk"}), task({u"milk"}), task({u"oats"})});
  memo.shift(6, 1, 3);
  ask(20, 6, 14);
  EXPECT_EQ(calls, 3);
  ask(30, 2, 10);
  EXPECT_EQ(calls, 3);
}

// Random lists edited, shifted and asked: every answer is the window tested afresh, whichever
// windows the memo kept, moved, merged or dropped.
TEST(CompletionPoolMemo, answersAsATestAfreshWhateverTheShifts) {
  const std::vector<kf::Text> words{u"milk", u"bread", u"jam"};
  for (uint32_t seed = 1; seed <= 100; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed * 2654435761U);
    const auto some = [&] { return task({words[random() % words.size()]}); };
    std::vector<Candidate> tasks;
    for (uint32_t k = 0, n = 5 + random() % 40; k < n; ++k) tasks.push_back(some());
    CompletionPoolMemo memo;
    for (int step = 0; step < 60; ++step) {
      const uint32_t roll = random() % 10;
      if (roll < 3) {
        // Lines put in and taken out: a run of the list replaced by another.
        const std::size_t first = random() % (tasks.size() + 1);
        const std::size_t removed = std::min<std::size_t>(random() % 4, tasks.size() - first);
        const std::size_t inserted = random() % 4;
        const auto at = tasks.begin() + static_cast<std::ptrdiff_t>(first);
        tasks.erase(at, at + static_cast<std::ptrdiff_t>(removed));
        for (std::size_t k = 0; k < inserted; ++k) {
          tasks.insert(tasks.begin() + static_cast<std::ptrdiff_t>(first), some());
        }
        memo.shift(first, removed, inserted);
      } else if (roll < 4 && !tasks.empty()) {
        tasks[random() % tasks.size()] = some();
      } else {
        // Half the windows from a few spans near the ends, so that windows are met again.
        std::size_t lo = random() % (tasks.size() + 1);
        std::size_t hi = lo + random() % (tasks.size() - lo + 1);
        if (random() % 2 == 0) {
          lo = std::min<std::size_t>(random() % 3, tasks.size());
          hi = std::max(lo, tasks.size() - std::min<std::size_t>(random() % 3, tasks.size()));
        }
        const kf::Text& word = words[random() % 2];
        int calls = 0;
        const auto& got = memo.positions(random() % 3, {word}, lo, hi, tasks,
                                         Holds{.word = word, .calls = &calls});
        ASSERT_EQ(got, fresh(tasks, lo, hi, word)) << "step " << step;
      }
    }
  }
}

// A query's words are cut again whenever the text under a key is not the one they were cut from.
TEST(CompletionPoolMemo, keepsAQuerysWordsWhileItsTextStays) {
  CompletionPoolMemo memo;
  int cuts = 0;
  const auto cut = [&](kf::TextView text) {
    ++cuts;
    return CompletionPoolMemo::QueryWords{
        .query = kf::Text(text), .folded = {kf::Text(text)}, .match = {kf::Text(text) + u"!"}};
  };
  struct Step {
    std::size_t directive;
    kf::Text query;
    int cuts;  // in all, after the step
  };
  const Step steps[] = {
      {20, u"milk", 1}, {20, u"milk", 1}, {30, u"milk", 2}, {20, u"mil", 3},
      {20, u"milk", 4}, {30, u"milk", 4}, {30, u"", 5},     {30, u"", 5},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(step.directive) + " " +
                 std::string(step.query.begin(), step.query.end()));
    const auto& words = memo.queryWords(step.directive, step.query, cut);
    EXPECT_EQ(words.query, step.query);
    EXPECT_EQ(words.folded, std::vector<kf::Text>{step.query});
    EXPECT_EQ(words.match, std::vector<kf::Text>{step.query + u"!"});
    EXPECT_EQ(cuts, step.cuts);
  }
}

}  // namespace completion_pool_memo_test
}  // namespace kestrow::resolution::ResolutionCore
