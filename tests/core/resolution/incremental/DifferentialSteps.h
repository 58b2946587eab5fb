#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/document/ASTMutator.h"
#include "core/document/DocumentNode.h"
#include "core/resolution/incremental/IncrementalPreparation.h"
#include "core/resolution/incremental/IncrementalPreparationInternal.h"
#include "core/resolution/tree/ResolverEntryPoints.h"
#include "platform/base/Lines.h"
#include "platform/base/Text.h"
#include "tests/core/resolution/ResolveLineView.h"
#include "tests/support/TreeTesting.h"

// The two steps every incremental differential test takes around the route it checks: the full
// resolve the engine falls back to when the edit was not applied in place, and the comparison
// with a full resolve of a fresh build of the same text.
namespace kestrow::resolution::testing {

// What a state keeps of an entry that a fresh build of the same text makes alike (identities
// differ between builds): line, kind, text and block.
using EntryRow = std::tuple<int64_t, markup::ItemType, kf::Text, std::optional<kf::Text>,
                            std::optional<kf::Text>, bool>;
inline std::vector<EntryRow> rowsOf(const std::vector<DocumentEntry>& entries) {
  std::vector<EntryRow> rows;
  for (const DocumentEntry& entry : entries) {
    rows.emplace_back(entry.line, entry.type, entry.content, entry.blockGroupId, entry.blockName(),
                      entry.compositeBlockInner);
  }
  return rows;
}

// Rebuilds a tree the edit left dirty, resolves it in full and keeps the state for the next edit.
inline DocumentOutput resolveInFull(std::unique_ptr<DocumentNode>& document, const kf::Text& text,
                                    IncrementalResolveState& state,
                                    const ResolveSettings& settings) {
  if (document->isDirty()) document = document::testing::build(text, document.get());
  FinishedResolve full = resolve(*document, settings);
  state = std::move(full.state);
  return std::move(full.output);
}

inline void expectSameAsFreshResolve(const DocumentOutput& output, const DocumentNode& document,
                                     const kf::Text& text, const ResolveSettings& settings) {
  auto fresh = document::testing::build(text);
  const LineView mine = viewOf(output, document);
  const LineView full = viewOf(resolve(*fresh, settings).output, *fresh);
  ASSERT_EQ(mine, full) << describeDifference(mine, full);
}

// A note edited line by line as the editor does: each edit goes through the tree in place and is
// resolved on the route the editor would take (a keystroke, a line-count change, or a full resolve
// after a rebuild), and its result must equal a full resolve of a fresh build of the same text.
// It counts the line-count edits and those that took the segment run.
// A note of `least` to `least + spread - 1` pieces drawn from `pieces` by `random`, one after
// the other.
inline std::vector<kf::Text> noteOfRandomPieces(std::mt19937& random,
                                                const std::vector<std::vector<kf::Text>>& pieces,
                                                uint32_t least, uint32_t spread) {
  std::vector<kf::Text> lines;
  const auto count = least + random() % spread;
  for (uint32_t k = 0; k < count; ++k) {
    const std::vector<kf::Text>& piece = pieces[random() % pieces.size()];
    lines.insert(lines.end(), piece.begin(), piece.end());
  }
  return lines;
}

class LineEditSession {
 public:
  // `afterSegmentRun`, when given, checks the state a segment run of the line-count route left.
  LineEditSession(std::vector<kf::Text> lines, ResolveSettings settings, bool handOver,
                  std::function<void(const IncrementalResolveState&)> afterSegmentRun = {})
      : handOver_(handOver),
        afterSegmentRun_(std::move(afterSegmentRun)),
        settings_(std::move(settings)),
        lines_(std::move(lines)),
        document_(document::testing::build(kf::joinLines(lines_))),
        state_(resolve(*document_, settings_).state) {}

  [[nodiscard]] std::size_t lineCount() const { return lines_.size(); }
  [[nodiscard]] const kf::Text& line(std::size_t index) const { return lines_[index]; }
  [[nodiscard]] const IncrementalResolveState& state() const { return state_; }
  // From now on the tree's record of each in-place edit is dropped before the resolve, as any
  // later change to the tree drops it: the line-count route then reads every node below the edit.
  void forgetTreeRecords() { forgetsTreeRecords_ = true; }

