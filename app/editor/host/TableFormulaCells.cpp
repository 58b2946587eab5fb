/*
 * Turns the inline content of table rows into literal and formula segments, and builds a table's
 * total row from them. The header and the data rows take the same path: the line is split and
 * parsed into inline cells, and each cell becomes a list of segments. The evaluator side works in
 * UTF-8 strings while the row text is kf::Text, so text is converted on the way in and again when
 * the finished row is serialized.
 */
#include "app/editor/host/TableFormulaCells.h"

#include <utility>

#include "app/editor/assist/SharedEditorState.h"
#include "core/markup/DurationParser.h"
#include "core/markup/MarkupParser.h"
#include "platform/base/Defaults.h"
#include "platform/base/Overloaded.h"
#include "platform/base/Whitespace.h"

namespace kestrow::editor {

namespace {

using Cell = math::TableFormulaEvaluator::Cell;
using Segment = Cell::Segment;

Segment embedSegment(const formatting::InlineEmbedSpan& embed) {
  const kf::Text& content = embed.content.rawText;
  switch (embed.type) {
    case formatting::InlineEmbedType::math:
      return Segment::formula(kf::toUtf8(content));
    case formatting::InlineEmbedType::timer:
      // A timer whose content isn't a duration falls through to its raw text, so the cell still
      // shows what was written.
      if (const std::optional<double> seconds = markup::DurationParser::totalSeconds(content)) {
        return Segment::literal(kf::toUtf8(markup::DurationParser::formatClock(*seconds)));
      }
      return Segment::literal(kf::toUtf8(content));
    default:
      return Segment::literal(kf::toUtf8(content));
  }
}

}  // namespace

Cell formulaCell(const formatting::InlineContent& content) {
  Cell cell;
  for (const formatting::InlineSegment& segment : content.segmentView()) {
    // The three named span types win over the generic lambda, which takes the remaining kinds and
    // needs them to have a `text` member. Metadata yields an empty literal instead of being left
    // out, so a cell has as many segments as its content.
    cell.segments.push_back(segment.visit(kf::Overloaded{
        [](const formatting::NoteLinkSpan& link) {
          return Segment::literal(kf::toUtf8(link.displayLabel()));
        },
        [](const formatting::InlineEmbedSpan& embed) { return embedSegment(embed); },
        [](const formatting::InlineMetadataSpan&) { return Segment::literal(""); },
        [](const auto& run) { return Segment::literal(kf::toUtf8(run.text)); },
    }));
  }
  return cell;
}

std::vector<Cell> formulaCells(kf::TextView line, const markup::MarkupParser& parser,
                               markup::ItemTypeSet lockedTypes, bool blocksDisabled,
                               markup::TableFormat format) {
  std::vector<Cell> cells;
  for (const formatting::InlineContent& content :
       markup::inlineCells(line, parser, lockedTypes, blocksDisabled, format)) {
    cells.push_back(formulaCell(content));
  }
  return cells;
}

// `displays` gets one entry per formula segment, in cell order, and none for literals: a cell of
// literal, formula, literal, formula passes two displays along with its four segments. Each
// formula is evaluated by itself, without the rest of the table.
std::string projectedCellText(const Cell& cell, const math::TableFormulaEvaluator& evaluator) {
  std::vector<std::string> displays;
  for (const Segment& segment : cell.segments) {
    if (segment.kind == Segment::Kind::formula) {
      displays.push_back(evaluator.aloneDisplay(segment.text));
    }
  }
  return math::TableFormulaEvaluator::joinedDisplayText(cell, displays);
}

std::optional<kf::Text> tableTotalRow(const TotalRowRequest& request,
                                      const markup::PrefixMapping& prefixMapping,
                                      const kf::Defaults& settings,
                                      math::MathInputConvention convention,
                                      const math::FormulaClock& clock,
                                      const std::string& totalLabel) {
  const std::optional<markup::TableFormat> format =
      markup::tableFormatFromRawValue(kf::toUtf16(request.format));
  if (!format || *format == markup::TableFormat::html) return std::nullopt;
  const std::vector<kf::Text> headerTexts = markup::splitCells(request.headerRow, *format);
  // Requests that can't give a total end here, before the settings are read and a parser is made.
  if (headerTexts.empty()) return std::nullopt;

  // Read once per request, so that the header and the data rows are parsed under the same settings
  // even if these change between requests.
  const markup::ItemTypeSet locked = assist::loadDisabledPrefixes(settings);
  const bool blocksDisabled = settings.boolForKey("multiLineBlocksDisabled");
  const std::shared_ptr<markup::MarkupParser> parser = markup::MarkupParser::create(prefixMapping);
  const math::TableFormulaAuthoring authoring(convention, clock);

  const std::vector<Cell> headerCells =
      formulaCells(request.headerRow, *parser, locked, blocksDisabled, *format);
  std::vector<std::string> headerNames;
  headerNames.reserve(headerCells.size());
  // One name per header cell, in the same order, so that an index means the same column in
  // `headerNames` and `headerCells`.
  for (const Cell& cell : headerCells) {
    headerNames.push_back(projectedCellText(cell, authoring.formulaEvaluator));
  }

  std::vector<std::vector<Cell>> rows;
  for (const kf::Text& row : request.dataRows) {
    // Without these two tests a blank line or a separator would reach the evaluator as a data row
    // of its own.
    if (kf::trimmedWhitespaceAndNewlines(row).empty()) continue;
    if (markup::isSeparatorRow(row, *format)) continue;
    rows.push_back(formulaCells(row, *parser, locked, blocksDisabled, *format));
  }

  const std::vector<std::string> total =
      authoring.makeTotalRow(headerNames, headerCells, rows, totalLabel);
  // An empty total means that no row is proposed; it must not be serialized into a row without
  // cells.
  if (total.empty()) return std::nullopt;
  markup::TableRow cells;
  cells.reserve(total.size());
  for (const std::string& cell : total) cells.push_back(kf::toUtf16(cell));
  return markup::serializeRow(cells, *format);
}

}  // namespace kestrow::editor
