/*
 * Small text helpers: one narrows a view to its trimmed part without copying, the other joins
 * texts into a new one.
 */
#include "app/export/model/ExportLines.h"

namespace kestrow::exporting {

// The result points into the line's own buffer, which must outlive it.
kf::TextView trimmedSpacesAndTabs(kf::TextView line) {
  const size_t first = line.find_first_not_of(u" \t");
  if (first == kf::TextView::npos) return {};
  const size_t last = line.find_last_not_of(u" \t");
  return line.substr(first, last - first + 1);
}

kf::Text joinedTexts(const std::vector<kf::Text>& parts, kf::TextView separator) {
  kf::Text out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

}  // namespace kestrow::exporting
