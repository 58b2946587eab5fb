/*
 * Writes a table block as text in stages: resolve the cells, take the baked or projected source of
 * each, lower it through an inline export context, and lay out the rows. A forced table format
 * ends in serializeTable; without one the rows become tab-separated lines or a pipe table built
 * here. Copying as the application's markup with no forced format skips these stages and returns
 * the block's source. The header travels as row 0 of the same Rows value, so it is lowered
 * together with the data.
 */
#include "app/clipboard/copytext/TableCopyText.h"

#include <memory>
#include <utility>

#include "app/clipboard/copytext/BlockCopyText.h"
#include "app/clipboard/copytext/CopyTextOptions.h"
#include "app/editor/assist/SharedEditorState.h"
#include "app/rendered/blocks/CopySource.h"
#include "app/rendered/exports/ExportEnvironment.h"
#include "app/rendered/tables/TableCellProjection.h"
#include "core/formatting/InlineMarkdown.h"
#include "core/markup/MarkupParser.h"
#include "core/math/MathEvaluator.h"

namespace kestrow::clipboard {

namespace {

using rendered::tables::TableFormulaSourceProjector::Resolved;
using Rows = std::vector<std::vector<kf::Text>>;

// The evaluator borrows its clock; both live in one allocation held by the contexts' callbacks.
struct TableCopyEvaluator {
  // Declared before the evaluator that refers to it, so it is destroyed after it.
  std::shared_ptr<const math::FormulaClock> clock;
  math::MathEvaluator evaluator;
};

std::shared_ptr<const math::MathEvaluator> sharedTableCopyEvaluator() {
  std::shared_ptr<const math::FormulaClock> clock = editor::assist::sharedFormulaClock();
  // Bound before the move below, which empties `clock` but leaves the clock object where it is.
  // The shared pointer must not be null here.
  const math::FormulaClock& borrowed = *clock;
  auto holder = std::make_shared<const TableCopyEvaluator>(TableCopyEvaluator{
      std::move(clock),
      math::MathEvaluator(editor::assist::sharedMathInputConvention(), borrowed)});
  // The aliasing constructor points at the evaluator while sharing ownership of the holder, so
  // whoever keeps this pointer keeps the clock alive too.
  return {holder, &holder->evaluator};
}

formatting::InlineExportContext tableCopyContext(
    const std::optional<std::filesystem::path>& vaultURL, bool preserveMathSource,
    const std::shared_ptr<const math::MathEvaluator>& evaluator) {
  return rendered::makeInlineExportContext(markup::MarkupParser::create(loadStoredPrefixMapping()),
                                           vaultURL, /*includeMedia=*/true, preserveMathSource,
                                           evaluator);
}

// The callback returns each piece as it came, so it adds no escaping.
kf::Text markdownCellText(kf::TextView text, const formatting::InlineExportContext& context) {
  return formatting::InlineFormatter::markdownInline(
      text, context, [](kf::TextView piece, bool) { return kf::Text(piece); });
}

kf::Text plainCellText(kf::TextView text, const formatting::InlineExportContext& context) {
  return formatting::InlineFormatter::plainTextInline(
      text, context, [](kf::TextView piece) { return kf::Text(piece); });
}

template <class Render>
Rows renderedRows(Rows rows, const Render& render) {
  // Works in place on its own copy of the rows and calls `render` once per cell, header included.
  for (auto& row : rows) {
    for (kf::Text& cell : row) cell = render(cell);
  }
  return rows;
}

kf::Text pipeLine(const std::vector<kf::Text>& cells) {
  kf::Text line = u"| ";
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) line += u" | ";
    line += cells[i];
  }
  return line + u" |";
}

kf::Text joinedLines(const std::vector<kf::Text>& lines) {
  kf::Text text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += u'\n';
    text += lines[i];
  }
  return text;
}

kf::Text tabLine(const std::vector<kf::Text>& cells) {
  kf::Text line;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) line += u'\t';
    line += cells[i];
  }
  return line;
}

// The bound is checked before `source` gets a cell. With three columns, the cells a, b give {a, b,
// ""} and a, b, c, d give {a, b, c}.
template <class Source>
std::vector<kf::Text> fittedRow(const std::vector<TableCell>& cells, size_t columnCount,
                                const Source& source) {
  std::vector<kf::Text> row;
  row.reserve(columnCount);
  for (size_t i = 0; i < columnCount; ++i) {
    row.push_back(i < cells.size() ? source(cells[i]) : kf::Text());
  }
  return row;
}

kf::Text bakedOf(const TableCell& cell) { return cell.resolution.bakedSource; }
kf::Text projectedOf(const TableCell& cell) { return cell.projectedSource; }

}  // namespace

