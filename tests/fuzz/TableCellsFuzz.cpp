// A table's cells through the find directives and the formula projection: a header line and
// data rows in one of the table formats, with the note's find lines. Beyond not failing, every
// cell's formula errors lie inside its projected source, in increasing order, never overlapping.
//
// Input: a format byte, then lines: the first is the header, lines starting with "~" are find
// lines ("~term=replacement"), the others data rows.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/rendered/tables/TableCellProjection.h"
#include "core/document/ItemNode.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Lines.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrow;
  using fuzz::check;
  fuzz::FuzzInput input(data, size);
  const auto format = static_cast<markup::TableFormat>(input.below(markup::tableFormatCount));
  const kf::Text text = fuzz::textOf(input.remainingBytes(), false);
  std::vector<rendered::ItemNodePtr> nodes;
  std::vector<markup::FindDirective> directives;
  uint64_t id = 1;
  int64_t line = 0;
  for (const kf::TextView piece : kf::splitLinesLf(text)) {
    if (piece.starts_with(u"~")) {
      const kf::TextView rest = piece.substr(1);
      const size_t equals = rest.find(u'=');
      directives.push_back({.searchTerm = kf::Text(rest.substr(0, equals)),
                            .replacement = equals == kf::TextView::npos
                                               ? std::nullopt
                                               : std::optional(kf::Text(rest.substr(equals + 1))),
                            .lineNumber = 1'000'000});
      continue;
    }
    nodes.push_back(
        document::ItemNode::make({.id = document::NodeID{.raw = id++},
                                  .type = markup::ItemType::table,
                                  .content = formatting::InlineContent{.rawText = kf::Text(piece)},
                                  .range = {.start = {.line = line}, .end = {.line = line}}}));
    ++line;
  }
  const std::vector<kf::Text> columns =
      nodes.empty() ? std::vector<kf::Text>{}
                    : markup::splitCells(nodes[0]->contentRawText(), format);
  const editor::assist::AppFindReplaceResolver::Options options{
      .prefixMapping = markup::PrefixMapping::defaultMapping(),
      .projection = editor::assist::AppFindReplaceResolver::Projection::tableCell};
  const auto resolved =
      rendered::tables::resolveCellContents(nodes, columns, format, directives, options);
  const auto checkCell = [](const rendered::tables::TableFormulaSourceProjector::Cell& cell) {
    int64_t end = 0;
    for (const auto& error : cell.formulaErrors) {
      check(error.sourceRange.location >= end, "formula errors overlap or go back");
      check(error.sourceRange.length > 0, "an empty formula error");
      end = error.sourceRange.end();
      check(end <= static_cast<int64_t>(cell.projectedSource.size()),
            "a formula error outside the projected source");
    }
  };
  for (const auto& cell : resolved.headerCells) checkCell(cell);
  for (const auto& row : resolved.rows) {
    for (const auto& cell : row.cells) checkCell(cell);
  }
  return 0;
}
