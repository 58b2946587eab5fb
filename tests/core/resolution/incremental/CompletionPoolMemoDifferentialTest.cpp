#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/resolution/tree/ResolverEntryPoints.h"
#include "tests/core/resolution/incremental/DifferentialSteps.h"

// A segment run's completions, and its removals of tasks, take the tasks of their windows that
// can match their words from the memo kept with the pools, testing again only the tasks whose
// words changed. A memo that missed a task typed into, written over, inserted or taken away
// would leave a completion matching a task that no longer fits its words, or missing one that
// now does: every result must still be a full resolve's.
namespace kestrow::resolution {
namespace {

// The shared editing session, counting the windows the memo answered across the edits and, of
// those, the windows where a changed task was tested again (a rebuilt pool starts a new memo,
// whose counts start again).
testing::CountingLineEditSession<2> memoSession(std::vector<kf::Text> lines,
                                                ResolveSettings settings, bool handOver) {
  return {std::move(lines), std::move(settings), handOver,
          [](const IncrementalResolveState& state) {
            if (!state.poolStructures) return std::array<int64_t, 2>{0, 0};
            const auto& memo = state.poolStructures->completionPoolMemo;
            return std::array<int64_t, 2>{memo.windowsKept, memo.windowsPatched};
          }};
}

// One line of a note of many tasks on a few words: tasks, completions, removals (they keep
// keystrokes off the convergence route, so that they take segment runs), rules, headings, and
// now and then a move or a completion with a location clause.
kf::Text noteLine(std::mt19937& random) {
  static const std::vector<kf::Text> words{u"buy", u"milk", u"call", u"bob", u"rent"};
  const auto word = [&] { return words[random() % words.size()]; };
  const auto phrase = [&] { return random() % 2 ? word() : word() + u" " + word(); };
  const uint32_t roll = random() % 100;
  if (roll < 50) return u"+ " + phrase();
  if (roll < 72) return u"- " + phrase();
  if (roll < 80) return u"_ + " + phrase();
  if (roll < 88) return u"~";
  if (roll < 95) return u"# Home";
  if (roll < 97) return u"- " + phrase() + u" @ Home";
  return u"> + " + phrase();
}

// Tasks are typed into so that they come to match a completion's words or stop matching them,
// written over by lines of other kinds and back, and lines are inserted and taken away in
// between.
void checkTypingIntoTasks(bool handOver) {
  const std::vector<kf::Text> typed = {u"x", u" milk", u" bob", u"b", u" "};
  const std::vector<kf::Text> pastes = {u"+ buy milk", u"+ call bob", u"- buy", u"~", u"+ rent"};
  int64_t kept = 0;
  int64_t patched = 0;
  for (uint32_t seed = 1; seed <= 50; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed * 2654435761U);
    std::vector<kf::Text> lines;
    const auto count = 25 + random() % 40;
    for (uint32_t k = 0; k < count; ++k) lines.push_back(noteLine(random));
    auto session = memoSession(lines, {.completionDeletesTask = random() % 4 == 0}, handOver);
    for (int burst = 0; burst < 8; ++burst) {
      if (random() % 4 == 0 &&
          !testing::randomLineCountEditThenKeystroke(session, random, pastes)) {
        return;
      }
      // Mostly a task: the line the memo has to follow.
      std::size_t line = random() % session.lineCount();
      for (int tries = 0; tries < 8 && !session.line(line).starts_with(u"+ "); ++tries) {
        line = random() % session.lineCount();
      }
      const int keystrokes = 2 + static_cast<int>(random() % 5);
      for (int k = 0; k < keystrokes; ++k) {
        SCOPED_TRACE("burst " + std::to_string(burst) + " keystroke " + std::to_string(k));
        const kf::Text& current = session.line(line);
        kf::Text replacement;
        switch (random() % 8) {
          case 0:
            replacement = noteLine(random);
            break;
          case 1:
          case 2:
            replacement =
                current.size() <= 3 ? kf::Text(u"+ b") : current.substr(0, current.size() - 1);
            break;
          default:
            replacement = current + typed[random() % typed.size()];
        }
        session.type(line, replacement);
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
    kept += session.grown[0];
    patched += session.grown[1];
  }
  EXPECT_GT(kept, 200);
  EXPECT_GT(patched, 20);
}

TEST(CompletionPoolMemoDifferential, typingIntoTasksEqualsAFullResolve) {
  checkTypingIntoTasks(false);
}

TEST(CompletionPoolMemoDifferential, typingIntoTasksWithTheStateHandedOverEqualsAFullResolve) {
  checkTypingIntoTasks(true);
}

// Returns typed one after another move every directive below them a line further each time,
// with tasks typed into between them, and are then taken out one by one: a completion finds its
// windows under its identity wherever its line went, and each result must still be a full
// resolve's.
void checkReturnsAboveCompletions(bool handOver) {
  const std::vector<kf::Text> typed = {u"x", u" milk", u" bob"};
  int64_t kept = 0;
  for (uint32_t seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed * 2246822519U);
    std::vector<kf::Text> lines;
    const auto count = 25 + random() % 30;
    for (uint32_t k = 0; k < count; ++k) lines.push_back(noteLine(random));
    auto session = memoSession(lines, {}, handOver);
    for (int round = 0; round < 3; ++round) {
      const std::size_t at = random() % session.lineCount();
      const int returns = 1 + static_cast<int>(random() % 3);
      for (int k = 0; k < returns; ++k) {
        SCOPED_TRACE("round " + std::to_string(round) + " return " + std::to_string(k));
        session.edit(at, 1, {session.line(at), u""});
        const std::size_t line = random() % session.lineCount();
        if (session.line(line).starts_with(u"+ ")) {
          session.type(line, session.line(line) + typed[random() % typed.size()]);
        }
        if (::testing::Test::HasFailure()) return;
      }
      for (int k = 0; k < returns; ++k) {
        SCOPED_TRACE("round " + std::to_string(round) + " undo " + std::to_string(k));
        session.edit(at, 2, {session.line(at)});
        if (::testing::Test::HasFailure()) return;
      }
    }
    kept += session.grown[0];
  }
  EXPECT_GT(kept, 100);
}

TEST(CompletionPoolMemoDifferential, returnsAboveCompletionsEqualAFullResolve) {
  checkReturnsAboveCompletions(false);
}

TEST(CompletionPoolMemoDifferential,
     returnsAboveCompletionsWithTheStateHandedOverEqualAFullResolve) {
  checkReturnsAboveCompletions(true);
}

}  // namespace
}  // namespace kestrow::resolution
