#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "core/document/NodeID.h"
#include "core/markup/FindDirective.h"
#include "core/markup/PrefixMapping.h"
#include "core/markup/TableFormat.h"
#include "core/search/FindReplaceModel.h"
#include "platform/base/Text.h"

namespace kestrow::document {
class DocumentNode;
class ItemNode;
}  // namespace kestrow::document

// Squashing writes the effect of a note's resolved directives into its text: removed items go
// with the removals that removed them, and replacing find directives are baked into the items
// they match. `plan` reads the resolved document tree (main thread only, like the tree) and
// never changes it; `apply` is a pure function of a plan and a text and may run anywhere.
//
// Line numbers are zero-based indices into the note text split at every "\n": a text ending in
// "\n" has a last, empty line, and a CR stays on its line.
namespace kestrow::resolution::SquashPlanner {

// How a rewritten note is made from its text.
struct Plan {
  std::set<int64_t> lineIndices;  // lines to delete
  // Removed items whose lines the plan deletes.
  int64_t removedItemCount = 0;
  // Whole-line replacements; no key of a plan made by `plan` is in `lineIndices`.
  std::map<int64_t, kf::Text> lineRewrites;
  // Lines of the replacing find directives that were baked; a subset of `lineIndices`.
  std::set<int64_t> spentFindLineIndices;

  // Nothing to delete and nothing to rewrite (the two counters are not consulted).
  [[nodiscard]] bool isEmpty() const { return lineIndices.empty() && lineRewrites.empty(); }

  bool operator==(const Plan&) const = default;
};

// How the content of a bake request is shown to the user, so that a handler matches against the
// same display text: a whole item as a row of the rendered note, or one cell of a table.
enum class BakeProjection : uint8_t { renderedRow, tableCell };

// One piece of content whose find replacements the handler is asked to write in.
struct BakeRequest {
  kf::Text content;  // an item's raw text (after its prefix), or one table cell
  search::FindReplaceEngine::ItemScope scope;
  // The find directives still taking part, in note order, with and without replacement.
  std::vector<markup::FindDirective> directives;
  BakeProjection projection = BakeProjection::renderedRow;
  // The ordinal shown for each footnote reference of the content, in order.
  std::vector<int64_t> footnoteOrdinals;

  bool operator==(const BakeRequest&) const = default;
};

// Resolves the request's directives over its content. The planner reads only `bakedSource`
// (equal to the content when nothing changes), `matchedDirectiveLines` and
// `unbakedDirectiveLines`; both line sets must hold only lines of the request's directives.
// Called synchronously, possibly many times per plan; it must not change the document.
using BakeHandler = std::function<search::FindReplaceEngine::Resolution(const BakeRequest&)>;

// The footnote ordinals of each line's footnote references, in order of appearance; a line
// without an entry has none.
using FootnoteOrdinalsByLine = std::map<int64_t, std::vector<int64_t>>;

// A task whose line a baking pass rewrote.
struct RewrittenTask {
  std::set<int64_t> matchedFindLines;  // the replacing find lines that matched it
  kf::Text bakedText;                  // its content with the replacements written in

  bool operator==(const RewrittenTask&) const = default;
};

// What one baking pass found. Only lines of replacing directives are ever reported in
// `matchedLines` and `unbakedLines`.
struct BakeOutcome {
  std::map<int64_t, kf::Text> lineRewrites;  // new text of each whole line the pass changed
  std::set<int64_t> matchedLines;            // replacing find lines that matched somewhere
  // Replacing find lines that matched somewhere their replacement cannot be written back.
  std::set<int64_t> unbakedLines;
  std::unordered_map<document::NodeID, RewrittenTask> rewrittenTasks;

  bool operator==(const BakeOutcome&) const = default;
};

// The inputs of a baking pass besides the directives, borrowed for the pass. `removalPlan` is
// only read for its `lineIndices`; `replacingLines` is the lines of every parsed directive with a
// replacement (excluding directives from a pass does not shrink it); `lines` is the note text
// split as described above.
struct BakeContext {
  const std::set<int64_t>& replacingLines;
  const Plan& removalPlan;
  const FootnoteOrdinalsByLine& footnoteOrdinals;
  const BakeHandler& handler;
  const std::vector<kf::Text>& lines;
  const document::DocumentNode& document;
  markup::TableFormat defaultTableFormat;
};

// One baking pass over every item a find directive could change (neither removed nor ignored,
// not a find line, not on a line the removal plan deletes) and every cell of every table row:
// asks the handler for each content and turns each changed content into a rewrite of its line.
// Whatever cannot be written back is reported in `unbakedLines`.
[[nodiscard]] BakeOutcome bakeDocument(const std::vector<markup::FindDirective>& directives,
                                       const BakeContext& context);

// The scope a find directive is tested against for `item`: its type, start line, cached section
// heading and enclosing block name.
[[nodiscard]] search::FindReplaceEngine::ItemScope itemScope(const document::ItemNode& item);

// `noteLine` with the last case-sensitive occurrence of `oldContent` replaced by `newContent`;
// everything around it stays. None when `oldContent` is empty or does not occur.
[[nodiscard]] std::optional<kf::Text> rewriteLine(kf::TextView oldContent, kf::TextView newContent,
                                                  kf::TextView noteLine);

// The deletions of removed items alone: each removed item's lines (at least its start line), the
// line of the removal that removed it, and the delimiters of blocks whose items are all removed.
[[nodiscard]] Plan removalPlan(const document::DocumentNode& document);

// The inputs of `plan` besides the document and the handler.
struct PlanSettings {
  markup::PrefixMapping prefixMapping;
  bool inlineFormattingDisabled = false;
  markup::TableFormat defaultTableFormat = markup::TableFormat::kestrow;
  FootnoteOrdinalsByLine footnoteOrdinals;
};

// The squash plan of a resolved note: `removalPlan`, plus every replacing find directive baked
// into every item and cell it matches and its line deleted, or, when one of its matches cannot be
// written back, left in the note without changing any line. Completion and move directives whose
// task was rewritten get the same replacements while they still name their task. `text` is the
// text the document was parsed from. No effect besides calling `handler`.
[[nodiscard]] Plan plan(const document::DocumentNode& document, kf::TextView text,
                        const PlanSettings& settings, const BakeHandler& handler);

// The note text rewritten by `plan`: rewrites of existing lines applied, deleted lines dropped
// and the blank lines meeting at each deletion collapsed to one (to none at the top of the
// note). An empty plan gives `text` back unchanged; untouched lines keep their bytes, CR included.
// Call it qualified (`SquashPlanner::apply`): with a `kf::Text` argument, argument-dependent
// lookup also finds `std::apply`, which wins an unqualified call.
[[nodiscard]] kf::Text apply(const Plan& plan, kf::TextView text);

// Whether a directive text still names a task text: every word of the directive (display text
// unless inline formatting is disabled, folded) begins a word of the task, in order.
[[nodiscard]] bool directiveStillMatches(kf::TextView directiveText, kf::TextView taskText,
                                         bool inlineFormattingDisabled);

}  // namespace kestrow::resolution::SquashPlanner
