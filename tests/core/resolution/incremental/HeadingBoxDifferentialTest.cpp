#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/resolution/tree/ResolverEntryPoints.h"
#include "tests/core/resolution/ResolveLineView.h"
#include "tests/core/resolution/incremental/DifferentialSteps.h"
#include "tests/support/DirectiveNotes.h"

// The section headings a run lists, folds and files for its location clauses are kept in the
// resolve state and lent to the next run of a keystroke. A kept list that missed a heading
// renamed, typed in or taken away would let a clause find a section that is gone or miss one
// that came: every result must still be a full resolve's.
namespace kestrow::resolution {
namespace {

// The shared editing session (each edit on its own route, each result compared with a full
// resolve of a fresh build), counting the runs that found the heading list filled by the run
// before. It offers what randomLineCountEditThenKeystroke asks of a session.
testing::CountingLineEditSession<1> headingSession(std::vector<kf::Text> lines,
                                                   ResolveSettings settings, bool handOver) {
  return {std::move(lines), std::move(settings), handOver,
          [](const IncrementalResolveState& state) {
            return std::array<int64_t, 1>{state.headingBox ? state.headingBox->runsKept : 0};
          }};
}

// Each case types into a task first (the list is kept), then changes the headings a clause can
// name, then types again: a list that did not follow the change answers the clause wrongly.
TEST(HeadingBoxDifferential, aKeptHeadingListFollowsHeadingsRenamedAddedAndTakenAway) {
  struct Step {
    std::size_t line;
    const char16_t* replacement;
  };
  struct Case {
    const char* name;
    std::vector<kf::Text> note;
    std::vector<Step> steps;
  };
  const std::vector<kf::Text> note = {u"# Home",      u"+ buy milk", u"# Work",
                                      u"+ buy bread", u"+ call bob", u"- buy @ Home"};
  const Case cases[] = {
      {.name = "the named heading renamed away and back",
       .note = note,
       .steps = {{4, u"+ call bobx"},
                 {0, u"# Hom"},
                 {4, u"+ call bob"},
                 {0, u"# Home"},
                 {4, u"+ call bobx"}}},
      {.name = "another heading renamed to the clause's name",
       .note = note,
       .steps = {{4, u"+ call bobx"}, {0, u"# Garden"}, {2, u"# Home"}, {4, u"+ call bob"}}},
      {.name = "a task written over as the named heading",
       .note = {u"# Work", u"+ buy milk", u"+ buy bread", u"+ call bob", u"- buy @ Home"},
       .steps = {{3, u"+ call bobx"}, {1, u"# Home"}, {3, u"+ call bob"}}},
      {.name = "the named heading written over as a task",
       .note = note,
       .steps = {{4, u"+ call bobx"}, {0, u"+ Home"}, {4, u"+ call bob"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool handOver : {false, true}) {
      auto session = headingSession(c.note, {}, handOver);
      for (const Step& step : c.steps) {
        session.type(step.line, step.replacement);
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

// Generated notes full of headings and location clauses, typed into in bursts, with headings
// renamed and lines of other kinds written over now and then, and line-count edits in between
// (they start the list afresh). The list must be kept across most keystrokes.
void checkTypingWithHeadings(bool handOver) {
  const std::vector<uint32_t> kinds{0, 0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 14, 15, 16, 20};
  const std::vector<kf::Text> typed = {u"x", u" milk", u" @ Home", u" @ Work", u"e"};
  const std::vector<kf::Text> pastes = {u"# Home", u"+ buy milk", u"- buy @ Work", u"~"};
  int64_t kept = 0;
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed * 2246822519U);
    std::vector<kf::Text> lines;
    const auto count = 15 + random() % 30;
    for (uint32_t k = 0; k < count; ++k) {
      lines.push_back(testing::directiveLine(random, kinds[random() % kinds.size()]));
    }
    auto session = headingSession(lines, {.completionDeletesTask = random() % 3 == 0}, handOver);
    for (int burst = 0; burst < 6; ++burst) {
      if (random() % 3 == 0 &&
          !testing::randomLineCountEditThenKeystroke(session, random, pastes)) {
        return;
      }
      const std::size_t line = random() % session.lineCount();
      const int keystrokes = 2 + static_cast<int>(random() % 5);
      for (int k = 0; k < keystrokes; ++k) {
        SCOPED_TRACE("burst " + std::to_string(burst) + " keystroke " + std::to_string(k));
        const kf::Text& current = session.line(line);
        kf::Text replacement;
        switch (random() % 6) {
          case 0:
            replacement = testing::directiveLine(random, kinds[random() % kinds.size()]);
            break;
          case 1:
            replacement = current.empty() ? kf::Text(u"x") : current.substr(0, current.size() - 1);
            break;
          default:
            replacement = current + typed[random() % typed.size()];
        }
        session.type(line, replacement);
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
    kept += session.grown[0];
  }
  EXPECT_GT(kept, 100);
}

TEST(HeadingBoxDifferential, typingWithHeadingsEqualsAFullResolve) {
  checkTypingWithHeadings(false);
}

TEST(HeadingBoxDifferential, typingWithHeadingsAndTheStateHandedOverEqualsAFullResolve) {
  checkTypingWithHeadings(true);
}

}  // namespace
}  // namespace kestrow::resolution
