#pragma once

#include <cassert>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/document/BoxedValue.h"
#include "core/document/CompactText.h"
#include "core/document/FieldSignals.h"
#include "core/document/ItemNode.h"
#include "core/document/LineAnchor.h"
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
//
// Its lines are held relative to a `LineAnchor` (see `LineChunks`), as its items' are. While its
// group id is the one a build gives it ("block-<opening line>-<type>"), the id follows the
// opening line: a move of the anchor renames it without touching the block, the text being
// rewritten when next read.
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
    std::vector<ItemPtr> innerItems;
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

  [[nodiscard]] markup::ItemType type() const { return type_; }
  // The group id keeps its spelling; it no longer follows the opening line when the type changes.
  void setType(markup::ItemType value) {
    kf::assertMain();
    if (groupFollowsOpening_) followOpeningLine();
    store(type_, Field::type, value);
    checkGroupFollows();
  }
  [[nodiscard]] sigc::signal<void()>& typeChanged() { return signals_.at(Field::type); }

  [[nodiscard]] const std::optional<kf::Text>& name() const { return name_.get(); }
  void setName(std::optional<kf::Text> value) {
    kf::assertMain();
    storeBoxed(name_, Field::name, std::move(value));
  }
  [[nodiscard]] sigc::signal<void()>& nameChanged() { return signals_.at(Field::name); }

  [[nodiscard]] const std::optional<kf::Text>& languageHint() const { return languageHint_.get(); }
  void setLanguageHint(std::optional<kf::Text> value) {
    kf::assertMain();
    storeBoxed(languageHint_, Field::languageHint, std::move(value));
  }
  [[nodiscard]] sigc::signal<void()>& languageHintChanged() {
    return signals_.at(Field::languageHint);
  }

  [[nodiscard]] const std::optional<kf::Text>& calloutId() const { return calloutId_.get(); }
  void setCalloutId(std::optional<kf::Text> value) {
    kf::assertMain();
    storeBoxed(calloutId_, Field::calloutId, std::move(value));
  }
  [[nodiscard]] sigc::signal<void()>& calloutIdChanged() { return signals_.at(Field::calloutId); }

  [[nodiscard]] const std::vector<ItemPtr>& innerItems() const { return innerItems_; }
  void setInnerItems(std::vector<ItemPtr> value) {
    kf::assertMain();
    store(innerItems_, Field::innerItems, std::move(value));
  }
  template <class Edit>
  void modifyInnerItems(Edit&& edit) {
    kf::assertMain();
    std::invoke(std::forward<Edit>(edit), innerItems_);
    signals_.emit(Field::innerItems);
  }
  [[nodiscard]] sigc::signal<void()>& innerItemsChanged() { return signals_.at(Field::innerItems); }

  // A reference good until the block next moves.
  [[nodiscard]] const kf::Text& groupId() const {
    if (groupFollowsOpening_) followOpeningLine();
    return groupId_;
  }
  // Notifies when the id changes.
  void setGroupId(kf::Text value);
  // Observers make the tree rename the block one by one on every move, so that they hear of it.
  [[nodiscard]] sigc::signal<void()>& groupIdChanged();
  // Whether the group id follows the opening line (see the class comment).
  [[nodiscard]] bool groupFollowsOpening() const { return groupFollowsOpening_; }

  [[nodiscard]] SourcePosition openDelimiter() const {
    return openDelimiter_.read(anchor_.offset());
  }
  void setOpenDelimiter(SourcePosition value);
  [[nodiscard]] std::optional<SourcePosition> closeDelimiter() const {
    if (!hasCloseDelimiter_) return std::nullopt;
    return closeDelimiter_.read(anchor_.offset());
  }
  void setCloseDelimiter(std::optional<SourcePosition> value) {
    kf::assertMain();
    hasCloseDelimiter_ = value.has_value();
    closeDelimiter_ = value ? HeldPosition::of(*value, anchor_.offset()) : HeldPosition();
  }
  [[nodiscard]] SourceRange range() const {
    const int64_t offset = anchor_.offset();
    return {.start = rangeStart_.read(offset), .end = rangeEnd_.read(offset)};
  }
  void setRange(SourceRange value) {
    kf::assertMain();
    const int64_t offset = anchor_.offset();
    rangeStart_ = HeldPosition::of(value.start, offset);
    rangeEnd_ = HeldPosition::of(value.end, offset);
  }
  // Starts fetching the fields a move of the block reads and writes.
  void prefetchLineFields() const {
    __builtin_prefetch(&openDelimiter_, 1);
    __builtin_prefetch(&rangeStart_, 1);
  }
  [[nodiscard]] const std::optional<std::vector<kf::Text>>& cachedBlockNameWords() const {
    return cachedBlockNameWords_.get();
  }
  void setCachedBlockNameWords(std::optional<std::vector<kf::Text>> value) {
    kf::assertMain();
    cachedBlockNameWords_.assign(std::move(value));
  }

  // The delimiter lines as read; written in place of `openLine`/`closeLine` while those still
  // give the recorded normalized text.
  [[nodiscard]] std::optional<SourceDelimiter> sourceOpenLine() const {
    return sourceOpenLine_.read();
  }
  void setSourceOpenLine(const std::optional<SourceDelimiter>& value) {
    kf::assertMain();
    sourceOpenLine_.assign(value);
  }
  [[nodiscard]] std::optional<SourceDelimiter> sourceCloseLine() const {
    return sourceCloseLine_.read();
  }
  void setSourceCloseLine(const std::optional<SourceDelimiter>& value) {
    kf::assertMain();
    sourceCloseLine_.assign(value);
  }

  // The blank lines read above the opening and above the closing delimiter (see ItemNode).
  [[nodiscard]] const std::vector<kf::Text>& sourceBlankLinesBefore() const {
    return sourceBlankLines_.get().beforeOpen;
  }
  void setSourceBlankLinesBefore(std::vector<kf::Text> value) {
    kf::assertMain();
    sourceBlankLines_.modify([&](SourceBlankLines& lines) { lines.beforeOpen = std::move(value); });
  }
  [[nodiscard]] const std::vector<kf::Text>& sourceBlankLinesBeforeClose() const {
    return sourceBlankLines_.get().beforeClose;
  }
  void setSourceBlankLinesBeforeClose(std::vector<kf::Text> value) {
    kf::assertMain();
    sourceBlankLines_.modify(
        [&](SourceBlankLines& lines) { lines.beforeClose = std::move(value); });
  }

  // Moves the block `delta` lines: its delimiters, its range and its group id, which names the
  // opening line as `markup::BlockParser::blockGroupId` spells it (renumbered when it is spelled
  // so, which always notifies, else made anew, notifying as `setGroupId` would). The inner items
  // are not moved. Main thread, checked by the caller once for a pass over many nodes.
  void moveLines(int64_t delta);
  // What `moveLines(delta)` does to the group id, for a block whose lines have already moved
  // `delta` lines with its anchor.
  void followAnchorMove(int64_t delta);
  // Reads the block's lines through `anchor` from now on (a null one: as held), each line reading
  // as it did before. The anchor is told when the block must be moved one by one (its group id
  // does not follow its opening line, or it has an observer).
  void anchorLines(LineAnchorRef anchor);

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
  enum class Field : uint8_t { type, name, languageHint, calloutId, innerItems, groupId };
  // The change signals of the fields, one pointer wide until an observer connects.
  class BlockSignals {
   public:
    [[nodiscard]] sigc::signal<void()>& at(Field field) {
      return signals_.at(static_cast<std::size_t>(field));
    }
    void emit(Field field) const { signals_.emit(static_cast<std::size_t>(field)); }

   private:
    FieldSignals<static_cast<std::size_t>(Field::groupId) + 1> signals_;
  };
  // Stores `value` and notifies when it differs (lists of items: when they hold other objects).
  template <class T>
  void store(T& slot, Field field, T value) {
    const bool differs = !(slot == value);
    slot = std::move(value);
    if (differs) signals_.emit(field);
  }
  template <class T>
  void storeBoxed(BoxedValue<T>& slot, Field field, T value) {
    const bool differs = !(slot.get() == value);
    slot.assign(std::move(value));
    if (differs) signals_.emit(field);
  }

  // The id spells the opening line `groupSpelledLine_` (absolute); rewritten to spell the
  // opening line as it reads now.
  void followOpeningLine() const;
  // After a change of the opening line or the type: whether the id still follows the opening
  // line; when it stops, the anchor is told.
  void checkGroupFollows();
  void markForMoves() {
    if (anchor_) anchor_->markMovesOneByOne();
  }

  // A position held in 8 bytes where a `SourcePosition` takes 16, its line relative to
  // `anchor_`: no note reaches two billion lines, nor a line two billion units.
  struct HeldPosition {
    int32_t line = 0;
    int32_t column = 0;

    [[nodiscard]] static HeldPosition of(SourcePosition position, int64_t offset) {
      return {.line = narrowed(position.line - offset), .column = narrowed(position.column)};
    }
    [[nodiscard]] SourcePosition read(int64_t offset) const { return {line + offset, column}; }
    void move(int64_t delta) { line = narrowed(line + delta); }
    static int32_t narrowed(int64_t value) {
      assert(value >= INT32_MIN && value <= INT32_MAX);
      return static_cast<int32_t>(value);
    }
  };

  // What a read of the group id touches (the text, the anchor, the line it spells, whether it
  // follows the opening line, the opening line) comes first and together, in the block's first
  // 56 bytes: every block below an edit has its id read a few times per keystroke, and a long
  // note's blocks do not stay in the caches between those reads. Lines are relative to `anchor_`.
  mutable kf::Text groupId_;
  LineAnchorRef anchor_;
  mutable int32_t groupSpelledLine_ = 0;
  markup::ItemType type_;
  bool groupFollowsOpening_ = false;
  bool groupObserved_ = false;
  // Whether `closeDelimiter_` holds the closing delimiter: absent, the block runs to the end.
  bool hasCloseDelimiter_ = false;
  HeldPosition openDelimiter_;
  NodeID id_;
  // What a move of the block one by one writes besides the above.
  HeldPosition closeDelimiter_;
  HeldPosition rangeStart_;
  HeldPosition rangeEnd_;
  // Made when the first observer connects: most blocks have none.
  BlockSignals signals_;
  std::vector<ItemPtr> innerItems_;
  // Boxed, each only where set: about half the blocks of a note are named, fewer have a hint,
  // few are callouts, and the words are made for named blocks only as needed.
  BoxedValue<std::optional<kf::Text>> name_;
  BoxedValue<std::optional<kf::Text>> languageHint_;
  BoxedValue<std::optional<kf::Text>> calloutId_;
  BoxedValue<std::optional<std::vector<kf::Text>>> cachedBlockNameWords_;
  // A delimiter line as read, in 16 bytes where a `SourceDelimiter` takes 64: every block holds
  // one or two, mostly short lines ("```", "==") that need no heap block, and a copied tree
  // shares the longer ones. The normalized text is kept only where it differs from the text.
  class CompactDelimiter {
   public:
    [[nodiscard]] std::optional<SourceDelimiter> read() const {
      if (!present_) return std::nullopt;
      const kf::TextView text = text_.view();
      return SourceDelimiter{kf::Text(text), kf::Text(sameNormalized_ ? text : normalized_.view())};
    }
    // Made through `CompactTextSharing::compact`: the delimiters a build records share their
    // repeated lines.
    void assign(const std::optional<SourceDelimiter>& value);

   private:
    CompactText text_;
    CompactText normalized_;
    bool present_ = false;
    bool sameNormalized_ = true;
  };
  CompactDelimiter sourceOpenLine_;
  CompactDelimiter sourceCloseLine_;
  // The blank lines read above the opening and the closing line, which few blocks have: boxed,
  // so that a block with none fits a smaller allocation, and shared by a copy.
  struct SourceBlankLines {
    std::vector<kf::Text> beforeOpen;
    std::vector<kf::Text> beforeClose;
    bool operator==(const SourceBlankLines&) const = default;
  };
  BoxedValue<SourceBlankLines> sourceBlankLines_;
};

// A block and `make`'s control block share one allocation: kept within jemalloc's 224-byte class
// (the next is 256).
static_assert(sizeof(BlockNode) <= 208);

}  // namespace kestrow::document
