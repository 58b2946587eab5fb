/*
 * Keeps a block's delimiter positions, range and group id in step as lines above it come and go,
 * and writes its delimiter lines back as text. Positions are held relative to a shared anchor, so
 * adding its offset gives the real line. While the group id matches the opening line, its digits
 * are rewritten only on a read or just before a change that depends on them. Once it stops
 * matching, the anchor is told to move blocks singly, and the next non-zero move makes the id
 * anew.
 */
#include "core/document/BlockNode.h"

#include "core/document/BlockGroupSpelling.h"
#include "core/document/CompactTextSharing.h"
#include "core/formatting/TextConcat.h"
#include "core/markup/BlockParser.h"
#include "core/markup/PrefixMapping.h"

namespace kestrow::document {

void BlockNode::CompactDelimiter::assign(const std::optional<SourceDelimiter>& value) {
  present_ = value.has_value();
  // The flag is needed because an empty `normalized_` alone could also mean a line that really
  // normalizes to nothing.
  sameNormalized_ = !value || value->normalized == value->text;
  text_ = CompactTextSharing::compact(value ? kf::TextView(value->text) : kf::TextView());
  normalized_ = CompactTextSharing::compact(sameNormalized_ ? kf::TextView()
                                                            : kf::TextView(value->normalized));
}

BlockNode::BlockNode(Init init)
    : groupId_(std::move(init.groupId)),
      type_(init.type),
      hasCloseDelimiter_(init.closeDelimiter.has_value()),
      openDelimiter_(HeldPosition::of(init.openDelimiter, 0)),
      id_(init.id),
      closeDelimiter_(init.closeDelimiter ? HeldPosition::of(*init.closeDelimiter, 0)
                                          : HeldPosition()),
      rangeStart_(HeldPosition::of(init.range.start, 0)),
      rangeEnd_(HeldPosition::of(init.range.end, 0)),
      innerItems_(std::move(init.innerItems)),
      name_(std::move(init.name)),
      languageHint_(std::move(init.languageHint)),
      calloutId_(std::move(init.calloutId)) {
  checkGroupFollows();
}

void BlockNode::followOpeningLine() const {
  const int64_t line = openDelimiter_.line + anchor_.offset();
  if (line == groupSpelledLine_) return;
  respellBlockGroupLine(groupId_, groupSpelledLine_, line);
  groupSpelledLine_ = static_cast<int32_t>(line);
}

void BlockNode::checkGroupFollows() {
  const int64_t open = openDelimiter().line;
  const bool follows = markup::BlockParser::isBlockGroupId(groupId_, open, type_);
  if (follows) groupSpelledLine_ = static_cast<int32_t>(open);
  // Without this, a move of the anchor alone would leave an id that doesn't follow unrenewed.
  if (!follows) markForMoves();
  groupFollowsOpening_ = follows;
}

void BlockNode::setGroupId(kf::Text value) {
  kf::assertMain();
  // Brings the old id up to date first, so that `differs` compares with what a reader would have
  // seen, not with stale digits.
  if (groupFollowsOpening_) followOpeningLine();
  const bool differs = value != groupId_;
  groupId_ = std::move(value);
  checkGroupFollows();
  if (differs) signals_.emit(Field::groupId);
}

sigc::signal<void()>& BlockNode::groupIdChanged() {
  // Asking for the signal counts as observing and is never undone; `anchorLines` reads the flag to
  // tell a later anchor too.
  groupObserved_ = true;
  markForMoves();
  return signals_.at(Field::groupId);
}

void BlockNode::setOpenDelimiter(SourcePosition value) {
  kf::assertMain();
  if (groupFollowsOpening_) followOpeningLine();
  openDelimiter_ = HeldPosition::of(value, anchor_.offset());
  checkGroupFollows();
}

void BlockNode::moveLines(int64_t delta) {
  if (delta == 0) return;
  openDelimiter_.move(delta);
  if (hasCloseDelimiter_) closeDelimiter_.move(delta);
  rangeStart_.move(delta);
  rangeEnd_.move(delta);
  // Comes last, because a renewed id is made from the opening line already moved.
  followAnchorMove(delta);
}

void BlockNode::followAnchorMove(int64_t delta) {
  if (delta == 0) return;
  if (groupFollowsOpening_) {
    // Spelled for the opening line before the move: the digits follow it when next read, and a
    // move always tells the observers.
    signals_.emit(Field::groupId);
    return;
  }
  const int64_t open = openDelimiter().line;
  kf::Text fresh = markup::BlockParser::blockGroupId(open, type_);
  const bool differs = fresh != groupId_;
  groupId_ = std::move(fresh);
  groupSpelledLine_ = static_cast<int32_t>(open);
  groupFollowsOpening_ = true;
  if (differs) signals_.emit(Field::groupId);
}

void BlockNode::anchorLines(LineAnchorRef anchor) {
  // Spelled for the line as it reads now, so that a block leaving the tree is not written on a
  // later read.
  if (groupFollowsOpening_) followOpeningLine();
  const int64_t difference = anchor.offset() - anchor_.offset();
  anchor_ = std::move(anchor);
  openDelimiter_.move(-difference);
  if (hasCloseDelimiter_) closeDelimiter_.move(-difference);
  rangeStart_.move(-difference);
  rangeEnd_.move(-difference);
  if (!groupFollowsOpening_ || groupObserved_) markForMoves();
}

std::shared_ptr<BlockNode> BlockNode::deepCopy() const {
  std::vector<ItemPtr> items;
  items.reserve(innerItems().size());
  for (const auto& item : innerItems()) {
    items.push_back(item->clone());
    items.back()->ownLineData();
  }
  // The copy gets absolute lines and no anchor or observers, and the constructor works out afresh
  // whether its id follows.
  auto copy = make({.id = id_,
                    .type = type(),
                    .name = name(),
                    .languageHint = languageHint(),
                    .calloutId = calloutId(),
                    .openDelimiter = openDelimiter(),
                    .closeDelimiter = closeDelimiter(),
                    .innerItems = std::move(items),
                    .range = range(),
                    .groupId = groupId()});
  copy->cachedBlockNameWords_ = cachedBlockNameWords_;
  copy->sourceOpenLine_ = sourceOpenLine_;
  copy->sourceCloseLine_ = sourceCloseLine_;
  copy->sourceBlankLines_ = sourceBlankLines_;
  return copy;
}

kf::Text BlockNode::prefix(const markup::PrefixMapping& mapping) const {
  if (type() == markup::ItemType::escape) {
    return mapping.escapeCharacter().value_or(kf::Text(u"\\"));
  }
  if (type() == markup::ItemType::callout && calloutId()) {
    // A callout whose id has no mapping falls through to the prefix of its type.
    if (auto custom = mapping.calloutPrefix(*calloutId())) return *custom;
  }
  return mapping.prefixForType(type());
}

kf::Text BlockNode::openLine(const markup::PrefixMapping& mapping) const {
  const kf::Text p = prefix(mapping);
  const kf::Text hint = languageHint().value_or(kf::Text());
  // An empty name counts as none, which avoids a trailing space. Prefix "=", hint "x" and name
  // "Demo" give "==x Demo".
  const bool named = name() && !name()->empty();
  return formatting::concat({p, p, hint, named ? u" " : u"", named ? kf::TextView(*name()) : u""});
}

std::optional<kf::Text> BlockNode::closeLine(const markup::PrefixMapping& mapping) const {
  if (!hasCloseDelimiter_) return std::nullopt;
  const kf::Text p = prefix(mapping);
  return formatting::concat({p, p});
}

}  // namespace kestrow::document
