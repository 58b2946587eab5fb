#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "core/document/ItemNode.h"
#include "core/document/NodeID.h"
#include "core/markup/ItemType.h"
#include "platform/base/MainThread.h"
#include "platform/base/Observable.h"
#include "platform/base/Text.h"

namespace kestrow::document {

// The comparison that makes a list of node objects "equal" only when it holds the same objects
// in the same order.
struct SameObjects {
  template <class List>
  bool operator()(const List& a, const List& b) const {
    return a == b;  // shared_ptr and Node compare by the object they point at
  }
};

// The source text of a block's delimiter line, kept like an item's `SourceLine`.
struct SourceDelimiter {
  kf::Text text;
  kf::Text normalized;
  bool operator==(const SourceDelimiter&) const = default;
};

// A delimited block of item lines (code, a named block, a callout block…): an observable model
// confined to the main thread that owns its inner items. Equality is object identity.
class BlockNode {
 public:
  struct Init {
    NodeID id;
    markup::ItemType type = markup::ItemType::code;
    std::optional<kf::Text> name;
    std::optional<kf::Text> languageHint;
    std::optional<kf::Text> calloutId;
    SourcePosition openDelimiter;
    std::optional<SourcePosition> closeDelimiter;  // absent: the block runs to the end
    std::vector<std::shared_ptr<ItemNode>> innerItems;
    SourceRange range;
    kf::Text groupId;
  };

  explicit BlockNode(Init init);
  static std::shared_ptr<BlockNode> make(Init init) {
    return std::make_shared<BlockNode>(std::move(init));
  }
  BlockNode(const BlockNode&) = delete;
  BlockNode& operator=(const BlockNode&) = delete;

  [[nodiscard]] NodeID id() const { return id_; }

  [[nodiscard]] markup::ItemType type() const { return type_.get(); }
  void setType(markup::ItemType value) {
    kf::assertMain();
    type_.set(value);
  }
  [[nodiscard]] sigc::signal<void()>& typeChanged() { return type_.changed(); }

  [[nodiscard]] const std::optional<kf::Text>& name() const { return name_.get(); }
  void setName(std::optional<kf::Text> value) {
    kf::assertMain();
    name_.set(std::move(value));
  }
  [[nodiscard]] sigc::signal<void()>& nameChanged() { return name_.changed(); }

  [[nodiscard]] const std::optional<kf::Text>& languageHint() const { return languageHint_.get(); }
  void setLanguageHint(std::optional<kf::Text> value) {
    kf::assertMain();
    languageHint_.set(std::move(value));
  }
  [[nodiscard]] sigc::signal<void()>& languageHintChanged() { return languageHint_.changed(); }

  [[nodiscard]] const std::optional<kf::Text>& calloutId() const { return calloutId_.get(); }
  void setCalloutId(std::optional<kf::Text> value) {
    kf::assertMain();
    calloutId_.set(std::move(value));
  }
  [[nodiscard]] sigc::signal<void()>& calloutIdChanged() { return calloutId_.changed(); }

  [[nodiscard]] const std::vector<std::shared_ptr<ItemNode>>& innerItems() const {
    return innerItems_.get();
  }
  void setInnerItems(std::vector<std::shared_ptr<ItemNode>> value) {
    kf::assertMain();
    innerItems_.set(std::move(value));
  }
  template <class Edit>
  void modifyInnerItems(Edit&& edit) {
    kf::assertMain();
    innerItems_.modify(std::forward<Edit>(edit));
  }
  [[nodiscard]] sigc::signal<void()>& innerItemsChanged() { return innerItems_.changed(); }

  [[nodiscard]] const kf::Text& groupId() const { return groupId_.get(); }
  void setGroupId(kf::Text value) {
    kf::assertMain();
    groupId_.set(std::move(value));
  }
  [[nodiscard]] sigc::signal<void()>& groupIdChanged() { return groupId_.changed(); }

