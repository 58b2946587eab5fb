#include "core/document/BlockNode.h"

#include <array>
#include <charconv>

#include "core/formatting/TextConcat.h"
#include "core/markup/BlockParser.h"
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

namespace {

// The decimal digits of `line` as `std::to_string` writes them (a minus sign for a negative
// line), into `digits`; their count.
std::size_t decimalDigits(int64_t line, std::array<char, 24>& digits) {
  const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), line);
  return static_cast<std::size_t>(written.ptr - digits.data());
}

}  // namespace

void BlockNode::moveLines(int64_t delta) {
  if (delta == 0) return;
  const int64_t oldOpen = openDelimiter_.line;
  openDelimiter_.line += delta;
  if (closeDelimiter_) closeDelimiter_->line += delta;
  range_.start.line += delta;
  range_.end.line += delta;
  // "block-<line>-<type>": when the id spells the old opening line and the type so, only the
  // digits change, written over the old ones without a new text.
  constexpr kf::TextView prefix = u"block-";
  std::array<char, 24> oldDigits{};
  const std::size_t oldCount = decimalDigits(oldOpen, oldDigits);
  const kf::TextView id = groupId_.get();
  const kf::TextView type = markup::rawValue(type_.get());
  bool spelled = id.size() == prefix.size() + oldCount + 1 + type.size() &&
                 id.starts_with(prefix) && id[prefix.size() + oldCount] == u'-' &&
                 id.ends_with(type);
  for (std::size_t k = 0; spelled && k < oldCount; ++k)
    spelled = id[prefix.size() + k] == static_cast<char16_t>(oldDigits[k]);
  if (!spelled) {
    groupId_.set(markup::BlockParser::blockGroupId(openDelimiter_.line, type_.get()));
    return;
  }
  std::array<char, 24> newDigits{};
  const std::size_t newCount = decimalDigits(openDelimiter_.line, newDigits);
  groupId_.modify([&](kf::Text& text) {
    char16_t wide[24];
    for (std::size_t k = 0; k < newCount; ++k) wide[k] = static_cast<char16_t>(newDigits[k]);
    text.replace(prefix.size(), oldCount, wide, newCount);
  });
}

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
