#pragma once

#include <memory>
#include <optional>

#include "core/document/ItemNode.h"

namespace kestrow::rendered::test {

// A hand-made item: what chunking and section building read, without a parse.
struct ItemSpec {
  markup::ItemType type = markup::ItemType::plainText;
  int64_t line = 0;
  kf::Text text = u"x";
  int64_t indent = 0;
  std::optional<kf::Text> group;  // the enclosing block's group id
  std::optional<kf::Text> blockName;
  std::optional<kf::Text> blockHint;
  std::optional<kf::Text> ownHint;
  std::optional<kf::Text> calloutId;
  bool completed = false;
  bool removed = false;
  std::vector<formatting::InlineSegment> segments;
};

inline document::ItemPtr makeItem(const ItemSpec& spec) {
  formatting::InlineContent content;
  content.rawText = spec.text;
  // Without segments in the spec, the item gets a single literal that holds the whole text.
  content.segments =
      spec.segments.empty()
          ? std::vector<formatting::InlineSegment>{{formatting::InlineSegment::Literal{spec.text}}}
          : spec.segments;
  auto item =
      document::ItemNode::make({.id = document::NodeID{static_cast<uint64_t>(spec.line + 1)},
                                .type = spec.type,
                                .content = std::move(content),
                                .range = document::SourceRange::wholeLine(spec.line),
                                .indentLevel = spec.indent,
                                .calloutId = spec.calloutId});
  item->setParentBlockGroupId(spec.group);
  item->setParentBlockName(spec.blockName);
  item->setParentBlockLanguageHint(spec.blockHint);
  item->setOwnLanguageHint(spec.ownHint);
  item->setIsCompleted(spec.completed);
  item->setIsRemoved(spec.removed);
  return item;
}

}  // namespace kestrow::rendered::test
