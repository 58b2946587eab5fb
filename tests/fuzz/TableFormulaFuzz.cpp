// A small table built from arbitrary note text: lines are rows (the first the header), "|"
// separates cells, "{=...}" marks a formula. Evaluation must end with a display for every cell
// and formula, never show an internal deferral (unless the note wrote the marker itself), give
// the same projection twice, and propose a total row with one cell per header.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/math/TableFormula.h"

using namespace kestrow::math;

namespace {

using Cell = TableFormulaEvaluator::Cell;

Cell readCell(std::string_view source) {
  Cell cell;
  size_t at = 0;
  while (at < source.size()) {
    const size_t open = source.find("{=", at);
    const size_t close = open == std::string_view::npos ? open : source.find('}', open);
    if (close == std::string_view::npos) {
      cell.segments.push_back(Cell::Segment::literal(std::string(source.substr(at))));
      break;
    }
    if (open > at) {
      cell.segments.push_back(Cell::Segment::literal(std::string(source.substr(at, open - at))));
    }
    cell.segments.push_back(
        Cell::Segment::formula(std::string(source.substr(open + 2, close - open - 2))));
    at = close + 1;
  }
  return cell;
}

std::vector<std::string_view> split(std::string_view text, char separator, size_t limit) {
  std::vector<std::string_view> pieces;
  while (pieces.size() < limit) {
    const size_t at = text.find(separator);
    pieces.push_back(text.substr(0, at));
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return pieces;
}

size_t formulaCount(const Cell& cell) {
  size_t count = 0;
  for (const auto& segment : cell.segments) {
    if (segment.kind == Cell::Segment::Kind::formula) ++count;
  }
  return count;
}

constexpr std::string_view deferralMarker = "__kestrow_deferred";

// `markerWritten`: the note's own text holds the deferral marker, which a cell then shows as
// written.
void checkCells(const std::vector<Cell>& cells,
                const std::vector<TableFormulaEvaluator::CellProjection>& projected,
                bool markerWritten) {
  if (cells.size() != projected.size()) std::abort();
  for (size_t c = 0; c < cells.size(); ++c) {
    if (projected[c].formulaDisplays.size() != formulaCount(cells[c])) std::abort();
    if (!markerWritten && projected[c].displayText.find(deferralMarker) != std::string::npos) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const FormulaClock clock;
  if (size > 4096) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool markerWritten = text.find(deferralMarker) != std::string_view::npos;
  std::vector<std::vector<Cell>> matrix;
  for (const std::string_view line : split(text, '\n', 16)) {
    matrix.emplace_back();
    for (const std::string_view source : split(line, '|', 8)) {
      matrix.back().push_back(readCell(source));
    }
  }
  const std::vector<Cell> header = matrix.front();
  const std::vector<std::vector<Cell>> rows(matrix.begin() + 1, matrix.end());
  for (const MathInputConvention convention : allMathInputConventions) {
    const TableFormulaAuthoring authoring(convention, clock);
    const TableFormulaEvaluator& evaluator = authoring.formulaEvaluator;
    std::vector<std::string> names;
    for (const Cell& cell : header)
      names.push_back(evaluator.displayTextWithoutColumnReferences(cell));
    const auto projection = evaluator.evaluateIfNeeded(names, header, rows);
    if (projection) {
      checkCells(header, projection->headers, markerWritten);
      if (projection->rows.size() != rows.size()) std::abort();
      for (size_t r = 0; r < rows.size(); ++r)
        checkCells(rows[r], projection->rows[r], markerWritten);
      if (evaluator.evaluateIfNeeded(names, header, rows) != projection) std::abort();
    }
    if (authoring.makeTotalRow(names, header, rows, "Total").size() != names.size()) std::abort();
  }
  return 0;
}
