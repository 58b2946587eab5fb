#include <cstdint>
#include <limits>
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

// The segment of an edit in a note whose directives reach past its rules is closed over an
// outline of the note that the resolves keep and patch, and a closure once worked out is answered
// again while the outline and the edit's inputs stay the same. Typing on in one line, then in
// another, then changing a clause or a heading, must still end where a full resolve ends.
namespace kestrow::resolution {
namespace {

using testing::describeDifference;
using testing::LineView;
using testing::viewOf;

// A note edited in place and resolved after each edit as the editor does (incrementally after a
// content-only edit), each result compared with a full resolve of a fresh build.
class TypingSession {
 public:
  TypingSession(std::vector<kf::Text> lines, ResolveSettings settings, bool handOver)
      : handOver_(handOver),
        settings_(std::move(settings)),
        lines_(std::move(lines)),
        document_(document::testing::build(kf::joinLines(lines_))),
        state_(resolve(*document_, settings_).state) {}

  [[nodiscard]] std::size_t lineCount() const { return lines_.size(); }
  [[nodiscard]] const kf::Text& line(std::size_t index) const { return lines_[index]; }

  void edit(std::size_t index, const kf::Text& replacement) {
    lines_[index] = replacement;
    const kf::Text text = kf::joinLines(lines_);
    SCOPED_TRACE("line " + std::to_string(index) + "\n" + kf::toUtf8(text));
    const auto line = static_cast<int64_t>(index);
    const document::EditEvent edit{.fromLine = line,
                                   .toLine = line,
                                   .newLines = {replacement},
                                   .totalLinesAfter = std::ssize(lines_),
                                   .sequence = sequence_++};
    const auto applied =
        document::ASTMutator::apply(*document_, edit, document::testing::defaultBuilder());
    DocumentOutput output;
    if (std::holds_alternative<document::ASTMutator::Outcome::ContentOnly>(applied.outcome.value)) {
      IncrementalResolve incremental =
          handOver_ ? resolveIncremental(*document_, line, std::move(state_), settings_)
                    : resolveIncremental(*document_, line, state_, settings_);
      if (incremental.segmentLower != -1 ||
          incremental.segmentUpper != std::numeric_limits<int64_t>::max()) {
        ++segments;
      }
      output = std::move(incremental.output);
      state_ = std::move(incremental.state);
    } else {
      output = testing::resolveInFull(document_, text, state_, settings_);
    }
    testing::expectSameAsFreshResolve(output, *document_, text, settings_);
  }

  int segments = 0;

 private:
  bool handOver_ = false;
  ResolveSettings settings_;
  std::vector<kf::Text> lines_;
  std::unique_ptr<document::DocumentNode> document_;
  IncrementalResolveState state_;
  int64_t sequence_ = 0;
};

// Edits that a closure kept from an earlier edit would answer wrongly, had the outline not
// followed the change in between.
TEST(SegmentOutlineDifferential, aKeptClosureFollowsTheClausesAndRemovalsEditedSinceIt) {
  struct Step {
    std::size_t line;
    const char16_t* replacement;
  };
  struct Case {
    const char* name;
    std::vector<kf::Text> note;
    std::vector<Step> steps;
  };
  // The clause on the last line of each note admits no heading: it only makes the note one whose
  // segments are closed over clauses from the first edit on.
  const std::vector<kf::Text> note = {u"# Home", u"+ buy milk", u"~",      u"+ call bob",
                                      u"- call", u"~",          u"+ rent", u"- rent @ Work"};
  const Case cases[] = {
      {.name = "a clause that reaches above the rules, typed into another line of the segment",
       .note = note,
       .steps = {{3, u"+ call bob x"}, {4, u"- buy @ Home"}, {3, u"+ call bob"}}},
      {.name = "the clause taken out again",
       .note = note,
       .steps = {{4, u"- buy @ Home"}, {3, u"+ call bob x"}, {4, u"- buy"}, {3, u"+ call bob"}}},
      {.name = "a clause below that admits the segment's heading",
       .note = {u"~", u"# Home", u"+ buy milk", u"+ rent", u"~", u"+ call", u"- call",
                u"- bob @ Trip"},
       .steps = {{2, u"+ buy milk x"}, {6, u"- rent @ Home"}, {2, u"+ buy milk"}}},
      {.name = "a heading removal inside and below",
       .note = {u"# Home", u"+ buy", u"~", u"# Work", u"+ call", u"~", u"+ rent", u"+ bob",
                u"- bob @ Trip"},
       .steps = {{4, u"+ call x"},
                 {7, u"_ # Work"},
                 {4, u"+ call"},
                 {6, u"_ # Home"},
                 {4, u"+ call y"}}},
      {.name = "a heading renamed between two typed keystrokes",
       .note = {u"# Home", u"+ buy milk", u"~", u"+ call bob", u"- buy @ Work", u"~"},
       .steps = {{3, u"+ call bob x"}, {0, u"# Work"}, {3, u"+ call bob"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool handOver : {false, true}) {
      TypingSession session(c.note, {}, handOver);
      for (const Step& step : c.steps) {
        session.edit(step.line, step.replacement);
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

// Generated notes with rules, clauses, moves, write-tos, heading removals and named blocks,
// typed into in bursts: several keystrokes on one line (most of them answered from a kept
// closure), now and then a clause typed or a line of another kind written over.
void checkTypingBursts(bool handOver) {
  const std::vector<uint32_t> kinds{0,  1,  2,  2,  2,  3,  4,  5,  6,  7,  8,  9,
                                    10, 11, 12, 13, 14, 14, 15, 15, 17, 20, 21, 22};
  const std::vector<kf::Text> typed = {u"x", u" milk", u" bob", u" @ Home", u" @ Work"};
  int segments = 0;
  for (uint32_t seed = 1; seed <= 80; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed * 2654435761U);
    std::vector<kf::Text> lines;
    const auto count = 20 + random() % 40;
    for (uint32_t k = 0; k < count; ++k) {
      const uint32_t kind = kinds[random() % kinds.size()];
      lines.push_back(testing::directiveLine(random, kind));
      if (random() % 8 == 0) {
        for (const char16_t* member : {u"++ Run", u"+ buy milk", u"+ call bob", u"++"}) {
          lines.emplace_back(member);
        }
      }
    }
    TypingSession session(lines, {.completionDeletesTask = random() % 3 == 0}, handOver);
    for (int burst = 0; burst < 6; ++burst) {
      const std::size_t line = random() % session.lineCount();
      const int keystrokes = 2 + static_cast<int>(random() % 5);
      for (int k = 0; k < keystrokes; ++k) {
        SCOPED_TRACE("burst " + std::to_string(burst) + " keystroke " + std::to_string(k));
        const kf::Text& current = session.line(line);
        kf::Text replacement;
        switch (random() % 8) {
          case 0:
            replacement = testing::directiveLine(random, kinds[random() % kinds.size()]);
            break;
          case 1:
            replacement = current + typed[random() % typed.size()];
            break;
          case 2:
            replacement = current.empty() ? kf::Text(u"x") : current.substr(0, current.size() - 1);
            break;
          default:
            replacement = current + u"x";
        }
        session.edit(line, replacement);
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
    segments += session.segments;
  }
  EXPECT_GT(segments, 300);
}

TEST(SegmentOutlineDifferential, typingBurstsEqualAFullResolve) { checkTypingBursts(false); }

TEST(SegmentOutlineDifferential, typingBurstsWithTheStateHandedOverEqualAFullResolve) {
  checkTypingBursts(true);
}

}  // namespace
}  // namespace kestrow::resolution
