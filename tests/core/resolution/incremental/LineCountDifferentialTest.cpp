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
#include "tests/support/TreeTesting.h"

// Return, paste and joined lines, at top level and inside blocks, resolved from the previous
// resolve's state with the lines below the edit moved: each result (output and the marks left
// on the tree) must equal a full resolve of a fresh build of the same text, and so must a
// keystroke typed after it, which starts from the state the line-count resolve left.
namespace kestrow::resolution {
namespace {

using testing::describeDifference;
using testing::LineView;
using testing::viewOf;
using Lines = std::vector<kf::Text>;

// Pieces of a note, each kept whole. Completions and removals act on tasks between the rules;
// finds change what tasks show; the named list and the heading are lines the route leaves to a
// full resolve. Odd notes also hold a move, whose reach past the rules sends every line-count
// change of the note down the full route.
const std::vector<Lines> notePieces = {
    {u"# Plans"},
    {u"+ Book the dentist"},
    {u"+ Email the landlord about the boiler"},
    {u"+ Water the tomatoes"},
    {u"Plain words about the week ahead."},
    {u"- Book the dentist"},
    {u"* Water the tomatoes"},
    {u"* Email"},
    {u", dentist | doctor"},
    {u", boiler"},
    {u"~"},
    {u"```", u"let x = 1", u"let y = 2", u"```"},
    {u"++ Packing", u"+ Socks", u"+ Charger", u"++"},
    {u"\"\" Quoted", u"A quoted line.", u"Another quoted line.", u"\"\""},
};
const Lines movePiece = {u"> + Email the landlord @ Plans"};

// What a paste brings: mostly running text and tasks (some of which the completions above
// match), now and then a line that reaches the rest of the note.
const Lines pastableLines = {
    u"Pasted words.",
    u"+ Book the vet",
    u"",
    u"+ Water the plants",
    u"+ Email the bank",
    u"More pasted words",
    u"# Moved",
    u"- Water",
    u"~",
    u"* Book",
    u", vet",
};

class LineEditSession {
 public:
  LineEditSession(Lines lines, ResolveSettings settings, bool handOver)
      : handOver_(handOver),
        settings_(std::move(settings)),
        lines_(std::move(lines)),
        document_(document::testing::build(kf::joinLines(lines_))),
        state_(resolve(*document_, settings_).state) {}

  [[nodiscard]] std::size_t lineCount() const { return lines_.size(); }
  [[nodiscard]] const kf::Text& line(std::size_t index) const { return lines_[index]; }

  // Replaces `removed` lines from `from` on with `added` and resolves as the editor does.
  void edit(std::size_t from, std::size_t removed, const Lines& added) {
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(from),
                 lines_.begin() + static_cast<std::ptrdiff_t>(from + removed));
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(from), added.begin(), added.end());
    const kf::Text text = kf::joinLines(lines_);
    SCOPED_TRACE("lines " + std::to_string(from) + "+" + std::to_string(removed) + " -> " +
                 std::to_string(added.size()) + "\n" + kf::toUtf8(text));
    const auto fromLine = static_cast<int64_t>(from);
    const document::EditEvent event{.fromLine = fromLine,
                                    .toLine = fromLine + static_cast<int64_t>(removed) - 1,
                                    .newLines = added,
                                    .totalLinesAfter = std::ssize(lines_),
                                    .sequence = sequence_++};
    const auto applied =
        document::ASTMutator::apply(*document_, event, document::testing::defaultBuilder());
    DocumentOutput output;
    if (std::holds_alternative<document::ASTMutator::Outcome::ContentOnly>(applied.outcome.value)) {
      output = takeIncremental(
          handOver_ ? resolveIncremental(*document_, fromLine, std::move(state_), settings_)
                    : resolveIncremental(*document_, fromLine, state_, settings_));
    } else if (std::holds_alternative<document::ASTMutator::Outcome::Windowed>(
                   applied.outcome.value) &&
               !document_->isDirty()) {
      const LineCountEdit lineEdit{.fromLine = fromLine,
                                   .removedLines = static_cast<int64_t>(removed),
                                   .insertedLines = static_cast<int64_t>(added.size())};
      ++lineCountEdits;
      IncrementalResolve incremental =
          handOver_ ? resolveIncremental(*document_, lineEdit, std::move(state_), settings_)
                    : resolveIncremental(*document_, lineEdit, state_, settings_);
      // Only a segment run names what it wrote; the full route writes every item.
      if (incremental.wrote) ++lineCountSegments;
      output = takeIncremental(std::move(incremental));
    } else {
      output = testing::resolveInFull(document_, text, state_, settings_);
    }
    testing::expectSameAsFreshResolve(output, *document_, text, settings_);
  }

  int lineCountEdits = 0;
  int lineCountSegments = 0;

 private:
  DocumentOutput takeIncremental(IncrementalResolve incremental) {
    state_ = std::move(incremental.state);
    return std::move(incremental.output);
  }

  bool handOver_ = false;
  ResolveSettings settings_;
  Lines lines_;
  std::unique_ptr<document::DocumentNode> document_;
  IncrementalResolveState state_;
  int64_t sequence_ = 0;
};

void checkRandomLineCountEdits(bool handOver) {
  int edits = 0;
  int segments = 0;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed * 2654435761U);
    Lines lines;
    const auto pieces = 12 + random() % 20;
    for (uint32_t k = 0; k < pieces; ++k) {
      const Lines& piece = notePieces[random() % notePieces.size()];
      lines.insert(lines.end(), piece.begin(), piece.end());
    }
    if (seed % 2 == 1) lines.insert(lines.end(), movePiece.begin(), movePiece.end());
    LineEditSession session(lines, {.completionDeletesTask = random() % 3 == 0}, handOver);
    for (int step = 0; step < 30; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      if (!testing::randomLineCountEditThenKeystroke(session, random, pastableLines)) return;
    }
    edits += session.lineCountEdits;
    segments += session.lineCountSegments;
  }
  // The route must have served many edits, and the fallback must have run too.
  EXPECT_GT(segments, 150) << "of " << edits;
  EXPECT_LT(segments, edits);
}

TEST(LineCountDifferential, randomLineCountEditsEqualAFullResolve) {
  checkRandomLineCountEdits(false);
}

TEST(LineCountDifferential, randomLineCountEditsWithTheStateHandedOverEqualAFullResolve) {
  checkRandomLineCountEdits(true);
}

}  // namespace
}  // namespace kestrow::resolution
