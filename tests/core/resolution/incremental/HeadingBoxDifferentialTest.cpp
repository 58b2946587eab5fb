#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/document/ASTMutator.h"
#include "core/document/DocumentNode.h"
#include "core/resolution/tree/ResolverEntryPoints.h"
#include "platform/base/Lines.h"
#include "tests/core/resolution/ResolveLineView.h"
#include "tests/core/resolution/incremental/DifferentialSteps.h"
#include "tests/support/DirectiveNotes.h"
#include "tests/support/TreeTesting.h"

// The section headings a run lists, folds and files for its location clauses are kept in the
// resolve state and lent to the next run of a keystroke. A kept list that missed a heading
// renamed, typed in or taken away would let a clause find a section that is gone or miss one
// that came: every result must still be a full resolve's.
namespace kestrow::resolution {
namespace {

using testing::expectSameAsFreshResolve;

// A note edited as the editor does, on each edit's own route (a keystroke in place, a line-count
// change, or a full resolve after a rebuild), each result compared with a full resolve of a
// fresh build. It offers what randomLineCountEditThenKeystroke asks of a session.
class Session {
 public:
  Session(std::vector<kf::Text> lines, ResolveSettings settings, bool handOver)
      : handOver_(handOver),
        settings_(std::move(settings)),
        lines_(std::move(lines)),
        document_(document::testing::build(kf::joinLines(lines_))),
        state_(resolve(*document_, settings_).state) {}

  [[nodiscard]] std::size_t lineCount() const { return lines_.size(); }
  [[nodiscard]] const kf::Text& line(std::size_t index) const { return lines_[index]; }
  [[nodiscard]] const IncrementalResolveState& state() const { return state_; }

  void edit(std::size_t from, std::size_t removed, const std::vector<kf::Text>& added) {
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(from),
                 lines_.begin() + static_cast<std::ptrdiff_t>(from + removed));
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(from), added.begin(), added.end());
    const kf::Text text = kf::joinLines(lines_);
    SCOPED_TRACE("lines " + std::to_string(from) + "+" + std::to_string(removed) + "\n" +
                 kf::toUtf8(text));
    const auto fromLine = static_cast<int64_t>(from);
    const document::EditEvent event{.fromLine = fromLine,
                                    .toLine = fromLine + static_cast<int64_t>(removed) - 1,
                                    .newLines = added,
                                    .totalLinesAfter = std::ssize(lines_),
                                    .sequence = sequence_++};
    const auto applied =
        document::ASTMutator::apply(*document_, event, document::testing::defaultBuilder());
    const int64_t keptBefore = runsKept();
    IncrementalResolve incremental;
    if (std::holds_alternative<document::ASTMutator::Outcome::ContentOnly>(applied.outcome.value)) {
      incremental = handOver_
                        ? resolveIncremental(*document_, fromLine, std::move(state_), settings_)
                        : resolveIncremental(*document_, fromLine, state_, settings_);
    } else if (std::holds_alternative<document::ASTMutator::Outcome::Windowed>(
                   applied.outcome.value) &&
               !document_->isDirty()) {
      const LineCountEdit lineEdit{.fromLine = fromLine,
                                   .removedLines = static_cast<int64_t>(removed),
                                   .insertedLines = static_cast<int64_t>(added.size())};
      incremental = handOver_
                        ? resolveIncremental(*document_, lineEdit, std::move(state_), settings_)
                        : resolveIncremental(*document_, lineEdit, state_, settings_);
    } else {
      const DocumentOutput output = testing::resolveInFull(document_, text, state_, settings_);
      expectSameAsFreshResolve(output, *document_, text, settings_);
      return;
    }
    state_ = std::move(incremental.state);
    if (runsKept() > keptBefore) ++keptRuns;
    expectSameAsFreshResolve(incremental.output, *document_, text, settings_);
  }

  // Replaces one line (a keystroke when the line keeps its kind).
  void type(std::size_t line, const kf::Text& replacement) { edit(line, 1, {replacement}); }

  // The runs that found the heading list filled by the run before.
  int keptRuns = 0;

 private:
  [[nodiscard]] int64_t runsKept() const {
    return state_.headingBox ? state_.headingBox->runsKept : 0;
  }

  bool handOver_ = false;
  ResolveSettings settings_;
  std::vector<kf::Text> lines_;
  std::unique_ptr<document::DocumentNode> document_;
  IncrementalResolveState state_;
  int64_t sequence_ = 0;
};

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
  const std::vector<kf::Text> note = {u"# Home", u"+ buy milk", u"# Work",
                                      u"+ buy bread", u"+ call bob", u"- buy @ Home"};
  const Case cases[] = {
      {.name = "the named heading renamed away and back",
       .note = note,
       .steps = {{4, u"+ call bobx"}, {0, u"# Hom"}, {4, u"+ call bob"}, {0, u"# Home"},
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
      Session session(c.note, {}, handOver);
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
  int kept = 0;
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed * 2246822519U);
    std::vector<kf::Text> lines;
    const auto count = 15 + random() % 30;
    for (uint32_t k = 0; k < count; ++k) {
      lines.push_back(testing::directiveLine(random, kinds[random() % kinds.size()]));
    }
    Session session(lines, {.completionDeletesTask = random() % 3 == 0}, handOver);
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
    kept += session.keptRuns;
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
