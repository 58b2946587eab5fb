#include "app/export/model/ExportLines.h"

namespace kestrow::exporting {

kf::TextView trimmedSpacesAndTabs(kf::TextView line) {
  const size_t first = line.find_first_not_of(u" \t");
  if (first == kf::TextView::npos) return {};
  const size_t last = line.find_last_not_of(u" \t");
  return line.substr(first, last - first + 1);
}

std::vector<kf::TextView> splitAtLineFeeds(kf::TextView text) {
  std::vector<kf::TextView> lines;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(u'\n', start);
    if (end == kf::TextView::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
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