  [[nodiscard]] SourcePosition openDelimiter() const { return openDelimiter_; }
  void setOpenDelimiter(SourcePosition value) {
    kf::assertMain();
    openDelimiter_ = value;
  }
  [[nodiscard]] std::optional<SourcePosition> closeDelimiter() const { return closeDelimiter_; }
  void setCloseDelimiter(std::optional<SourcePosition> value) {
    kf::assertMain();
    closeDelimiter_ = value;
  }
  [[nodiscard]] const SourceRange& range() const { return range_; }
  void setRange(SourceRange value) {
    kf::assertMain();
    range_ = value;
  }
  [[nodiscard]] const std::optional<std::vector<kf::Text>>& cachedBlockNameWords() const {
    return cachedBlockNameWords_;
  }
  void setCachedBlockNameWords(std::optional<std::vector<kf::Text>> value) {
    kf::assertMain();
    cachedBlockNameWords_ = std::move(value);
  }

  // The delimiter lines as read; written in place of `openLine`/`closeLine` while those still
  // give the recorded normalized text.
  [[nodiscard]] const std::optional<SourceDelimiter>& sourceOpenLine() const {
    return sourceOpenLine_;
  }
  void setSourceOpenLine(std::optional<SourceDelimiter> value) {
    kf::assertMain();
    sourceOpenLine_ = std::move(value);
  }
  [[nodiscard]] const std::optional<SourceDelimiter>& sourceCloseLine() const {
    return sourceCloseLine_;
  }
  void setSourceCloseLine(std::optional<SourceDelimiter> value) {
    kf::assertMain();
    sourceCloseLine_ = std::move(value);
  }

  // The blank lines read above the opening and above the closing delimiter (see ItemNode).
  [[nodiscard]] const std::vector<kf::Text>& sourceBlankLinesBefore() const {
    return sourceBlankLinesBefore_;
  }
  void setSourceBlankLinesBefore(std::vector<kf::Text> value) {
    kf::assertMain();
    sourceBlankLinesBefore_ = std::move(value);
  }
  [[nodiscard]] const std::vector<kf::Text>& sourceBlankLinesBeforeClose() const {
    return sourceBlankLinesBeforeClose_;
  }
  void setSourceBlankLinesBeforeClose(std::vector<kf::Text> value) {
    kf::assertMain();
    sourceBlankLinesBeforeClose_ = std::move(value);
  }

  // Moves the block `delta` lines: its delimiters, its range and its group id, which names the
  // opening line as `markup::BlockParser::blockGroupId` spells it (renumbered in place when it is
  // spelled so, else made anew; it notifies as `setGroupId` would). The inner items are not
  // moved. Main thread, checked by the caller once for a pass over many nodes.
  void moveLines(int64_t delta);

  // A new block with the same id and fields whose inner items are clones of these.
  [[nodiscard]] std::shared_ptr<BlockNode> deepCopy() const;

  // The escape character for an escape block; a mapped custom callout's prefix; else the
  // type's prefix (empty when unmapped).
  [[nodiscard]] kf::Text prefix(const markup::PrefixMapping& mapping) const;
  // The doubled prefix, the hint glued on, then " " and the name when there is one.
  [[nodiscard]] kf::Text openLine(const markup::PrefixMapping& mapping) const;
  // The doubled prefix; absent for a block without a closing delimiter.
  [[nodiscard]] std::optional<kf::Text> closeLine(const markup::PrefixMapping& mapping) const;

 private:
  NodeID id_;
  kf::Property<markup::ItemType> type_;
  kf::Property<std::optional<kf::Text>> name_;
  kf::Property<std::optional<kf::Text>> languageHint_;
  kf::Property<std::optional<kf::Text>> calloutId_;
  SourcePosition openDelimiter_;
  std::optional<SourcePosition> closeDelimiter_;
  kf::Property<std::vector<std::shared_ptr<ItemNode>>, SameObjects> innerItems_;
  SourceRange range_;
  kf::Property<kf::Text> groupId_;
  std::optional<std::vector<kf::Text>> cachedBlockNameWords_;
  std::optional<SourceDelimiter> sourceOpenLine_;
  std::optional<SourceDelimiter> sourceCloseLine_;
  std::vector<kf::Text> sourceBlankLinesBefore_;
  std::vector<kf::Text> sourceBlankLinesBeforeClose_;
};

}  // namespace kestrow::document
