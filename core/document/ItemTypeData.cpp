/*
 * Counts how often a line repeats the mapping's heading prefix.
 */
#include "core/document/ItemTypeData.h"

#include <algorithm>

#include "core/markup/PrefixMapping.h"

namespace kestrow::document {

int64_t headingLevel(kf::TextView rawLine, const markup::PrefixMapping& mapping) {
  const kf::Text prefix = mapping.prefixForType(markup::ItemType::heading);
  // An empty prefix would match without moving `at`, and the loop below would not end.
  if (prefix.empty()) return 1;
  const std::size_t start = rawLine.find_first_not_of(u" \t");
  if (start == kf::TextView::npos) return 1;
  int64_t level = 0;
  // Where the prefix is "#", "  ## Title" counts from index 2 and gives 2.
  for (std::size_t at = start; rawLine.substr(at).starts_with(prefix); at += prefix.size()) ++level;
  return std::max<int64_t>(level, 1);
}

}  // namespace kestrow::document
