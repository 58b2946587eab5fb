#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/document/ItemTypeData.h"
#include "core/document/NodeID.h"
#include "core/document/NodeRef.h"
#include "core/formatting/InlineSegment.h"
#include "core/markup/DurationParser.h"
#include "core/markup/ItemType.h"
#include "core/markup/ParsedLine.h"
#include "core/markup/TimerInstantSpec.h"
#include "platform/base/MainThread.h"
#include "platform/base/Observable.h"
#include "platform/base/Text.h"

namespace kf {
class Hasher;
}

namespace kestrow::markup {
class PrefixMapping;
}

namespace kestrow::document {

// The line an item was read from, kept so that saving gives back what the user typed
// (indentation, tabs, trailing blanks, a CR before the line feed) for lines nobody rewrote.
// `normalized` is the line the tree itself would write for the item as it was read; while the
// item still writes exactly that line, `text` is written instead.
struct SourceLine {
  kf::Text text;
  kf::Text normalized;
  bool isBlockInner = false;  // `normalized` was made as a line inside a block

  bool operator==(const SourceLine&) const = default;
};

// One item of a document tree: a line with its type, text, indentation, per-type payload,
// directive references and resolution state. An observable model confined to the main thread:
// each tracked field has a getter, a setter that notifies `<field>Changed` only on a real
// change, and an in-place `modify<Field>` that always notifies. Equality is object identity;
// identity across copies and rebuilds is `id`.
//
// The fields a line is made of (type, content, indentLevel, calloutId, typeData, references,
// completionTarget, directiveScope, ownLanguageHint) discard the cached emitted line on every
// write, equal or not, so the serializer never writes a stale line.
class ItemNode {
 public:
  // What an item is made from; the other fields start at their defaults.
  struct Init {
    NodeID id;
    markup::ItemType type = markup::ItemType::plainText;
    formatting::InlineContent content;
    SourceRange range;
    int64_t indentLevel = 0;
    bool isEscaped = false;
    std::optional<kf::Text> calloutId;
    ItemTypeData typeData;
    std::vector<NodeRef> references;
    bool isStructural = false;
    std::optional<markup::ItemType> completionTarget;
    markup::DirectiveScope directiveScope = markup::DirectiveScope::item;
  };

  // Overrides for `clone`; an absent member keeps the source's value. The doubly optional ones
  // can override with an absent value.
  struct CloneOverrides {
    std::optional<markup::ItemType> type;
    std::optional<std::optional<kf::Text>> cachedSectionHeading;
    std::optional<std::optional<int64_t>> cachedSectionHeadingLine;
    std::optional<std::optional<kf::Text>> parentBlockLanguageHint;
    std::optional<bool> isIgnored;
  };

  explicit ItemNode(Init init);
  static std::shared_ptr<ItemNode> make(Init init) {
    return std::make_shared<ItemNode>(std::move(init));
  }
  ItemNode(const ItemNode&) = delete;
  ItemNode& operator=(const ItemNode&) = delete;

  [[nodiscard]] NodeID id() const { return id_; }

