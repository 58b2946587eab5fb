#pragma once

#include "core/themes/CodeColorMap.h"
#include "platform/base/Text.h"

namespace kestrow::highlighting {

// One coloured range of a code block. `range` counts UTF-16 code units of the code text that
// was highlighted.
struct CodeHighlightSegment {
  kf::Range range;
  themes::CodeToken token = themes::CodeToken::keyword;

  bool operator==(const CodeHighlightSegment&) const = default;
};

}  // namespace kestrow::highlighting
