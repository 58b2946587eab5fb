/*
 * Finds the heading that governs a line by binary search, which relies on `entries` being sorted
 * by line.
 */
#include "core/document/SectionIndex.h"

#include <algorithm>

namespace kestrow::document {

std::optional<SectionIndex::GoverningHeading> SectionIndex::governingHeading(int64_t line) const {
  const auto first = std::ranges::lower_bound(entries, line, {}, &Entry::line);
  const Entry* taken = nullptr;
  if (first != entries.end() && first->line == line) {
    taken = &*first;
  } else if (first != entries.begin()) {
    taken = &*std::prev(first);
  }
  if (taken == nullptr || taken->kind == Entry::Kind::sectionBreak) return std::nullopt;
  return GoverningHeading{.text = taken->text.value_or(kf::Text()), .line = taken->line};
}

}  // namespace kestrow::document
