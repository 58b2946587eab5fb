/*
 * Turns a table's item nodes into cell sources with find directives applied and formulas replaced
 * by their values. Each cell is first resolved against the directives, and its baked source is
 * then scanned into inline segments. If some expression may refer to a column, the whole table is
 * evaluated at once, and the resulting displays are written back over the formulas' source ranges.
 * Cells, segments and displays are matched purely by position, so their order must stay the same
 * from step to step.
 */
#include "app/rendered/tables/TableCellProjection.h"

#include <algorithm>
#include <memory>

#include "app/editor/assist/SharedEditorState.h"
#include "app/rendered/exports/ExportEnvironment.h"
#include "core/document/ItemNode.h"
#include "core/markup/DurationParser.h"
#include "core/markup/InlineSpanScanner.h"
#include "core/markup/MarkupParser.h"
#include "core/math/MathEvaluator.h"
#include "core/math/TableFormula.h"
#include "core/search/FindReplaceEngine.h"

namespace kestrow::rendered::tables {

namespace {

namespace FindResolver = editor::assist::AppFindReplaceResolver;
using ProjectedCell = TableFormulaSourceProjector::Cell;
using search::FindReplaceEngine::ItemScope;

// A cell text with the note's find directives applied, the opaque spans read as a table cell
// shows them.
search::FindReplaceEngine::Resolution resolvedCellText(
    const kf::Text& text, const ItemScope& scope,
    const std::vector<markup::FindDirective>& directives, const FindResolver::Options& options) {
  // A find line reaches only the items above it: when none stands below the cell, the cell's
  // source is its own and nothing is replaced or highlighted, so the engine is not asked (its
  // display text, which a table cell never shows, is then the source).
  const bool reachable = std::any_of(directives.begin(), directives.end(), [&](const auto& d) {
    return !d.searchTerm.empty() && d.lineNumber > scope.lineNumber;
  });
  if (!reachable) return {.displayText = text, .bakedSource = text};
  // The settings are worked out from the cell's text together with the replacement texts, since a
  // replacement can bring in content the cell itself lacks.
  std::vector<kf::Text> lines{text};
  for (const auto& directive : directives) {
    if (directive.replacement) lines.push_back(*directive.replacement);
  }
  const search::FindReplaceEngine::EngineSettings settings = FindResolver::projectedLine(
      lines, scope.itemType.value_or(markup::ItemType::table), scope.lineNumber, options);
  return search::FindReplaceEngine::resolve(text, scope, directives, settings);
}

std::vector<ProjectedCell> resolveRowCells(const document::ItemNode& node,
                                           markup::TableFormat format,
                                           const std::vector<markup::FindDirective>& directives,
                                           const FindResolver::Options& options) {
  // One scope serves all cells of the row, because they come from the same item.
  const ItemScope scope = itemScopeOf(node);
  std::vector<ProjectedCell> cells;
  // Exactly as split: neither padded to the columns nor cut to them.
  for (const kf::Text& text : markup::splitCells(node.contentRawText(), format)) {
    cells.push_back(
        ProjectedCell{.resolution = resolvedCellText(text, scope, directives, options)});
  }
  return cells;
}

math::TableFormulaEvaluator::Cell::Segment formulaSegment(
    const formatting::InlineSegment& segment) {
  using Segment = math::TableFormulaEvaluator::Cell::Segment;
  using formatting::InlineSegment;
  // Embeds are told apart by type: math alone becomes a formula for the evaluator, the others
  // enter as literal text.
  if (const auto* embed = segment.getIf<formatting::InlineEmbedSpan>()) {
    const kf::Text& content = embed->content.rawText;
    switch (embed->type) {
      case formatting::InlineEmbedType::math:
        return Segment::formula(kf::toUtf8(content));
      case formatting::InlineEmbedType::timer:
        // A timer whose content parses as a duration is given to formulas as clock text; one that
        // does not parse keeps its raw content.
        if (const auto total = markup::DurationParser::totalSeconds(content)) {
          return Segment::literal(kf::toUtf8(markup::DurationParser::formatClock(*total)));
        }
        return Segment::literal(kf::toUtf8(content));
      case formatting::InlineEmbedType::code:
      case formatting::InlineEmbedType::media:
        return Segment::literal(kf::toUtf8(content));
    }
  }
  if (const auto* link = segment.getIf<formatting::NoteLinkSpan>()) {
    return Segment::literal(kf::toUtf8(link->displayLabel()));
  }
  // Metadata contributes empty text instead of being skipped, so the evaluator's cell has one
  // segment for each inline segment.
  if (segment.holds<formatting::InlineMetadataSpan>()) return Segment::literal("");
  return std::visit(
      [](const auto& run) -> Segment {
        // Decided at compile time for each remaining alternative of the variant: one with a text
        // member gives that text, one without gives an empty literal.
        if constexpr (requires { run.text; }) {
          return Segment::literal(kf::toUtf8(run.text));
        } else {
          return Segment::literal("");
        }
      },
      segment.value);
}

math::TableFormulaEvaluator::Cell formulaCell(
    const std::vector<formatting::InlineSegment>& segments) {
  math::TableFormulaEvaluator::Cell cell;
  for (const auto& segment : segments) cell.segments.push_back(formulaSegment(segment));
  return cell;
}

// The cells as resolved by the find directives alone.
void keepBakedSources(TableFormulaSourceProjector::Resolved& resolved) {
  for (ProjectedCell& cell : resolved.headerCells)
    cell.projectedSource = cell.resolution.bakedSource;
  for (auto& row : resolved.rows) {
    for (ProjectedCell& cell : row.cells) cell.projectedSource = cell.resolution.bakedSource;
  }
}

const std::vector<std::string>* displaysAt(
    const std::vector<math::TableFormulaEvaluator::CellProjection>* projections, size_t index) {
  // No projection, or one shorter than the table, gives null. The cell is then projected without
  // displays, which leaves its formulas as written.
  if (projections == nullptr || index >= projections->size()) return nullptr;
  return &(*projections)[index].formulaDisplays;
}

}  // namespace

// Works in passes over the whole table: find directives, segments, evaluation, projection. A
// formula may refer to other cells, so no source is projected until every cell has been resolved
// and scanned. The callback may be empty; it runs at most once, when the evaluator returned a
// projection, and before the sources are written.
TableFormulaSourceProjector::Resolved resolveCellContents(
    const std::vector<ItemNodePtr>& nodes, const std::vector<kf::Text>& columns,
    markup::TableFormat format, const std::vector<markup::FindDirective>& findDirectives,
    const FindResolver::Options& options, const std::function<void()>& onEvaluated) {
  TableFormulaSourceProjector::Resolved resolved;
  // Header titles are scoped to the first node, so the directives that reach them depend on that
  // node's line. With no nodes, a scope carrying just the table type stands in.
  const ItemScope headerScope =
      nodes.empty() ? ItemScope{.itemType = markup::ItemType::table} : itemScopeOf(*nodes.front());
  for (const kf::Text& title : columns) {
    resolved.headerCells.push_back(
        ProjectedCell{.resolution = resolvedCellText(title, headerScope, findDirectives, options)});
  }
  // Starts at 1 because the first node is the header row, whose titles already came in through the
  // columns.
  for (size_t index = 1; index < nodes.size(); ++index) {
    const ItemNodePtr& node = nodes[index];
    // A separator row yields no entry, so a position in the resolved rows is not a position in the
    // node list; the row's item is the link back.
    if (markup::isSeparatorRow(node->contentRawText(), format)) continue;
    resolved.rows.push_back(TableFormulaSourceProjector::Row{
        .item = node, .cells = resolveRowCells(*node, format, findDirectives, options)});
  }

  // Without a brace nothing can be a formula: no parsing, no evaluation.
  const auto holdsBrace = [](const ProjectedCell& cell) {
    // A brace is required but proves nothing: a cell with a lone brace passes here and is sorted
    // out by the scan below.
    return cell.resolution.bakedSource.find(u'{') != kf::Text::npos;
  };
  bool anyBrace = std::any_of(resolved.headerCells.begin(), resolved.headerCells.end(), holdsBrace);
  for (const auto& row : resolved.rows) {
    anyBrace = anyBrace || std::any_of(row.cells.begin(), row.cells.end(), holdsBrace);
  }
  if (!anyBrace) {
    keepBakedSources(resolved);
    return resolved;
  }

  const std::shared_ptr<const markup::MarkupParser> parser =
      markup::MarkupParser::create(options.prefixMapping);
  const auto classifyEmbed = markup::InlineSpanScanner::embedClassifier(parser, options.lockedTypes,
                                                                        options.blocksDisabled);
  const auto classifyMetadata = markup::InlineSpanScanner::metadataClassifier(
      parser, options.lockedTypes, options.blocksDisabled);
  // Scans the baked source, not the original text, because the embed ranges found here later serve
  // as offsets into that same baked source.
  const auto segmentsOf = [&](const ProjectedCell& cell) {
    return markup::InlineSpanScanner::segments(cell.resolution.bakedSource, classifyEmbed,
                                               classifyMetadata);
  };
  std::vector<std::vector<formatting::InlineSegment>> headerSegments;
  for (const ProjectedCell& cell : resolved.headerCells) headerSegments.push_back(segmentsOf(cell));
  // Indexed by row, then cell, in step with the resolved rows; the projection loops below rely on
  // this.
  std::vector<std::vector<std::vector<formatting::InlineSegment>>> rowSegments;
  for (const auto& row : resolved.rows) {
    auto& cells = rowSegments.emplace_back();
    for (const ProjectedCell& cell : row.cells) cells.push_back(segmentsOf(cell));
  }

  const auto isFormulaCell = [](const std::vector<formatting::InlineSegment>& segments) {
    for (const kf::Text& expression : mathEmbedContents(segments)) {
      // Table-wide evaluation is worthwhile only for an expression that may refer to a column.
      // Other math leaves this false and is dealt with cell by cell during projection.
      if (math::TableFormulaEvaluator::expressionMayReferenceColumn(kf::toUtf8(expression))) {
        return true;
      }
    }
    return false;
  };
  bool hasFormulas = std::any_of(headerSegments.begin(), headerSegments.end(), isFormulaCell);
  for (const auto& cells : rowSegments) {
    hasFormulas = hasFormulas || std::any_of(cells.begin(), cells.end(), isFormulaCell);
  }

  // Fetched once, so the table evaluation and the projection of single cells work with the same
  // convention and clock.
  const math::MathInputConvention convention = editor::assist::sharedMathInputConvention();
  const std::shared_ptr<const math::FormulaClock> clock = editor::assist::sharedFormulaClock();
  std::optional<math::TableFormulaEvaluator::Projection> projection;
  if (hasFormulas) {
    const math::TableFormulaEvaluator evaluator(math::MathEvaluator(convention, *clock));
    std::vector<math::TableFormulaEvaluator::Cell> headerCells;
    std::vector<std::string> headerNames;
    for (const auto& segments : headerSegments) {
      headerCells.push_back(formulaCell(segments));
      // Names are taken from the header cells before evaluation, with column references left out,
      // so they do not wait on any formula's result. Name and cell at one index belong to the same
      // column.
      headerNames.push_back(evaluator.displayTextWithoutColumnReferences(headerCells.back()));
    }
    std::vector<std::vector<math::TableFormulaEvaluator::Cell>> rows;
    for (const auto& cells : rowSegments) {
      auto& row = rows.emplace_back();
      for (const auto& segments : cells) row.push_back(formulaCell(segments));
    }
    // May come back empty although a formula was suspected; the cells are then projected as in a
    // table without formulas.
    projection = evaluator.evaluateIfNeeded(headerNames, headerCells, rows);
    if (projection && onEvaluated) onEvaluated();
  }

  const auto project = [&](ProjectedCell& cell,
                           const std::vector<formatting::InlineSegment>& segments,
                           const std::vector<std::string>* displays) {
    ProjectedCellSource projected =
        projectCellSource(cell.resolution.bakedSource, segments,
                          displays ? std::optional(*displays) : std::nullopt, convention, *clock);
    cell.projectedSource = std::move(projected.text);
    cell.formulaErrors = std::move(projected.errors);
  };
  for (size_t i = 0; i < resolved.headerCells.size(); ++i) {
    project(resolved.headerCells[i], headerSegments[i],
            projection ? displaysAt(&projection->headers, i) : nullptr);
  }
  for (size_t r = 0; r < resolved.rows.size(); ++r) {
    auto& cells = resolved.rows[r].cells;
    // A row beyond the projection gets null, which the lookup of displays accepts.
    const auto* rowProjection =
        projection && r < projection->rows.size() ? &projection->rows[r] : nullptr;
    for (size_t c = 0; c < cells.size(); ++c) {
      project(cells[c], rowSegments[r][c], projection ? displaysAt(rowProjection, c) : nullptr);
    }
  }
  return resolved;
}

// Rebuilds the text from left to right, copying what lies between formulas and replacing each
// formula's range. For a text of length 10 with a formula at 4 of length 3 and the display "12",
// it copies 0 to 4, appends "12" and copies 7 to 10, giving length 9. Without displays the text
// stays the same and only errors are gathered.
ProjectedCellSource projectCellSource(
    kf::TextView rawText, const std::vector<formatting::InlineSegment>& segments,
    const std::optional<std::vector<std::string>>& formulaDisplays,
    math::MathInputConvention convention, const math::FormulaClock& clock) {
  // These point into the caller's segments, which must outlive the loop below.
  std::vector<const formatting::InlineEmbedSpan*> formulas;
  for (const auto& segment : segments) {
    const auto* embed = segment.getIf<formatting::InlineEmbedSpan>();
    if (embed != nullptr && embed->type == formatting::InlineEmbedType::math) {
      formulas.push_back(embed);
    }
  }
  const ProjectedCellSource unchanged{.text = kf::Text(rawText), .errors = {}};
  // Displays pair with formulas by index, so if the counts differ no pairing can be relied on and
  // the text is returned untouched, with no errors.
  if (formulas.empty() || (formulaDisplays && formulaDisplays->size() != formulas.size())) {
    return unchanged;
  }
  ProjectedCellSource result;
  int64_t cursor = 0;
  const auto length = static_cast<int64_t>(rawText.size());
  for (size_t index = 0; index < formulas.size(); ++index) {
    const formatting::InlineEmbedSpan& embed = *formulas[index];
    const kf::Range range = embed.sourceRange;
    // Ranges must be found, ascending, free of overlap and inside the text, or the substr calls
    // below would get bad offsets. One bad range gives up the whole cell, along with replacements
    // and errors collected so far.
    if (!range.isFound() || range.location < cursor || range.length < 0 || range.end() > length) {
      return unchanged;
    }
    result.text +=
        rawText.substr(static_cast<size_t>(cursor), static_cast<size_t>(range.location - cursor));
    const kf::TextView source =
        rawText.substr(static_cast<size_t>(range.location), static_cast<size_t>(range.length));
    std::optional<std::string> message;
    if (formulaDisplays) {
      const std::string& display = (*formulaDisplays)[index];
      message = formulaErrorMessage(display);
      if (!message) result.text += kf::toUtf16(display);
    } else {
      // The formula is evaluated on its own here merely to learn whether it fails.
      const math::MathEvaluator::Result evaluated =
          math::MathEvaluator(convention, clock).evaluate(kf::toUtf8(embed.content.rawText));
      if (const auto* error = std::get_if<math::MathEvaluator::Result::Error>(&evaluated.kind)) {
        message = error->message;
      } else {
        // Evaluated alone, the value is not substituted: the cell shows the embed as written.
        result.text += source;
      }
    }
    if (message) {
      // The location is in the rebuilt text, not the raw one, so it has to be taken before the
      // source is appended. If a formula at 0 of length 6 became "12" and a failing one stands at
      // 8, the result holds 2 + 2 units by now and the error is placed at 4.
      result.errors.push_back(TableFormulaErrorPresentation{
          .sourceRange = {.location = static_cast<int64_t>(result.text.size()),
                          .length = range.length},
          .sentence = formulaErrorSentence(*message, embed.content.rawText)});
      result.text += source;
    }
    cursor = range.end();
  }
  // Copies what follows the last formula; nothing is left when that formula ends the text.
  if (cursor < length) result.text += rawText.substr(static_cast<size_t>(cursor));
  return result;
}

std::optional<std::string> formulaErrorMessage(std::string_view display) {
  // An error is recognised by its enclosing parentheses, which are stripped: "(abc)" gives "abc".
  // The length check keeps a lone "(" from matching, while "()" gives an empty message that still
  // counts as an error.
  if (display.size() < 2 || display.front() != '(' || display.back() != ')') return std::nullopt;
  return std::string(display.substr(1, display.size() - 2));
}

}  // namespace kestrow::rendered::tables
