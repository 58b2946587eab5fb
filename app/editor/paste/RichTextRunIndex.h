#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/clipboard/RichText.h"

namespace kestrow::editor {

// Run lookup by offset without walking the run list each time.
class RichTextRunIndex {
 public:
  explicit RichTextRunIndex(const clipboard::RichText& text) : text_(text) {
    int64_t start = 0;
    for (const auto& run : text.runs) {
      starts_.push_back(start);
      start += run.length;
    }
  }

  // The index of the run covering `offset`; runs().size() past the end.
  [[nodiscard]] size_t indexAt(int64_t offset) const {
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
    if (after == starts_.begin()) return text_.runs.size();
    const auto index = static_cast<size_t>(after - starts_.begin() - 1);
    if (offset >= starts_[index] + text_.runs[index].length) return text_.runs.size();
    return index;
  }
  [[nodiscard]] const clipboard::RichTextRun* at(int64_t offset) const {
    const size_t index = indexAt(offset);
    return index < text_.runs.size() ? &text_.runs[index] : nullptr;
  }
  [[nodiscard]] int64_t start(size_t index) const { return starts_[index]; }

 private:
  const clipboard::RichText& text_;
  std::vector<int64_t> starts_;
};

}  // namespace kestrow::editor
