/*
 * Puts each eligible item's text through the bake handler and writes the changed text back into
 * the note line it came from. Plain items go whole, while table rows are split and go cell by
 * cell, so a row is written back once from its changed cells. Shared outcome sets gather which
 * replacing directives matched, which could not be baked, and the new lines. Nothing is applied to
 * the note here: the caller receives the outcome and may run another pass with fewer directives.
 */
#include <algorithm>
#include <cstddef>
#include <iterator>

#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "core/resolution/squash/SquashPlanner.h"
#include "core/search/FootnoteSentinelScanner.h"

namespace kestrow::resolution::SquashPlanner {

namespace {

using document::BlockNode;
using document::ItemNode;
using markup::ItemType;
using markup::TableFormat;
using search::FindReplaceEngine::Resolution;

// One pass's state: the context it reads and the outcome it fills.
class BakingPass {
 public:
  BakingPass(const std::vector<markup::FindDirective>& directives, const BakeContext& context)
      : directives_(directives), context_(context) {}

  // Good for a single call, because the outcome is moved out at the end.
  BakeOutcome run() {
    for (const document::Node& node : context_.document.children()) {
      if (const ItemNode* item = node.item()) {
        if (!isEligible(*item)) continue;
        if (item->type() == ItemType::table) {
          bakeTableRow(*item, context_.defaultTableFormat);
        } else {
          bakeItem(*item);
        }
      } else if (const BlockNode* block = node.block()) {
        bakeBlock(*block);
      }
    }
    return std::move(outcome_);
  }

 private:
  // Find items are passed over so that a directive does not rewrite its own line. An item that is
  // not removed itself can still start on a line the removal plan deletes, hence the last test.
  [[nodiscard]] bool isEligible(const ItemNode& item) const {
    return !item.isRemoved() && !item.isIgnored() && item.type() != ItemType::find &&
           !context_.removalPlan.lineIndices.contains(item.lineNumber());
  }

  void bakeBlock(const BlockNode& block) {
    const bool isTable = block.type() == ItemType::table;
    // A table block's language hint chooses its row format; without a hint the default format
    // decides. Top-level table items have no block and take the default directly.
    const TableFormat format =
        isTable ? markup::tableFormatFromIdentifier(
                      block.languageHint() ? std::optional<kf::TextView>(*block.languageHint())
                                           : std::nullopt,
                      context_.defaultTableFormat)
                : context_.defaultTableFormat;
    for (const auto& inner : block.innerItems()) {
      if (!isEligible(*inner)) continue;
      if (isTable) {
        bakeTableRow(*inner, format);
      } else {
        bakeItem(*inner);
      }
    }
  }

  // Returns a copy, which the table path consumes cell by cell. A line without an entry gives an
  // empty list.
  [[nodiscard]] std::vector<int64_t> ordinalsOf(int64_t line) const {
    const auto found = context_.footnoteOrdinals.find(line);
    return found != context_.footnoteOrdinals.end() ? found->second : std::vector<int64_t>{};
  }

  // Both inputs are sorted sets, as the intersection requires. With lines {3, 7, 9} and replacing
  // lines {7, 9, 12} the result is {7, 9}, so a directive that has no replacement, or a line
  // unknown to the context, does not reach the outcome.
  [[nodiscard]] std::set<int64_t> replacingAmong(const std::set<int64_t>& lines) const {
    std::set<int64_t> replacing;
    std::ranges::set_intersection(lines, context_.replacingLines,
                                  std::inserter(replacing, replacing.end()));
    return replacing;
  }

  void addReplacing(std::set<int64_t>& into, const std::set<int64_t>& lines) const {
    into.merge(replacingAmong(lines));
  }

  // The note line rewritten, unless the line is outside the text, deleted by the removal plan,
  // or does not hold the old content.
  [[nodiscard]] std::optional<kf::Text> rewrittenNoteLine(int64_t line, kf::TextView oldContent,
                                                          kf::TextView newContent) const {
    // The range test must come before the cast, which would turn a negative line into a huge
    // index.
    if (line < 0 || line >= std::ssize(context_.lines)) return std::nullopt;
    if (context_.removalPlan.lineIndices.contains(line)) return std::nullopt;
    const kf::Text& noteLine = context_.lines[static_cast<std::size_t>(line)];
    if (auto rewritten = rewriteLine(oldContent, newContent, noteLine)) return rewritten;
    return rewriteCrLfLine(oldContent, newContent, noteLine);
  }

  // The parser reads the CR of a CR-LF line as a trailing blank of the content, which then is
  // not on the line. When the bake kept that blank, the rest is written before the CR.
  static std::optional<kf::Text> rewriteCrLfLine(kf::TextView oldContent, kf::TextView newContent,
                                                 kf::TextView noteLine) {
    // All three endings are needed. For the line "- milk\r", old content "milk " and new content
    // "oat milk ", the blanks and the CR come off, "milk" is replaced, and the CR goes back on: "-
    // oat milk\r".
    if (!noteLine.ends_with(u'\r') || !oldContent.ends_with(u' ') || !newContent.ends_with(u' ')) {
      return std::nullopt;
    }
    noteLine.remove_suffix(1);
    oldContent.remove_suffix(1);
    newContent.remove_suffix(1);
    auto rewritten = rewriteLine(oldContent, newContent, noteLine);
    if (rewritten) rewritten->push_back(u'\r');
    return rewritten;
  }

  // The one place the handler is called, once per plain item or table cell, with the full list of
  // this pass's directives.
  [[nodiscard]] Resolution ask(const ItemNode& item, kf::Text content, BakeProjection projection,
                               std::vector<int64_t> ordinals) const {
    return context_.handler(BakeRequest{.content = std::move(content),
                                        .scope = itemScope(item),
                                        .directives = directives_,
                                        .projection = projection,
                                        .footnoteOrdinals = std::move(ordinals)});
  }