  [[nodiscard]] markup::ItemType type() const { return type_.get(); }
  void setType(markup::ItemType value);
  template <class Edit>
  void modifyType(Edit&& edit) {
    kf::assertMain();
    cachedEmitLine_.reset();
    type_.modify(std::forward<Edit>(edit));
  }
  [[nodiscard]] sigc::signal<void()>& typeChanged() { return type_.changed(); }
  [[nodiscard]] const formatting::InlineContent& content() const { return content_.get(); }
  void setContent(formatting::InlineContent value);
  template <class Edit>
  void modifyContent(Edit&& edit) {
    kf::assertMain();
    cachedEmitLine_.reset();
    content_.modify(std::forward<Edit>(edit));
  }
  [[nodiscard]] sigc::signal<void()>& contentChanged() { return content_.changed(); }
  [[nodiscard]] int64_t indentLevel() const { return indentLevel_.get(); }
  void setIndentLevel(int64_t value);
  template <class Edit>
  void modifyIndentLevel(Edit&& edit) {
    kf::assertMain();
    cachedEmitLine_.reset();
    indentLevel_.modify(std::forward<Edit>(edit));
  }
  [[nodiscard]] sigc::signal<void()>& indentLevelChanged() { return indentLevel_.changed(); }
  [[nodiscard]] bool isEscaped() const { return isEscaped_.get(); }
  void setIsEscaped(bool value) {
    kf::assertMain();
    isEscaped_.set(std::move(value));
  }
  template <class Edit>
  void modifyIsEscaped(Edit&& edit) {
    kf::assertMain();
    isEscaped_.modify(std::forward<Edit>(edit));
  }
  [[nodiscard]] sigc::signal<void()>& isEscapedChanged() { return isEscaped_.changed(); }
  [[nodiscard]] const std::optional<kf::Text>& calloutId() const { return calloutId_.get(); }
  void setCalloutId(std::optional<kf::Text> value);
  template <class Edit>
  void modifyCalloutId(Edit&& edit) {
    kf::assertMain();
    cachedEmitLine_.reset();
    calloutId_.modify(std::forward<Edit>(edit));
  }
  [[nodiscard]] sigc::signal<void()>& calloutIdChanged() { return calloutId_.changed(); }
  [[nodiscard]] const ItemTypeData& typeData() const { return typeData_.get(); }
  void setTypeData(ItemTypeData value);
  template <class Edit>
  void modifyTypeData(Edit&& edit) {
    kf::assertMain();
    cachedEmitLine_.reset();
    typeData_.modify(std::forward<Edit>(edit));
  }
  [[nodiscard]] sigc::signal<void()>& typeDataChanged() { return typeData_.changed(); }
  [[nodiscard]] const std::vector<NodeRef>& references() const { return references_.get(); }
  void setReferences(std::vector<NodeRef> value);
  template <class Edit>
  void modifyReferences(Edit&& edit) {
    kf::assertMain();
    cachedEmitLine_.reset();
    references_.modify(std::forward<Edit>(edit));
  }
  [[nodiscard]] sigc::signal<void()>& referencesChanged() { return references_.changed(); }
  [[nodiscard]] bool isStructural() const { return isStructural_.get(); }
  void setIsStructural(bool value) {
    kf::assertMain();
    isStructural_.set(std::move(value));
  }
  template <class Edit>
  void modifyIsStructural(Edit&& edit) {
    kf::assertMain();
    isStructural_.modify(std::forward<Edit>(edit));
  }
  [[nodiscard]] sigc::signal<void()>& isStructuralChanged() { return isStructural_.changed(); }
  [[nodiscard]] const std::optional<markup::ItemType>& completionTarget() const {
    return completionTarget_.get();
  }
  void setCompletionTarget(std::optional<markup::ItemType> value);
  template <class Edit>
  void modifyCompletionTarget(Edit&& edit) {
    kf::assertMain();
    cachedEmitLine_.reset();
    completionTarget_.modify(std::forward<Edit>(edit));
  }
  [[nodiscard]] sigc::signal<void()>& completionTargetChanged() {
    return completionTarget_.changed();
  }
  [[nodiscard]] markup::DirectiveScope directiveScope() const { return directiveScope_.get(); }
  void setDirectiveScope(markup::DirectiveScope value);
  template <class Edit>
  void modifyDirectiveScope(Edit&& edit) {
    kf::assertMain();
    cachedEmitLine_.reset();
    directiveScope_.modify(std::forward<Edit>(edit));
  }
  [[nodiscard]] sigc::signal<void()>& directiveScopeChanged() { return directiveScope_.changed(); }
  [[nodiscard]] const std::optional<kf::Text>& ownLanguageHint() const {
    return ownLanguageHint_.get();
  }
  void setOwnLanguageHint(std::optional<kf::Text> value);
  template <class Edit>
  void modifyOwnLanguageHint(Edit&& edit) {
    kf::assertMain();
    cachedEmitLine_.reset();
    ownLanguageHint_.modify(std::forward<Edit>(edit));
  }
  [[nodiscard]] sigc::signal<void()>& ownLanguageHintChanged() {
    return ownLanguageHint_.changed();
  }
  [[nodiscard]] const std::optional<kf::Text>& cachedSectionHeading() const {
    return cachedSectionHeading_.get();
  }
  void setCachedSectionHeading(std::optional<kf::Text> value) {
    kf::assertMain();
    cachedSectionHeading_.set(std::move(value));
  }
  template <class Edit>
  void modifyCachedSectionHeading(Edit&& edit) {
    kf::assertMain();
    cachedSectionHeading_.modify(std::forward<Edit>(edit));
  }
  [[nodiscard]] sigc::signal<void()>& cachedSectionHeadingChanged() {
    return cachedSectionHeading_.changed();
  }
  [[nodiscard]] bool isCompleted() const { return isCompleted_.get(); }
  void setIsCompleted(bool value) {
    kf::assertMain();
    isCompleted_.set(std::move(value));
  }
  template <class Edit>
  void modifyIsCompleted(Edit&& edit) {
    kf::assertMain();
    isCompleted_.modify(std::forward<Edit>(edit));
  }
  [[nodiscard]] sigc::signal<void()>& isCompletedChanged() { return isCompleted_.changed(); }
  [[nodiscard]] bool isRemoved() const { return isRemoved_.get(); }
  void setIsRemoved(bool value) {
    kf::assertMain();
    isRemoved_.set(std::move(value));
  }
  template <class Edit>
  void modifyIsRemoved(Edit&& edit) {
    kf::assertMain();
    isRemoved_.modify(std::forward<Edit>(edit));
  }
  [[nodiscard]] sigc::signal<void()>& isRemovedChanged() { return isRemoved_.changed(); }
  [[nodiscard]] bool isIgnored() const { return isIgnored_.get(); }
  void setIsIgnored(bool value) {
    kf::assertMain();
    isIgnored_.set(std::move(value));
  }
  template <class Edit>
  void modifyIsIgnored(Edit&& edit) {
    kf::assertMain();
    isIgnored_.modify(std::forward<Edit>(edit));
  }
  [[nodiscard]] sigc::signal<void()>& isIgnoredChanged() { return isIgnored_.changed(); }
  [[nodiscard]] const std::optional<int64_t>& runIndex() const { return runIndex_.get(); }
  void setRunIndex(std::optional<int64_t> value) {
    kf::assertMain();
    runIndex_.set(std::move(value));
  }
  template <class Edit>
  void modifyRunIndex(Edit&& edit) {
    kf::assertMain();
    runIndex_.modify(std::forward<Edit>(edit));
  }
  [[nodiscard]] sigc::signal<void()>& runIndexChanged() { return runIndex_.changed(); }
  [[nodiscard]] const std::optional<std::vector<markup::Phase>>& parsedPhases() const {
    return parsedPhases_.get();
  }
  void setParsedPhases(std::optional<std::vector<markup::Phase>> value) {
    kf::assertMain();
    parsedPhases_.set(std::move(value));
  }
  template <class Edit>
  void modifyParsedPhases(Edit&& edit) {
    kf::assertMain();
    parsedPhases_.modify(std::forward<Edit>(edit));
  }
  [[nodiscard]] sigc::signal<void()>& parsedPhasesChanged() { return parsedPhases_.changed(); }
  [[nodiscard]] const std::optional<markup::TimerInstantSpec>& parsedInstant() const {
    return parsedInstant_.get();
  }
  void setParsedInstant(std::optional<markup::TimerInstantSpec> value) {
    kf::assertMain();
    parsedInstant_.set(std::move(value));
  }
  template <class Edit>
  void modifyParsedInstant(Edit&& edit) {
    kf::assertMain();
    parsedInstant_.modify(std::forward<Edit>(edit));
  }
  [[nodiscard]] sigc::signal<void()>& parsedInstantChanged() { return parsedInstant_.changed(); }
  [[nodiscard]] const std::optional<NodeID>& parentBlockId() const { return parentBlockId_.get(); }
  void setParentBlockId(std::optional<NodeID> value) {
    kf::assertMain();
    parentBlockId_.set(std::move(value));
  }
  template <class Edit>
  void modifyParentBlockId(Edit&& edit) {
    kf::assertMain();
    parentBlockId_.modify(std::forward<Edit>(edit));
  }
  [[nodiscard]] sigc::signal<void()>& parentBlockIdChanged() { return parentBlockId_.changed(); }
  [[nodiscard]] const std::optional<kf::Text>& parentBlockGroupId() const {
    return parentBlockGroupId_.get();
  }
  void setParentBlockGroupId(std::optional<kf::Text> value) {
    kf::assertMain();
    parentBlockGroupId_.set(std::move(value));
  }
  template <class Edit>
  void modifyParentBlockGroupId(Edit&& edit) {
    kf::assertMain();
    parentBlockGroupId_.modify(std::forward<Edit>(edit));
  }
  [[nodiscard]] sigc::signal<void()>& parentBlockGroupIdChanged() {
    return parentBlockGroupId_.changed();
  }
  [[nodiscard]] const std::optional<kf::Text>& parentBlockName() const {
    return parentBlockName_.get();
  }
  void setParentBlockName(std::optional<kf::Text> value) {
    kf::assertMain();
    parentBlockName_.set(std::move(value));
  }
  template <class Edit>
  void modifyParentBlockName(Edit&& edit) {
    kf::assertMain();
    parentBlockName_.modify(std::forward<Edit>(edit));
  }
  [[nodiscard]] sigc::signal<void()>& parentBlockNameChanged() {
    return parentBlockName_.changed();
  }
  [[nodiscard]] const std::optional<kf::Text>& parentBlockLanguageHint() const {
    return parentBlockLanguageHint_.get();
  }
  void setParentBlockLanguageHint(std::optional<kf::Text> value) {
    kf::assertMain();
    parentBlockLanguageHint_.set(std::move(value));
  }
  template <class Edit>
  void modifyParentBlockLanguageHint(Edit&& edit) {
    kf::assertMain();
    parentBlockLanguageHint_.modify(std::forward<Edit>(edit));
  }
  [[nodiscard]] sigc::signal<void()>& parentBlockLanguageHintChanged() {
    return parentBlockLanguageHint_.changed();
  }
  [[nodiscard]] const std::optional<kf::Text>& displayContent() const {
    return displayContent_.get();
  }
  void setDisplayContent(std::optional<kf::Text> value) {
    kf::assertMain();
    displayContent_.set(std::move(value));
  }
  template <class Edit>
  void modifyDisplayContent(Edit&& edit) {
    kf::assertMain();
    displayContent_.modify(std::forward<Edit>(edit));
  }
  [[nodiscard]] sigc::signal<void()>& displayContentChanged() { return displayContent_.changed(); }
  [[nodiscard]] const SourceRange& range() const { return range_; }
  void setRange(SourceRange value) {
    kf::assertMain();
    range_ = std::move(value);
  }
  [[nodiscard]] const std::optional<std::vector<kf::Text>>& cachedFuzzyWords() const {
    return cachedFuzzyWords_;
  }
  void setCachedFuzzyWords(std::optional<std::vector<kf::Text>> value) {
    kf::assertMain();
    cachedFuzzyWords_ = std::move(value);
  }
  [[nodiscard]] const std::optional<double>& cachedMediaAspectRatio() const {
    return cachedMediaAspectRatio_;
  }
  void setCachedMediaAspectRatio(std::optional<double> value) {
    kf::assertMain();
    cachedMediaAspectRatio_ = std::move(value);
  }
  [[nodiscard]] const std::optional<std::vector<kf::Text>>& cachedDirectiveWords() const {
    return cachedDirectiveWords_;
  }
  void setCachedDirectiveWords(std::optional<std::vector<kf::Text>> value) {
    kf::assertMain();
    cachedDirectiveWords_ = std::move(value);
  }
  [[nodiscard]] const std::optional<int64_t>& cachedSectionHeadingLine() const {
    return cachedSectionHeadingLine_;
  }
  void setCachedSectionHeadingLine(std::optional<int64_t> value) {
    kf::assertMain();
    cachedSectionHeadingLine_ = std::move(value);
  }
  [[nodiscard]] const std::optional<int64_t>& removedByLine() const { return removedByLine_; }
  void setRemovedByLine(std::optional<int64_t> value) {
    kf::assertMain();
    removedByLine_ = std::move(value);
  }
  [[nodiscard]] const std::optional<int64_t>& completedByLine() const { return completedByLine_; }
  void setCompletedByLine(std::optional<int64_t> value) {
    kf::assertMain();
    completedByLine_ = std::move(value);
  }
  [[nodiscard]] const std::optional<SourceLine>& sourceLine() const { return sourceLine_; }
  void setSourceLine(std::optional<SourceLine> value) {
    kf::assertMain();
    sourceLine_ = std::move(value);
  }
  // The blank lines (blanks, tabs or a lone CR) read just above the item, written back when
  // exactly that many empty lines still stand there.
  [[nodiscard]] const std::vector<kf::Text>& sourceBlankLinesBefore() const {
    return sourceBlankLinesBefore_;
  }
  void setSourceBlankLinesBefore(std::vector<kf::Text> value) {
    kf::assertMain();
    sourceBlankLinesBefore_ = std::move(value);
  }

