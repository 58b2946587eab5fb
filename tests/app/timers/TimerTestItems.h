#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "core/document/ItemNode.h"

namespace kestrow::timers {

// A one-line item of the note at `line` (its id follows the line), with `text` as its words and
// `hint` as its own language hint.
inline document::ItemPtr lineItem(markup::ItemType type, int64_t line, kf::Text text,
                                  std::optional<kf::Text> hint = {}) {
  formatting::InlineContent content;
  content.rawText = text;
  content.segments = {formatting::InlineSegment{formatting::InlineSegment::Literal{text}}};
  auto node = document::ItemNode::make({.id = document::NodeID{static_cast<uint64_t>(line + 1)},
                                        .type = type,
                                        .content = std::move(content),
                                        .range = document::SourceRange::wholeLine(line)});
  node->setOwnLanguageHint(std::move(hint));
  return node;
}

}  // namespace kestrow::timers