  void bakeItem(const ItemNode& item) {
    const int64_t line = item.lineNumber();
    const kf::Text& content = item.contentRawText();
    const Resolution resolution = ask(item, content, BakeProjection::renderedRow, ordinalsOf(line));
    // Recorded before the comparison below, so a directive that matched but left the text
    // unchanged still counts as matched.
    addReplacing(outcome_.matchedLines, resolution.matchedDirectiveLines);
    addReplacing(outcome_.unbakedLines, resolution.unbakedDirectiveLines);
    if (resolution.bakedSource == content) return;

    if (auto rewritten = rewrittenNoteLine(line, content, resolution.bakedSource)) {
      outcome_.lineRewrites[line] = std::move(*rewritten);
      // Retargeting later looks up tasks by id to find which directives changed them and what they
      // now say. Table rows leave no such record.
      if (item.type() == ItemType::task) {
        outcome_.rewrittenTasks[item.id()] =
            RewrittenTask{.matchedFindLines = replacingAmong(resolution.matchedDirectiveLines),
                          .bakedText = resolution.bakedSource};
      }
      return;
    }
    // The directives changed a text that cannot be written back.
    addReplacing(outcome_.unbakedLines, resolution.matchedDirectiveLines);
  }

  // The footnote ordinals of one cell holding `count` references, taken from the front of the
  // row's `pending` ordinals; references beyond the row's ordinals are numbered 0.
  static std::vector<int64_t> takeOrdinals(std::vector<int64_t>& pending, std::size_t count) {
    // With pending {4, 5} and a count of 3, both are taken, the cell gets {4, 5, 0} and pending
    // ends empty. The cells must therefore be visited from left to right.
    const std::size_t taken = std::min(count, pending.size());
    std::vector<int64_t> ordinals(pending.begin(), pending.begin() + std::ptrdiff_t(taken));
    pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(taken));
    ordinals.resize(count, 0);
    return ordinals;
  }

  // Bakes the row all or nothing: when the new row cannot be built or written, each replacing
  // directive that matched in one of its cells is reported as unbaked.
  void bakeTableRow(const ItemNode& row, TableFormat format) {
    const kf::Text& rowText = row.contentRawText();
    // Only the pipe formats have separator rows; the other formats send every row.
    if (markup::isPipeFormat(format) && markup::isSeparatorRow(rowText, format)) return;
    const int64_t line = row.lineNumber();
    std::vector<kf::Text> cells = markup::splitCells(rowText, format);
    std::set<std::size_t> changed;
    std::set<int64_t> rowMatched;
    std::vector<int64_t> pending = ordinalsOf(line);

    for (std::size_t index = 0; index < cells.size(); ++index) {
      // Counted on the cell's old text, before the baked text takes its place, since the row's
      // ordinals belong to the references as they stand in the note.
      const std::size_t references = search::FootnoteSentinelScanner::scan(cells[index]).size();
      Resolution resolution =
          ask(row, cells[index], BakeProjection::tableCell, takeOrdinals(pending, references));
      addReplacing(outcome_.matchedLines, resolution.matchedDirectiveLines);
      addReplacing(outcome_.unbakedLines, resolution.unbakedDirectiveLines);
      // Kept unfiltered here; the filter to replacing directives is applied when the set is added
      // to the outcome.
      rowMatched.insert(resolution.matchedDirectiveLines.begin(),
                        resolution.matchedDirectiveLines.end());
      if (resolution.bakedSource != cells[index]) {
        changed.insert(index);
        cells[index] = std::move(resolution.bakedSource);
      }
    }
    if (changed.empty()) return;

    const auto newRow = markup::replacingCells(rowText, cells, changed, format);
    if (!newRow) {
      addReplacing(outcome_.unbakedLines, rowMatched);
      return;
    }
    // Cells may differ while the assembled row does not. There is then nothing to write and no
    // directive is marked as unbaked.
    if (*newRow == rowText) return;
    if (auto rewritten = rewrittenNoteLine(line, rowText, *newRow)) {
      outcome_.lineRewrites[line] = std::move(*rewritten);
    } else {
      addReplacing(outcome_.unbakedLines, rowMatched);
    }
  }

  // Held by reference, so both must outlive the pass.
  const std::vector<markup::FindDirective>& directives_;
  const BakeContext& context_;
  BakeOutcome outcome_;
};

}  // namespace

// Each call starts with an empty outcome, so repeated passes do not mix their results.
BakeOutcome bakeDocument(const std::vector<markup::FindDirective>& directives,
                         const BakeContext& context) {
  return BakingPass(directives, context).run();
}

search::FindReplaceEngine::ItemScope itemScope(const document::ItemNode& item) {
  return {.itemType = item.type(),
          .lineNumber = item.lineNumber(),
          .sectionHeading = item.cachedSectionHeading(),
          .blockName = item.parentBlockName()};
}

// Replaces the last occurrence, because the same text may also stand earlier in the line: for "x
// x" with old content "x" and new content "y" the result is "x y". Empty old content is refused,
// since a search for it would succeed at the end of the line and append the new content there.
std::optional<kf::Text> rewriteLine(kf::TextView oldContent, kf::TextView newContent,
                                    kf::TextView noteLine) {
  if (oldContent.empty()) return std::nullopt;
  const std::size_t at = noteLine.rfind(oldContent);
  if (at == kf::TextView::npos) return std::nullopt;
  kf::Text line(noteLine);
  line.replace(at, oldContent.size(), newContent);
  return line;
}

}  // namespace kestrow::resolution::SquashPlanner