  // The emit cache: written by the serializer only (plain writes).
  [[nodiscard]] const std::optional<kf::Text>& cachedEmitLine() const { return cachedEmitLine_; }
  [[nodiscard]] uint64_t cachedEmitGeneration() const { return cachedEmitGeneration_; }
  [[nodiscard]] bool cachedEmitIsBlockInner() const { return cachedEmitIsBlockInner_; }
  void storeEmitCache(kf::Text line, uint64_t generation, bool isBlockInner);

  // A new item with the same id and fields; derived caches (words, emit cache) start empty.
  [[nodiscard]] std::shared_ptr<ItemNode> clone(const CloneOverrides& overrides = {}) const;

  // Refreshes the item from a re-parsed line, keeping its identity, range, indentation, flags,
  // resolution state and parent-block fields. With `keepType` the type and own hint stay.
  void applyEdit(formatting::InlineContent content, markup::ItemType type,
                 std::optional<kf::Text> ownLanguageHint, ItemTypeData typeData,
                 std::vector<NodeRef> references, std::optional<markup::ItemType> completionTarget,
                 markup::DirectiveScope directiveScope, bool keepType);

  // The text of the first location-clause reference.
  [[nodiscard]] std::optional<kf::Text> scopeLocationText() const;
  // A move's destination from `typeData`, else that of the first destination reference.
  [[nodiscard]] std::optional<kf::Text> destinationText() const;

