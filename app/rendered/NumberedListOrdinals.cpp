/*
 * Numbers list items in one pass, with an ordered map from indent level to the last number given
 * there.
 */
#include "app/rendered/NumberedListOrdinals.h"

#include <map>

#include "core/document/ItemNode.h"

namespace kestrow::rendered {

std::vector<int64_t> numberedListOrdinalsForLevels(const std::vector<int64_t>& levels) {
  std::vector<int64_t> ordinals;
  ordinals.reserve(levels.size());
  std::map<int64_t, int64_t> counters;
  int64_t previous = 0;
  for (const int64_t level : levels) {
    // Levels 0, 1, 1, 0, 1 give 1, 1, 2, 2, 1: the return to 0 erases level 1's counter and keeps
    // level 0's.
    if (level < previous) counters.erase(counters.upper_bound(level), counters.end());
    ordinals.push_back(++counters[level]);
    previous = level;
  }
  return ordinals;
}

std::vector<int64_t> computeNumberedListOrdinals(const std::vector<document::ItemPtr>& items) {
  std::vector<int64_t> levels;
  levels.reserve(items.size());
  for (const auto& item : items) levels.push_back(item->indentLevel());
  return numberedListOrdinalsForLevels(levels);
}

}  // namespace kestrow::rendered
