/*
 * Decides whether a body can be kept after its find directives moved to other lines.
 * `movedDirectives` pairs the two lists by index and collects the indexes whose line changed. A
 * unit is then tested against those directives alone, by comparing its lowest and highest line
 * with each directive's old and new line.
 */
#include "app/rendered/pane/FindLineMoves.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "app/rendered/pane/PaneLineMaps.h"

namespace kestrow::rendered {

namespace {

bool sameApartFromLine(const markup::FindDirective& a, const markup::FindDirective& b) {
  return a.searchTerm == b.searchTerm && a.replacement == b.replacement &&
         a.targetType == b.targetType && a.locationHeading == b.locationHeading &&
         a.locationBlockName == b.locationBlockName && a.locationType == b.locationType &&
         a.hasLocationClause == b.hasLocationClause;
}

enum class Reach { allItems, noItems, some };

// An item is in a directive's reach when its line lies above the directive's.
Reach reachOver(int64_t directiveLine, int64_t firstLine, int64_t lastLine) {
  if (lastLine < directiveLine) return Reach::allItems;
  if (firstLine >= directiveLine) return Reach::noItems;
  return Reach::some;
}

}  // namespace

bool sameDirectivesOnOtherLines(const std::vector<markup::FindDirective>& before,
                                const std::vector<markup::FindDirective>& after) {
  return std::ranges::equal(before, after, sameApartFromLine);
}

std::optional<std::vector<size_t>> movedDirectives(
    const std::vector<markup::FindDirective>& built,
    const std::vector<markup::FindDirective>& current) {
  // Lists of different lengths fail here too, which keeps `current[i]` below in range.
  if (!sameDirectivesOnOtherLines(built, current)) return std::nullopt;
  std::vector<size_t> moved;
  for (size_t i = 0; i < built.size(); ++i) {
    if (built[i].lineNumber != current[i].lineNumber) moved.push_back(i);
  }
  return moved;
}

bool drawsTheSameWithDirectivesMoved(const RenderedFlatUnit& unit,
                                     const std::vector<markup::FindDirective>& built,
                                     const std::vector<markup::FindDirective>& current,
                                     const std::vector<size_t>& moved) {
  if (moved.empty()) return true;
  const std::vector<int64_t> lines = unitLineNumbers(unit);
  // A unit without lines has no items to reach.
  if (lines.empty()) return true;
  const auto [first, last] = std::ranges::minmax(lines);
  for (const size_t i : moved) {
    const Reach before = reachOver(built[i].lineNumber, first, last);
    if (before == Reach::some || before != reachOver(current[i].lineNumber, first, last)) {
      return false;
    }
  }
  return true;
}

bool drawsTheSameUnderMovedDirectives(const RenderedFlatUnit& unit,
                                      const std::vector<markup::FindDirective>& built,
                                      const std::vector<markup::FindDirective>& current) {
  const auto moved = movedDirectives(built, current);
  // No value means the directives themselves differ and answers false; an empty list means none of
  // them moved and answers true.
  return moved && drawsTheSameWithDirectivesMoved(unit, built, current, *moved);
}

}  // namespace kestrow::rendered