  // The item's normalized line at top level without its indentation.
  [[nodiscard]] kf::Text emitLine(const markup::PrefixMapping& mapping) const;
  // Two blanks per indent level, then `emitLine`.
  [[nodiscard]] kf::Text lineText(const markup::PrefixMapping& mapping) const;
  // The line inside a block: no prefix (the delimiters carry it); bullets and numbered items
  // keep two blanks per indent level.
  [[nodiscard]] kf::Text emitBlockInnerLine() const;

  // The content fields, the line included; and the same without the position (line, heading
  // line, parent block id and group), for the rendered model's change detection.
  void hashContent(kf::Hasher& hasher) const;
  void hashRenderedContent(kf::Hasher& hasher) const;

  // The footnote readings (see ItemFootnotes.h for their use).
  [[nodiscard]] const kf::Text& contentRawText() const { return content().rawText; }
  [[nodiscard]] int64_t lineNumber() const { return range_.start.line; }
  [[nodiscard]] bool isInBlock() const { return parentBlockId().has_value(); }
  [[nodiscard]] const std::optional<kf::Text>& blockGroupId() const { return parentBlockGroupId(); }
  [[nodiscard]] const std::vector<formatting::SentinelToken>& contentSentinels() const {
    return content().sentinels;
  }
  [[nodiscard]] bool isExcludedFromFootnotes() const { return isRemoved() || isIgnored(); }