std::vector<kf::Text> tableRowBakedSources(const std::vector<TableCell>& cells,
                                           const std::vector<kf::Text>& columns) {
  return fittedRow(cells, columns.size(), bakedOf);
}

std::vector<kf::Text> tableRowProjectedSources(const std::vector<TableCell>& cells,
                                               const std::vector<kf::Text>& columns) {
  return fittedRow(cells, columns.size(), projectedOf);
}

kf::Text tableBlockCopyText(const std::vector<ItemNodePtr>& items,
                            const std::vector<kf::Text>& columns,
                            const std::optional<kf::Text>& name, markup::TableFormat tableFormat,
                            TableCopyFormat tableCopyFormat, bool deeper,
                            const std::vector<markup::FindDirective>& findDirectives,
                            const std::optional<std::filesystem::path>& vaultURL,
                            CopyFormat format) {
  const std::optional<markup::TableFormat> forced = rendered::tableFormat(tableCopyFormat);
  // A forced `kestrow` table doesn't return here: it goes on to be serialized from its baked
  // sources.
  if (!forced && format == CopyFormat::kestrow) {
    return rendered::tableBlockCopySource(items, name, tableFormat,
                                          copyMarkupContext(findDirectives));
  }

  const auto evaluator = sharedTableCopyEvaluator();
  // The two contexts share one evaluator and differ only in whether math source is preserved.
  // Below, `source` goes with baked rows and `evaluating` with projected ones; keep the pairs
  // together when adding a format.
  const formatting::InlineExportContext evaluating = tableCopyContext(vaultURL, false, evaluator);
  const formatting::InlineExportContext source = tableCopyContext(vaultURL, true, evaluator);
  const Resolved resolved = rendered::tables::resolveCellContents(
      items, columns, tableFormat, findDirectives,
      copyResolveOptions(vaultURL, Projection::tableCell));

  std::vector<kf::Text> headerBaked;
  std::vector<kf::Text> headerProjected;
  for (const TableCell& cell : resolved.headerCells) {
    headerBaked.push_back(bakedOf(cell));
    headerProjected.push_back(projectedOf(cell));
  }
  // Header first, then the data rows fitted to the columns.
  const auto rowsOf = [&](bool baked) {
    // The braces make a list of one row, so `rows.front()` below exists even for a table without
    // data rows.
    Rows rows{baked ? headerBaked : headerProjected};
    for (const auto& row : resolved.rows) {
      rows.push_back(baked ? tableRowBakedSources(row.cells, columns)
                           : tableRowProjectedSources(row.cells, columns));
    }
    return rows;
  };
  const auto asMarkdown = [&](const formatting::InlineExportContext& context) {
    // The returned lambda refers to the context and must not outlive it; both contexts are locals
    // that last until the function returns.
    return [&context](const kf::Text& cell) { return markdownCellText(cell, context); };
  };
  const auto asPlain = [&](const kf::Text& cell) { return plainCellText(cell, evaluating); };

  // Each case returns, so no name line is written for a forced format. The default case writes the
  // projected results as plain text.
  if (forced) {
    switch (*forced) {
      case markup::TableFormat::kestrow:
        return markup::serializeTable(rowsOf(true), *forced);
      case markup::TableFormat::markdown:
        return markup::serializeTable(renderedRows(rowsOf(true), asMarkdown(source)), *forced);
      default:
        return markup::serializeTable(renderedRows(rowsOf(false), asPlain), *forced);
    }
  }

  std::vector<kf::Text> lines;
  if (format == CopyFormat::plainText) {
    if (name) lines.push_back(*name);
    for (const auto& row : renderedRows(rowsOf(false), asPlain)) lines.push_back(tabLine(row));
    return joinedLines(lines);
  }
  // Markdown writes the sources; the rich formats show the results.
  const bool markdown = format == CopyFormat::markdown;
  // One flag picks both the cell source and the context, so a formula cell keeps its formula in
  // Markdown and shows its result in the rich formats.
  const Rows rows = renderedRows(rowsOf(markdown), asMarkdown(markdown ? source : evaluating));
  if (name) lines.push_back(blockNameLine(*name, deeper, format));
  lines.push_back(pipeLine(rows.front()));
  // One "---" per header cell, not per entry of `columns`, so the separator is as wide as the
  // header line above it.
  lines.push_back(pipeLine(std::vector<kf::Text>(rows.front().size(), u"---")));
  for (size_t i = 1; i < rows.size(); ++i) lines.push_back(pipeLine(rows[i]));
  return joinedLines(lines);
}

}  // namespace kestrow::clipboard
