/*
 * Builds the grid's text row by row: makeCellDisplayStrings turns the theme's colours into drawn
 * ones once, then runs the header cells and each data row through the same lambda. For a cell it
 * picks the picture sizing, calls buildTableCellText, and lays replacement colours and find
 * highlights over the result. buildTableCellText turns the cell into row-builder inputs, takes the
 * full or the fast build and trims the string. Colouring has to follow the build, because the
 * replacement ranges are translated by looking at the text that was really built.
 */
#include "app/rendered/tables/TableCellDisplayText.h"

#include <algorithm>
#include <utility>

#include "app/rendered/rows/ColorSwatches.h"
#include "app/rendered/tables/TableCellText.h"
#include "app/rendered/tables/TableFormulaErrors.h"
#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"
#include "core/document/ItemNode.h"
#include "platform/base/MainThread.h"

namespace kestrow::rendered::tables {

namespace {

// What differs between the header row and the data rows.
struct RowKind {
  // Already multiplied by the row kind's scale, so the builders use it as it stands.
  double fontSize = 0;
  // Set for the header row; data rows leave it empty.
  std::optional<double> fontWeight;
  kf::Rgba textColor;
  // Identifies the row to the timer inputs; 0 when the row has no item.
  int64_t lineNumber = 0;
  // May be null; the host's highlight call is then handed a null item.
  ItemNodePtr item;
};

// Stands in for a cell that a short row lacks. It is static, so a build can point at it just as it
// points at a real cell.
const TableCellInlineResolver::Cell& emptyCell() {
  static const TableCellInlineResolver::Cell cell;
  return cell;
}

RowBuildInputs rowInputs(const TableCellTextBuild& build, const TableCellTextServices& services) {
  const TableCellInlineResolver::Cell& cell = *build.cell;
  const TableStyle& style = *build.style;
  RowBuildInputs inputs{
      .text = cell.content.rawText,
      .segments = cell.content.segmentView().toVector(),
      .fontFamily = style.fontFamily,
      .foregroundColor = build.textColor,
      .fontWeight = build.fontWeight,
      .fontSize = build.fontSize,
      .mediaMaxHeight = 400,
      .textColor = build.defaultTextColor,
      .inlineFormattingDisabled = style.inlineFormattingDisabled,
      .smartTypography = style.smartTypography,
      .typographyLocale = style.typographyLocale,
      .linkColor = build.linkColor,
      .unresolvedLinkColor = build.secondaryColor,
      .errorColor = build.errorColor,
      .timerNow = build.timerNow,
      .timerStartDate = build.timerStartDate,
      .timerVaultPath = build.timerVaultPath,
      .timerLineNumber = build.lineNumber,
      .theme = build.theme,
      .tableCellMode = true,
  };
  if (build.mediaSnapshot != nullptr && build.mediaSnapshot->cacheSignature) {
    const TableCellMediaReferences* references = &build.mediaSnapshot->references;
    // The sizing is copied, but the references and services are only pointed at. That holds
    // because the inputs are local to buildTableCellText, whose caller owns both; inputs kept for
    // longer would dangle.
    inputs.cellMediaRenderer = [references, sizing = build.sizing, &services](
                                   std::string_view content, const formatting::Font& font,
                                   kf::Rgba color) {
      return makeTableCellMediaString(content, font, color, *references, sizing, services.media);
    };
  }
  if (!cell.formulaErrors.empty()) {
    // The error map is built once and moved into the renderer, which then picks the badge for a
    // formula by its source range.
    FormulaErrorBadge badge(formulaErrorMap(cell.formulaErrors), build.errorColor);
    inputs.cellMathRenderer = [badge = std::move(badge)](const formatting::InlineEmbedSpan& span,
                                                         const formatting::Font& font, kf::Rgba) {
      return badge(span.sourceRange, font);
    };
  }
  return inputs;
}

// A media-only cell keeps its first media run alone; no cell keeps a paragraph style.
RowText finishedCellText(RowText text, bool mediaOnly) {
  if (mediaOnly) {
    // For a picture the run is one attachment character; for a placeholder icon it is the symbol,
    // the space and the name. If the build made no media run, the text stays whole.
    for (const RowSpan& span : text.spans) {
      if (std::holds_alternative<RowSpan::Media>(span.value)) {
        text = rowTextPiece(text, span.range);
        // The assignment has just replaced the spans this loop walks, so it must end here.
        break;
      }
    }
  }
  // Done after the cut, so one step serves both the whole text and the piece.
  std::erase_if(text.spans, [](const RowSpan& span) {
    return std::holds_alternative<RowSpan::Hyphenation>(span.value);
  });
  return text;
}

}  // namespace

TableCellTextResult buildTableCellText(const TableCellTextBuild& build,
                                       const TableCellTextServices& services) {
  const RowBuildInputs inputs = rowInputs(build, services);
  // Decided from the source text and segments, since the build replaces the embed's markup with a
  // media run.
  const bool mediaOnly =
      mediaOnlyEmbedContent(build.cell->content.rawText, build.cell->content.segmentView())
          .has_value();
  if (RichTextRow::needsFullBuild(inputs.segments)) {
    RowBuildResult built = RichTextRow::makeAttributedString(inputs, services.rows);
    return {.text = finishedCellText(std::move(built.string), mediaOnly),
            .baseFont = std::move(built.baseFont)};
  }
  PlainRowString plain = RichTextRow::wholeRowFastPath(inputs, services.rows);
  return {.text = finishedCellText(plain.rowText(), mediaOnly), .baseFont = plain.baseFont};
}

void colorReplacementRanges(RowText& cell, const std::vector<kf::Range>& ranges,
                            kf::TextView sourceText, kf::Rgba color) {
  // Every disc the stylizer put after a colour literal moves the ranges behind it along; a disc
  // the user typed is not an insertion, so with one in the source nothing is moved.
  std::vector<int64_t> insertions;
  // A disc in the source cannot be told from an inserted one by looking at the built text, hence
  // the all-or-nothing test.
  if (sourceText.find(colorSwatchCharacter) == kf::TextView::npos) {
    const kf::Text& text = cell.text();
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == colorSwatchCharacter) insertions.push_back(static_cast<int64_t>(i));
    }
  }
  for (const kf::Range range : ranges) {
    if (!range.isFound() || range.location < 0 || range.length <= 0) continue;
    int64_t shift = 0;
    // Insertions are in ascending order and indexed in the built text, so each is compared with
    // the position as shifted so far. With "#f00 #0f0 a" the discs land at 4 and 10; the range at
    // 10 passes 4 (shift 1), then 10 <= 11 (shift 2), and ends at 12, where the "a" now is. The
    // range at 5 passes only the first and ends at 6.
    for (const int64_t at : insertions) {
      if (at <= range.location + shift) ++shift;
    }
    const kf::Range moved{.location = range.location + shift, .length = range.length};
    // A range that no longer fits is dropped whole, not clipped; a cell cut to its media run can
    // be shorter than its source.
    if (moved.end() > cell.length()) continue;
    cell.attributed.setForegroundColor(moved, color);
  }
}

