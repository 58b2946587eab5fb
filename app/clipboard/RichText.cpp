#include "app/clipboard/RichText.h"

#include <algorithm>

namespace kestrow::clipboard {

void RichText::append(kf::TextView more, const RichTextRun& attributes) {
  if (more.empty()) return;
  text.append(more);
  const auto length = static_cast<int64_t>(more.size());
  if (!runs.empty() && runs.back().sameAttributes(attributes) && !attributes.attachment) {
    runs.back().length += length;
    return;
  }
  RichTextRun run = attributes;
  run.length = length;
  runs.push_back(std::move(run));
}

const RichTextRun* RichText::runAt(int64_t index) const {
  if (index < 0) return nullptr;
  int64_t start = 0;
  for (const auto& run : runs) {
    if (index < start + run.length) return &run;
    start += run.length;
  }
  return nullptr;
}

RichTextParagraphStyle RichText::paragraphStyleAt(int64_t index) const {
  const auto after = std::upper_bound(
      paragraphStyles.begin(), paragraphStyles.end(), index,
      [](int64_t offset, const RichTextParagraphRange& range) { return offset < range.start; });
  if (after == paragraphStyles.begin()) return {};
  const auto& range = *std::prev(after);
  if (index < range.start + range.length) return range.style;
  return {};
}

}  // namespace kestrow::clipboard
