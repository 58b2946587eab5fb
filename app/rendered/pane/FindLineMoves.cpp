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

bool drawsTheSameUnderMovedDirectives(const RenderedFlatUnit& unit,
                                      const std::vector<markup::FindDirective>& built,
                                      const std::vector<markup::FindDirective>& current) {
  if (!sameDirectivesOnOtherLines(built, current)) return false;
  std::optional<std::pair<int64_t, int64_t>> span;
  for (size_t i = 0; i < built.size(); ++i) {
    if (built[i].lineNumber == current[i].lineNumber) continue;
    if (!span) {
      const std::vector<int64_t> lines = unitLineNumbers(unit);
      // A unit without lines has no items to reach.
      if (lines.empty()) return true;
      const auto [first, last] = std::ranges::minmax(lines);
      span = std::pair{first, last};
    }
    const Reach before = reachOver(built[i].lineNumber, span->first, span->second);
    if (before == Reach::some ||
        before != reachOver(current[i].lineNumber, span->first, span->second)) {
      return false;
    }
  }
  return true;
}

}  // namespace kestrow::rendered