TableCellStrings makeCellDisplayStrings(const TableBlockRepresentable& host,
                                        const std::vector<TableCellInlineResolver::Cell>& headers,
                                        const std::vector<ResolvedDataRow>& dataRows,
                                        const TableStyle& style,
                                        const std::optional<TimerRenderContext>& timerContext,
                                        const TableCellMediaSnapshot& mediaSnapshot,
                                        const std::vector<double>& columnWidths,
                                        const TableCellTextServices& services) {
  kf::assertMain();
  const size_t columnCount = host.columns.size();
  TableCellStrings rows;
  // Without columns not even an empty header row is returned, so callers cannot count on row 0
  // here.
  if (columnCount == 0) return rows;
  const themes::SystemColors& system = host.environment.systemColors != nullptr
                                           ? *host.environment.systemColors
                                           : themes::SystemColors::shared();
  const themes::Theme& theme = host.environment.theme;
  const auto drawn = [&system](const themes::PlatformColor& color) {
    return themes::drawnColor(color, system);
  };
  const kf::Rgba renderedText = drawn(theme.renderedText);
  const kf::Rgba linkColor = drawn(theme.linkColor);
  const kf::Rgba secondary = drawn(theme.secondary);
  const kf::Rgba failure = drawn(theme.completionFailure);
  const kf::Rgba replacement = drawn(theme.findReplacement);

  const auto makeRow = [&](const RowKind& kind,
                           const std::vector<TableCellInlineResolver::Cell>& cells) {
    std::vector<RowText> row;
    row.reserve(columnCount);
    for (size_t c = 0; c < columnCount; ++c) {
      // Both arms are lvalues of the same type, so the reference binds without copying the cell,
      // and its address stays good for the build below.
      const TableCellInlineResolver::Cell& cell = c < cells.size() ? cells[c] : emptyCell();
      TableCellTextBuild build{.cell = &cell,
                               .style = &style,
                               .fontSize = kind.fontSize,
                               .fontWeight = kind.fontWeight,
                               .textColor = kind.textColor,
                               .defaultTextColor = renderedText,
                               .linkColor = linkColor,
                               .secondaryColor = secondary,
                               .errorColor = failure,
                               .theme = &theme,
                               .lineNumber = kind.lineNumber,
                               .mediaSnapshot = &mediaSnapshot};
      if (timerContext) {
        build.timerNow = timerContext->now;
        // Without a note path a timer is shown but has no key a click could reset.
        if (!timerContext->vaultPath.empty()) build.timerVaultPath = timerContext->vaultPath;
        // The context and line number are captured by value, so the callback does not depend on
        // this loop's variables.
        build.timerStartDate = [context = *timerContext,
                                line = kind.lineNumber](kf::TextView content) {
          return TableBlockRepresentable::effectiveTimerStart(context, line, content);
        };
      }
      // Worked out here to choose the box, and again inside buildTableCellText to cut the string.
      const auto mediaOnly =
          mediaOnlyEmbedContent(cell.content.rawText, cell.content.segmentView());
      const auto dimensions =
          mediaOnly ? lookUpMediaOnlyDimensions(kf::toUtf8(*mediaOnly), mediaSnapshot.references)
                    : std::nullopt;
      // A lone picture of known size is fitted to its column. Without a measured width for the
      // column it gets the media-only box, and with no known size, as for a video or a missing
      // file, the default inline box stays.
      if (mediaOnly && dimensions && c < columnWidths.size()) {
        build.sizing = {TableCellMediaSizing::Bounded{.maxWidth = columnWidths[c],
                                                      .maxHeight = style.mediaCapHeight}};
      } else if (mediaOnly && dimensions) {
        build.sizing = {TableCellMediaSizing::MediaOnlyBox{}};
      }
      // Only the text is kept; the base font in the result is of no use to the grid strings.
      RowText text = buildTableCellText(build, services).text;
      colorReplacementRanges(text, cell.replacementDisplayRanges, cell.content.rawText,
                             replacement);
      host.applyFindHighlights(text, kind.item);
      row.push_back(std::move(text));
    }
    return row;
  };

  // The first node is taken as the header's item, while the data rows bring their own nodes.
  const ItemNodePtr headerItem = host.nodes.empty() ? nullptr : host.nodes.front();
  rows.reserve(dataRows.size() + 1);
  rows.push_back(makeRow({.fontSize = style.fontSize * style.headerScale,
                          .fontWeight = style.headerWeight,
                          .textColor = drawn(theme.table),
                          .lineNumber = headerItem ? headerItem->lineNumber() : 0,
                          .item = headerItem},
                         headers));
  // Row i of `dataRows` becomes row i + 1 of the result, because the header has gone in first.
  for (const ResolvedDataRow& dataRow : dataRows) {
    rows.push_back(makeRow({.fontSize = style.fontSize * style.cellScale,
                            .textColor = secondary,
                            .lineNumber = dataRow.node ? dataRow.node->lineNumber() : 0,
                            .item = dataRow.node},
                           dataRow.cells));
  }
  return rows;
}

}  // namespace kestrow::rendered::tables
