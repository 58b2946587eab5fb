#include "core/markup/MarkupText.h"

#include "platform/base/Unicode.h"

namespace kestrow::markup::text {

std::size_t nextBoundary(kf::TextView text, std::size_t offset) {
  return static_cast<std::size_t>(kf::nextGraphemeBoundary(text, static_cast<int64_t>(offset)));
}

kf::TextView clusterAt(kf::TextView text, std::size_t offset) {
  if (offset >= text.size()) return {};
  return text.substr(offset, nextBoundary(text, offset) - offset);
}

bool hasUnusualWhitespace(kf::TextView text) {
  for (const char16_t unit : text) {
    if (unit >= 0x0E && unit < 0x85) continue;  // ASCII past the line breaks: the common case
    // Every White_Space scalar other than the space and the tab is one of these BMP units.
    if ((unit >= 0x0A && unit <= 0x0D) || unit == 0x85 || unit == 0xA0 || unit == 0x1680 ||
        (unit >= 0x2000 && unit <= 0x200A) || unit == 0x2028 || unit == 0x2029 || unit == 0x202F ||
        unit == 0x205F || unit == 0x3000) {
      return true;
    }
  }
  return false;
}

}  // namespace kestrow::markup::text
