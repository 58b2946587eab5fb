#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/markup/PrefixMapping.h"
#include "core/resolution/incremental/IncrementalPreparation.h"
#include "core/resolution/tree/DocumentResolverState.h"
#include "platform/base/Text.h"

// What the routes of the preparation share (IncrementalPreparation.cpp, the single-line route
// and the full route; IncrementalSegmentClosure.cpp, the segment closure and its outline;
// IncrementalLineCount.cpp, the line-count route). Main thread only, as the preparation is.
namespace kestrow::document {
class DocumentNode;
}  // namespace kestrow::document

namespace kestrow::resolution {

// A line of the kept outline and the position of its entry in the note's entries.
struct OutlineLine {
  int64_t line = 0;
  std::size_t position = 0;
};

// One closure worked out over an outline: what it read besides the outline (the rules around
// the edit and the edited entry's former clause, group and heading removal) and its answer.
struct SegmentClosure {
  int64_t ruleBelow = 0;
  int64_t ruleAbove = 0;
  std::optional<kf::Text> scopeBefore;
  std::optional<kf::Text> blockGroupBefore;
  bool removedHeadingBefore = false;
  std::optional<ResolutionCore::IncrementalSegment> segment;
};

// The kept outline. Lines name entries by position, so the outline stays true while the entries
// keep their positions and only the edited entry changes; the edits the closure follows make or
// unmake no rule, heading or named block (those drop the outline), only location clauses,
// heading removals and headings' words, which are patched in. The closures are answers for exactly
// this outline: a patch that changes it starts without them. Only the preparation (main thread)
// reads or fills them.
struct SegmentOutline {
  std::vector<int64_t> rules;
  std::vector<int64_t> headingRemovals;
  std::vector<OutlineLine> scoped;
  std::vector<OutlineLine> headings;
  std::vector<OutlineLine> named;
  // The prefix mapping the closures parsed their clauses with.
  mutable std::optional<markup::PrefixMapping> closureMapping;
  mutable std::vector<SegmentClosure> closures;
  // How many segments were answered from a kept closure, carried on from the outline this one
  // was patched or moved from.
  mutable int64_t keptAnswers = 0;
};

}  // namespace kestrow::resolution

namespace kestrow::resolution::preparation {

// The item that starts on the edited line, with its entry and cached section heading.
struct EditedItem {
  DocumentEntry entry;
  std::optional<kf::Text> sectionHeading;
};

[[nodiscard]] std::optional<EditedItem> editedItem(const document::DocumentNode& document,
                                                   int64_t line);

// Whether an edit leaves every find line with two readings on the reading it had. A payload
// reading wins when its text shows in an item it reaches, so only the edited item's own
// witness can change; when no payload reading won before the edit (no item witnessed any), the
// readings stay exactly when the edited item witnesses none after it. Any other case is left to
// a full resolve. `entry` is the edited item after the edit, not a find line.
[[nodiscard]] bool keepsFindReadings(const DocumentEntry& entry, const StructuralFlags& flags,
                                     const IncrementalResolveState& state,
                                     const ResolveSettings& settings);

constexpr int64_t noCeiling = std::numeric_limits<int64_t>::max();

// The rules around `line` in the line-ordered `rules`: the greatest below it (-1 without one)
// and the smallest above it (`noCeiling` without one).
[[nodiscard]] std::pair<int64_t, int64_t> rulesAround(const std::vector<int64_t>& rules,
                                                      int64_t line);

[[nodiscard]] SegmentOutline keptOutlineOf(const std::vector<DocumentEntry>& entries);

// The outline of the entries once `before`, at `position`, is replaced by `after` (same line):
// `prior` itself when the edit changes nothing it holds, a patched copy when it changes a
// location clause, a heading removal or a heading's words (a copy without closures), and nothing
// when it makes or unmakes a rule, a heading or a named block.
[[nodiscard]] std::shared_ptr<const SegmentOutline> patchedOutline(
    std::shared_ptr<const SegmentOutline> prior, std::size_t position, const DocumentEntry& before,
    const DocumentEntry& after);

// The closure of an edit on `editLine` whose line held `before`, from the closures kept with
// `outline` when one was worked out for the same inputs, else worked out and kept.
[[nodiscard]] std::optional<ResolutionCore::IncrementalSegment> keptClosure(
    const DocumentEntry& before, int64_t editLine, const std::vector<DocumentEntry>& entries,
    const markup::PrefixMapping& mapping, const SegmentOutline& outline);

// The segment of an edit that replaced `before` by `after`, in `entries` (the edit applied)
// outlined by `outline`. The closure reads, besides the outline, only the rules around the edit
// and what `before` held (a clause, a group, a heading removal): the edited line is inside from
// the start and every inside line counts alike. So an answer kept for the same outline and the
// same inputs is the answer: typing on and on in one segment works the closure out once.
[[nodiscard]] std::optional<ResolutionCore::IncrementalSegment> constrainedSegment(
    const DocumentEntry& before, const DocumentEntry& after,
    const std::vector<DocumentEntry>& entries, const markup::PrefixMapping& mapping,
    const SegmentOutline& outline);

// Whether an edit that replaced `before` by `after` changed only a heading's words: both are
// headings of the same block name and group.
[[nodiscard]] bool editsHeadingWords(const DocumentEntry& before, const DocumentEntry& after);

// The segment of an edit on `editLine` that changed section headings: the words of a heading
// (see `editsHeadingWords`; `before` the heading as it was), or lines that took headings out or
// put them in (`before` standing for the lines taken out). `formerHeadings` are the words the
// renamed or taken-out headings had. In `entries` (the edit applied) outlined by `outline`.
// Worked out afresh each time: the answer depends on the former words, and the outline's kept
// closures are neither read nor filled, so any thread may ask.
[[nodiscard]] std::optional<ResolutionCore::IncrementalSegment> headingWordsSegment(
    const DocumentEntry& before, int64_t editLine, std::span<const kf::SharedText> formerHeadings,
    const std::vector<DocumentEntry>& entries, const markup::PrefixMapping& mapping,
    const SegmentOutline& outline);

// The input of a segment run after a change of the line count, or nothing when the prior
// state cannot serve it. The entries are the prior ones with the replaced lines' entries
// swapped for the new lines' and every entry below moved; the prior result, the task index,
// the directive and pool structures, the stamp lines and the outline move with them instead of
// being made again, and the new entries are filed as changed ones. Lines moving leaves every
// directive's verdict as it was wherever the lines it reads keep their order and their
// sections: so the lines taken away and added must stay local (see `staysLocal`), and the
// segment around them is closed as after an edit of one line (see `closeSegment`), with the
// new lines inside it. Headings taken away or added change sections: the segment is closed
// over what reads them (see `headingWordsSegment`), by the run when the state is handed over,
// and the entries of the sections below show their words anew. A note with rule removals is left to
// the full route (its barriers move). Nothing is taken from a handed-over state until the checks on
// the tree have passed; a closure that gives up after that leaves the full route, which reads
// nothing of the state.
[[nodiscard]] std::optional<OffMainResolveInput> lineCountInput(
    const document::DocumentNode& document, const ResolveSettings& settings,
    const IncrementalPrior& prior, const ResolvePhaseTimer& timer);

}  // namespace kestrow::resolution::preparation
