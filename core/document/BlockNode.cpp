#include "core/document/BlockNode.h"

#include "core/formatting/TextConcat.h"
#include "core/markup/PrefixMapping.h"

namespace kestrow::document {

BlockNode::BlockNode(Init init)
    : id_(init.id),
      type_(init.type),
      name_(std::move(init.name)),
      languageHint_(std::move(init.languageHint)),
      calloutId_(std::move(init.calloutId)),
      openDelimiter_(init.openDelimiter),
      closeDelimiter_(init.closeDelimiter),
      innerItems_(std::move(init.innerItems)),
      range_(init.range),
      groupId_(std::move(init.groupId)) {}

std::shared_ptr<BlockNode> BlockNode::deepCopy() const {
  std::vector<std::shared_ptr<ItemNode>> items;
  items.reserve(innerItems().size());
  for (const auto& item : innerItems()) items.push_back(item->clone());
  auto copy = make({.id = id_,
                    .type = type(),
                    .name = name(),
                    .languageHint = languageHint(),
                    .calloutId = calloutId(),
                    .openDelimiter = openDelimiter_,
                    .closeDelimiter = closeDelimiter_,
                    .innerItems = std::move(items),
                    .range = range_,
                    .groupId = groupId()});
  copy->cachedBlockNameWords_ = cachedBlockNameWords_;
  copy->sourceOpenLine_ = sourceOpenLine_;
  copy->sourceCloseLine_ = sourceCloseLine_;
  copy->sourceBlankLinesBefore_ = sourceBlankLinesBefore_;
  copy->sourceBlankLinesBeforeClose_ = sourceBlankLinesBeforeClose_;
  return copy;
}

kf::Text BlockNode::prefix(const markup::PrefixMapping& mapping) const {
  if (type() == markup::ItemType::escape) {
    return mapping.escapeCharacter().value_or(kf::Text(u"\\"));
  }
  if (type() == markup::ItemType::callout && calloutId()) {
    if (auto custom = mapping.calloutPrefix(*calloutId())) return *custom;
  }
  return mapping.prefixForType(type());
}

kf::Text BlockNode::openLine(const markup::PrefixMapping& mapping) const {
  const kf::Text p = prefix(mapping);
  const kf::Text hint = languageHint().value_or(kf::Text());
  const bool named = name() && !name()->empty();
  return formatting::concat({p, p, hint, named ? u" " : u"", named ? kf::TextView(*name()) : u""});
}

std::optional<kf::Text> BlockNode::closeLine(const markup::PrefixMapping& mapping) const {
  if (!closeDelimiter_) return std::nullopt;
  const kf::Text p = prefix(mapping);
  return formatting::concat({p, p});
}

}  // namespace kestrow::document