  // Replaces `removed` lines from `from` on with `added` and resolves as the editor does.
  void edit(std::size_t from, std::size_t removed, const std::vector<kf::Text>& added) {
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
    if (forgetsTreeRecords_) document_->noteChange();
    DocumentOutput output;
    bool segmentRun = false;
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
      const int64_t closuresBefore = keptClosureAnswers(state_);
      const int64_t boxRunsBefore = state_.headingBox ? state_.headingBox->runsKept : -1;
      // A state the caller keeps shares its outline with the run's: the run must leave it alone.
      std::optional<SegmentOutline> keptOutline;
      if (!handOver_ && state_.segmentOutline) keptOutline = *state_.segmentOutline;
      IncrementalResolve incremental =
          handOver_ ? resolveIncremental(*document_, lineEdit, std::move(state_), settings_)
                    : resolveIncremental(*document_, lineEdit, state_, settings_);
      if (keptOutline) expectSameOutline(*keptOutline, *state_.segmentOutline);
      // Only a segment run names what it wrote; the full route writes every item.
      segmentRun = incremental.wrote.has_value();
      if (segmentRun) ++lineCountSegments;
      if (segmentRun && incremental.segmentLower == incremental.segmentUpper) {
        ++lineCountEmptySegments;
      }
      if (segmentRun && incremental.segmentLower < 0 &&
          incremental.segmentUpper == std::numeric_limits<int64_t>::max()) {
        ++lineCountWholeNoteRuns;
      }
      output = takeIncremental(std::move(incremental));
      if (segmentRun && keptClosureAnswers(state_) > closuresBefore) ++lineCountClosuresKept;
      if (segmentRun && state_.headingBox && state_.headingBox->runsKept > boxRunsBefore) {
        ++lineCountHeadingsKept;
      }
    } else {
      output = resolveInFull(document_, text, state_, settings_);
    }
    expectSameAsFreshResolve(output, *document_, text, settings_);
    if (segmentRun && afterSegmentRun_) afterSegmentRun_(state_);
    // The output of the edit before is held, as the application holds each result: the resolve
    // after it shares its statuses and must have copied whatever it wrote, not written it there.
    if (held_) {
      EXPECT_TRUE(held_->statuses == heldStatuses_) << "a held output's statuses moved";
    }
    heldStatuses_ = output.statuses;
    held_ = std::move(output);
  }

  int lineCountEdits = 0;
  int lineCountSegments = 0;
  // Of those segment runs, the ones whose segment was answered from a closure kept from an
  // earlier edit, and the ones whose run found the section headings kept from an earlier run.
  int lineCountClosuresKept = 0;
  int lineCountHeadingsKept = 0;
  // Of those segment runs, the ones that resolved nothing again (no entry came or went).
  int lineCountEmptySegments = 0;
  // Of those runs, the ones that resolved the whole note from the moved state: no segment
  // answered the edit, or its segment reached from the note's start to its end.
  int lineCountWholeNoteRuns = 0;

 private:
  static void expectSameOutline(const SegmentOutline& before, const SegmentOutline& after) {
    const auto lines = [](const std::vector<OutlineLine>& outlined) {
      std::vector<std::pair<int64_t, std::size_t>> pairs;
      for (const OutlineLine& line : outlined) pairs.emplace_back(line.line, line.position);
      return pairs;
    };
    EXPECT_EQ(before.rules, after.rules) << "a kept state's outline moved";
    EXPECT_EQ(before.headingRemovals, after.headingRemovals) << "a kept state's outline moved";
    EXPECT_EQ(lines(before.scoped), lines(after.scoped)) << "a kept state's outline moved";
    EXPECT_EQ(lines(before.headings), lines(after.headings)) << "a kept state's outline moved";
    EXPECT_EQ(lines(before.named), lines(after.named)) << "a kept state's outline moved";
    EXPECT_EQ(before.closures.size(), after.closures.size()) << "a kept state's closures changed";
  }

