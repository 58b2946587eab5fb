#pragma once

#include <cstdint>
#include <optional>

#include "core/markup/ItemType.h"
#include "platform/base/Text.h"

namespace kestrow::document {

class ItemNode;

// A flat, immutable copy of one item's display fields, for previews and the rendered model; a
// plain value that may cross threads.
struct ItemSnapshot {
  int64_t lineNumber = 0;
  markup::ItemType type = markup::ItemType::plainText;
  kf::Text contentText;
  int64_t indentLevel = 0;
  bool isCompleted = false;
  bool isRemoved = false;
  bool isIgnored = false;
  std::optional<kf::Text> sectionHeading;
  std::optional<kf::Text> blockName;
  std::optional<kf::Text> languageHint;  // the enclosing block's hint, not the item's own
  std::optional<kf::Text> calloutId;
  bool isBlock = false;
  std::optional<kf::Text> blockGroupId;
  std::optional<double> cachedMediaAspectRatio;

  bool operator==(const ItemSnapshot&) const = default;

  // Main thread: it reads an item node.
  static ItemSnapshot of(const ItemNode& node);
};

}  // namespace kestrow::document
