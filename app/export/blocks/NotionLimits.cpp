/*
 * Reads both limits from one shared record; a zero or negative limit is raised to 1, so the
 * answers stay positive.
 */
#include "app/export/blocks/NotionLimits.h"

#include <algorithm>

namespace kestrow::exporting {

const NotionLimits& NotionLimits::shared() {
  static const NotionLimits limits;
  return limits;
}

int64_t NotionLimits::richTextLength() const {
  return std::max<int64_t>(1, maxRichTextLength.value_or(2000));
}

int64_t NotionLimits::headingLevel() const {
  return std::max<int64_t>(1, maxHeadingLevel.value_or(4));
}

}  // namespace kestrow::exporting
