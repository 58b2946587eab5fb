#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/Text.h"

namespace kestrow::document {

// One edit of the editor page: the old lines `fromLine`…`toLine` (0-based, inclusive; the
// page counts from 1 and the bridge converts) were replaced by `newLines`. A plain value with
// no tie to the web view, so the tree can be driven from tests and from the bridge alike.
struct EditEvent {
  int64_t fromLine = 0;
  int64_t toLine = 0;
  std::vector<kf::Text> newLines;
  // The note's line count once the edit is applied.
  int64_t totalLinesAfter = 0;
  // An input-method composition is in progress; its text is not final.
  bool isMarkedTextUpdate = false;
  // The native side replaced the whole text; no line mapping holds.
  bool isExternalReplacement = false;
  // The page's running edit number.
  int64_t sequence = 0;

  bool operator==(const EditEvent&) const = default;
};

}  // namespace kestrow::document
