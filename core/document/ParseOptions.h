#pragma once

#include "core/markup/ItemType.h"

namespace kestrow::document {

// What the parser is told besides the text: the disabled ("locked") item types and whether
// multi-line blocks are turned off. A tree records the options it was read under, and every
// later edit of it parses its lines under the same ones.
struct ParseOptions {
  markup::ItemTypeSet lockedTypes;
  bool blocksDisabled = false;
  bool operator==(const ParseOptions&) const = default;
};

}  // namespace kestrow::document