  // Copies keeping the identity and the line's fields, with another content. The copy's
  // caches, resolution lines and display content start empty; the source is unchanged.
  [[nodiscard]] std::shared_ptr<ItemNode> withContent(formatting::InlineContent content) const;
  // The same raw text and segments with other sentinels.
  [[nodiscard]] std::shared_ptr<ItemNode> withContentSentinels(
      std::vector<formatting::SentinelToken> sentinels) const;
  // `text` as the raw text, one literal segment (also for an empty text), no sentinels.
  [[nodiscard]] std::shared_ptr<ItemNode> withPlainText(kf::Text text) const;
  // An item of no document, for an exported copy of a note: id 0, the range from column 0 to
  // the text's length in user-perceived characters, everything else at its default.
  static std::shared_ptr<ItemNode> makeLoweredItem(markup::ItemType type, kf::Text text,
                                                   int64_t lineNumber, int64_t indentLevel);

 private:
  // What a copy takes besides the fields: `clone` keeps the resolution state (completed and
  // removed lines, display content) and the media cache; `withContent` changes what those were
  // derived from, so its copy starts without them.
  enum class CopyState : bool { withoutDerived, withDerived };
  [[nodiscard]] std::shared_ptr<ItemNode> copyWith(formatting::InlineContent content,
                                                   const CloneOverrides& overrides,
                                                   CopyState state) const;