  DocumentOutput takeIncremental(IncrementalResolve incremental) {
    state_ = std::move(incremental.state);
    return std::move(incremental.output);
  }

  bool handOver_ = false;
  bool forgetsTreeRecords_ = false;
  std::function<void(const IncrementalResolveState&)> afterSegmentRun_;
  ResolveSettings settings_;
  std::vector<kf::Text> lines_;
  std::unique_ptr<document::DocumentNode> document_;
  IncrementalResolveState state_;
  int64_t sequence_ = 0;
  std::optional<DocumentOutput> held_;
  // The held output's statuses as a plain map, which shares nothing with any result.
  std::unordered_map<document::NodeID, NodeStatus> heldStatuses_;
};

// A LineEditSession that adds up, over its edits, how much each of N counters the resolve state
// keeps grew (a state that starts anew starts its counters again: only growth counts).
template <std::size_t N>
class CountingLineEditSession {
 public:
  using Counters = std::array<int64_t, N>;
  using Reader = std::function<Counters(const IncrementalResolveState&)>;

  CountingLineEditSession(std::vector<kf::Text> lines, ResolveSettings settings, bool handOver,
                          Reader read)
      : session_(std::move(lines), std::move(settings), handOver), read_(std::move(read)) {}

  [[nodiscard]] std::size_t lineCount() const { return session_.lineCount(); }
  [[nodiscard]] const kf::Text& line(std::size_t index) const { return session_.line(index); }

  void edit(std::size_t from, std::size_t removed, const std::vector<kf::Text>& added) {
    const Counters before = read_(session_.state());
    session_.edit(from, removed, added);
    const Counters after = read_(session_.state());
    for (std::size_t i = 0; i < N; ++i) {
      if (after[i] > before[i]) grown[i] += after[i] - before[i];
    }
  }

  // Replaces one line (a keystroke when the line keeps its kind).
  void type(std::size_t line, const kf::Text& replacement) { edit(line, 1, {replacement}); }

  Counters grown{};

 private:
  LineEditSession session_;
  Reader read_;
};

// One random line-count edit of a session, as typing makes them: Return splitting a line, a paste
// of one to three of `pastes` after it, the next line joined to it, or a line taken out whole;
// then a keystroke on a line near it, resolved from the state the edit left. The session offers
// lineCount(), line(i) and edit(at, removed, lines). Returns false once a test failure is
// recorded, so the caller stops before piling failures on one fault.
template <class Session>
bool randomLineCountEditThenKeystroke(Session& session, std::mt19937& random,
                                      const std::vector<kf::Text>& pastes) {
  const auto failed = [] {
    return ::testing::Test::HasFatalFailure() || ::testing::Test::HasNonfatalFailure();
  };
  const std::size_t at = random() % session.lineCount();
  const kf::Text current = session.line(at);
  switch (random() % 4) {
    case 0: {
      // Return inside the line: its text split over two lines.
      const std::size_t cut = current.empty() ? 0 : random() % (current.size() + 1);
      session.edit(at, 1, {current.substr(0, cut), current.substr(cut)});
      break;
    }
    case 1: {
      // A paste of one to three lines after the line.
      std::vector<kf::Text> added{current};
      const auto count = 1 + random() % 3;
      for (uint32_t k = 0; k < count; ++k) added.push_back(pastes[random() % pastes.size()]);
      session.edit(at, 1, added);
      break;
    }
    case 2: {
      // The next line joined to this one.
      if (at + 1 >= session.lineCount()) return true;
      session.edit(at, 2, {current + session.line(at + 1)});
      break;
    }
    default: {
      // A line taken out whole.
      if (session.lineCount() < 4) return true;
      session.edit(at, 1, {});
      break;
    }
  }
  if (failed()) return false;
  const std::size_t typed = std::min(at, session.lineCount() - 1);
  session.edit(typed, 1, {session.line(typed) + u"x"});
  return !failed();
}

}  // namespace kestrow::resolution::testing
