// Items made by hand for the rendered suites, each with an id of its own. Kept out of
// BlockTestSupport.h, which syncs whole notes and so includes the sync engine, for the suites that
// only need items.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "app/rendered/Chunks.h"
#include "core/document/ItemNode.h"
#include "platform/base/Text.h"

namespace kestrow::rendered::test {

inline uint64_t nextTestNodeID() {
  static uint64_t next = 1;
  return next++;
}

inline ItemNodePtr makeItem(markup::ItemType type, kf::Text text, int64_t indentLevel = 0,
                            std::optional<kf::Text> calloutId = std::nullopt, int64_t line = 0) {
  return document::ItemNode::make({.id = document::NodeID{.raw = nextTestNodeID()},
                                   .type = type,
                                   .content = formatting::InlineContent{.rawText = std::move(text)},
                                   .range = {.start = {.line = line}, .end = {.line = line}},
                                   .indentLevel = indentLevel,
                                   .calloutId = std::move(calloutId)});
}

}  // namespace kestrow::rendered::test