  NodeID id_;
  kf::Property<markup::ItemType> type_;
  kf::Property<formatting::InlineContent> content_;
  kf::Property<int64_t> indentLevel_;
  kf::Property<bool> isEscaped_{false};
  kf::Property<std::optional<kf::Text>> calloutId_;
  kf::Property<ItemTypeData> typeData_;
  kf::Property<std::vector<NodeRef>> references_;
  kf::Property<bool> isStructural_{false};
  kf::Property<std::optional<markup::ItemType>> completionTarget_;
  kf::Property<markup::DirectiveScope> directiveScope_{markup::DirectiveScope::item};
  kf::Property<std::optional<kf::Text>> ownLanguageHint_;
  kf::Property<std::optional<kf::Text>> cachedSectionHeading_;
  kf::Property<bool> isCompleted_{false};
  kf::Property<bool> isRemoved_{false};
  kf::Property<bool> isIgnored_{false};
  kf::Property<std::optional<int64_t>> runIndex_;
  kf::Property<std::optional<std::vector<markup::Phase>>> parsedPhases_;
  kf::Property<std::optional<markup::TimerInstantSpec>> parsedInstant_;
  kf::Property<std::optional<NodeID>> parentBlockId_;
  kf::Property<std::optional<kf::Text>> parentBlockGroupId_;
  kf::Property<std::optional<kf::Text>> parentBlockName_;
  kf::Property<std::optional<kf::Text>> parentBlockLanguageHint_;
  kf::Property<std::optional<kf::Text>> displayContent_;
  SourceRange range_{};
  std::optional<std::vector<kf::Text>> cachedFuzzyWords_{};
  std::optional<double> cachedMediaAspectRatio_{};
  std::optional<std::vector<kf::Text>> cachedDirectiveWords_{};
  std::optional<int64_t> cachedSectionHeadingLine_{};
  std::optional<int64_t> removedByLine_{};
  std::optional<int64_t> completedByLine_{};
  std::optional<SourceLine> sourceLine_{};
  std::vector<kf::Text> sourceBlankLinesBefore_;
  std::optional<kf::Text> cachedEmitLine_;
  uint64_t cachedEmitGeneration_ = 0;
  bool cachedEmitIsBlockInner_ = false;
};

}  // namespace kestrow::document
