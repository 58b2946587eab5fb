#pragma once

#include <vector>

#include "core/document/SharedItem.h"
#include "core/markup/FindDirective.h"
#include "platform/base/Text.h"

namespace kestrow::document {
class ItemNode;
}
namespace kestrow::markup {
class PrefixMapping;
}

namespace kestrow::rendered {

// How the note's replacing find lines are read for a math or timer item: as directive
// resolution reads them for every item it shows (no typography, the default embed display).
struct FindDisplayReading {
  const std::vector<markup::FindDirective>& directives;
  const markup::PrefixMapping& prefixMapping;
  bool inlineFormattingDisabled = false;
};

// The text a math or timer item shows: its display content when set, else what the find lines
// make of its raw text (never of a line inside a block), else its raw text.
[[nodiscard]] kf::Text findDisplayText(const document::ItemNode& node,
                                       const FindDisplayReading& reading);

// The timer item as its view shows it: `node` itself when the find lines leave its text alone,
// else a copy (same id) whose display content is the replaced text and whose phases or instant
// are read from that text, so that its countdown, key and names all follow what it shows.
[[nodiscard]] document::ItemPtr timerDisplayNode(document::ItemPtr node,
                                                 const FindDisplayReading& reading);

}  // namespace kestrow::rendered
