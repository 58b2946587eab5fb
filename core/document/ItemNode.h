#pragma once

#include <cassert>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/document/BoxedValue.h"
#include "core/document/CompactText.h"
#include "core/document/CountedRef.h"
#include "core/document/FieldSignals.h"
#include "core/document/ItemTypeData.h"
#include "core/document/LineAnchor.h"
#include "core/document/NodeID.h"
#include "core/document/NodeRef.h"
#include "core/document/SharedItem.h"
#include "core/formatting/InlineSegment.h"
#include "core/markup/DurationParser.h"
#include "core/markup/ItemType.h"
#include "core/markup/ParsedLine.h"
#include "core/markup/SharedWordList.h"
#include "core/markup/TimerInstantSpec.h"
#include "platform/base/BoxedOptional.h"
#include "platform/base/MainThread.h"
#include "platform/base/Observable.h"
#include "platform/base/SharedText.h"
#include "platform/base/Text.h"

namespace kf {
class Hasher;
}

namespace kestrow::markup {
class PrefixMapping;
}

namespace kestrow::document {

class BlockNode;

// The heading text the items of one section share: one box for all of them, none for an item
// outside every section. Copies share the box, and `sharesWith` tells the same box apart from an
// equal text without comparing them.
using SharedSectionHeading = kf::BoxedOptional<std::optional<kf::Text>>;

// `text` boxed to be shared by the items under one heading.
[[nodiscard]] inline SharedSectionHeading shareSectionHeading(kf::Text text) {
  SharedSectionHeading heading;
  heading.emplace(std::move(text));
  return heading;
}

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
// completionTarget, directiveScope, ownLanguageHint) discard the cached emitted line and the mark
// that the line as read is still written (`markWritesSourceLine`) on every write, equal or not,
// so the serializer never writes a stale line.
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
    // When set, the item holds this content, shared with whoever else holds it, and `content`
    // is not read.
    formatting::SharedContent sharedContent;
    // When set, the item holds the content this text is owned by (`contentText`, or another
    // item's `sharedRawText`), and neither `sharedContent` nor `content` is read: the items of
    // one content then share its text's holder as well.
    kf::SharedText contentText;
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
  static ItemPtr make(Init init) { return ItemPtr::share(new ItemNode(std::move(init))); }
  ItemNode(const ItemNode&) = delete;
  ItemNode& operator=(const ItemNode&) = delete;
  ~ItemNode();

  [[nodiscard]] NodeID id() const { return id_; }

  [[nodiscard]] markup::ItemType type() const { return static_cast<markup::ItemType>(type_); }
  void setType(markup::ItemType value);
  template <class Edit>
  void modifyType(Edit&& edit) {
    kf::assertMain();
    dropEmitLine();
    changeBits(type(), Field::type, std::forward<Edit>(edit),
               [&](markup::ItemType held) { type_ = static_cast<uint8_t>(held); });
  }
  [[nodiscard]] sigc::signal<void()>& typeChanged() {
    return extra().signals.at(static_cast<std::size_t>(Field::type));
  }
  // Immutable once made, and shared by items with the same content (see `sharedContent`):
  // every change gives the item a content of its own. A reference is good until the next one.
  [[nodiscard]] const formatting::InlineContent& content() const { return *content_; }
  [[nodiscard]] const formatting::SharedContent& sharedContent() const { return content_; }
  // The content's raw text, sharing the content: the rows and entries made from the item copy it,
  // which allocates nothing and holds the text once.
  [[nodiscard]] const kf::SharedText& sharedRawText() const { return content_.rawText(); }
  // `content`'s raw text, holding `content`: what `Init::contentText` takes.
  [[nodiscard]] static kf::SharedText contentText(const formatting::SharedContent& content) {
    return content.rawText();
  }
  void setContent(formatting::InlineContent value);
  // As `setContent` with the content `text` is the raw text of (an item's `sharedRawText()`),
  // which the item then shares with its other holders rather than holding a copy.
  void shareContent(const kf::SharedText& text);
  template <class Edit>
  void modifyContent(Edit&& edit) {
    kf::assertMain();
    dropEmitLine();
    detachSourceText();
    formatting::InlineContent value = content();
    std::invoke(std::forward<Edit>(edit), value);
    storeContent(formatting::InlineContent::shared(std::move(value)));
    notify(static_cast<std::size_t>(Field::content));
  }
  [[nodiscard]] sigc::signal<void()>& contentChanged() {
    return extra().signals.at(static_cast<std::size_t>(Field::content));
  }
  [[nodiscard]] int64_t indentLevel() const {
    return indentBits_ != indentInLineData ? indentBits_ : heldLineData().get().indentLevel;
  }
  void setIndentLevel(int64_t value);
  template <class Edit>
  void modifyIndentLevel(Edit&& edit) {
    kf::assertMain();
    dropEmitLine();
    int64_t value = indentLevel();
    std::invoke(std::forward<Edit>(edit), value);
    storeIndentLevel(narrowedIndent(value));
    notify(static_cast<std::size_t>(Field::indentLevel));
  }
  [[nodiscard]] sigc::signal<void()>& indentLevelChanged() {
    return extra().signals.at(static_cast<std::size_t>(Field::indentLevel));
  }
  [[nodiscard]] bool isEscaped() const { return isEscaped_; }
  void setIsEscaped(bool value) {
    kf::assertMain();
    storeBits(isEscaped(), value, Field::isEscaped, [&](bool bit) { isEscaped_ = bit; });
  }
  template <class Edit>
  void modifyIsEscaped(Edit&& edit) {
    kf::assertMain();
    changeBits(isEscaped(), Field::isEscaped, std::forward<Edit>(edit),
               [&](bool bit) { isEscaped_ = bit; });
  }
  [[nodiscard]] sigc::signal<void()>& isEscapedChanged() {
    return extra().signals.at(static_cast<std::size_t>(Field::isEscaped));
  }
  [[nodiscard]] const std::optional<kf::Text>& calloutId() const {
    return (coldExtras() ? coldExtras()->calloutId : noColdExtras().calloutId);
  }
  void setCalloutId(std::optional<kf::Text> value);
  template <class Edit>
  void modifyCalloutId(Edit&& edit) {
    kf::assertMain();
    dropEmitLine();
    change(coldExtra().calloutId, Field::calloutId, std::forward<Edit>(edit));
  }
  [[nodiscard]] sigc::signal<void()>& calloutIdChanged() {
    return extra().signals.at(static_cast<std::size_t>(Field::calloutId));
  }
  [[nodiscard]] const ItemTypeData& typeData() const {
    return headingLevel_ != 0 ? heldHeadingData(headingLevel_)
                              : heldLineData().get().typeData.get();
  }
  void setTypeData(ItemTypeData value);
  template <class Edit>
  void modifyTypeData(Edit&& edit) {
    kf::assertMain();
    dropEmitLine();
    ItemTypeData value = typeData();
    std::invoke(std::forward<Edit>(edit), value);
    storeTypeData(std::move(value));
    notify(static_cast<std::size_t>(Field::typeData));
  }
  [[nodiscard]] sigc::signal<void()>& typeDataChanged() {
    return extra().signals.at(static_cast<std::size_t>(Field::typeData));
  }
  [[nodiscard]] const std::vector<NodeRef>& references() const {
    return heldLineData().get().references;
  }
  void setReferences(std::vector<NodeRef> value);
  template <class Edit>
  void modifyReferences(Edit&& edit) {
    kf::assertMain();
    dropEmitLine();
    lineDataSlot().modify(
        [&](LineData& data) { std::invoke(std::forward<Edit>(edit), data.references); });
    notify(static_cast<std::size_t>(Field::references));
  }
  [[nodiscard]] sigc::signal<void()>& referencesChanged() {
    return extra().signals.at(static_cast<std::size_t>(Field::references));
  }
  [[nodiscard]] bool isStructural() const { return isStructural_; }
  void setIsStructural(bool value) {
    kf::assertMain();
    storeBits(isStructural(), value, Field::isStructural, [&](bool bit) { isStructural_ = bit; });
  }
  template <class Edit>
  void modifyIsStructural(Edit&& edit) {
    kf::assertMain();
    changeBits(isStructural(), Field::isStructural, std::forward<Edit>(edit),
               [&](bool bit) { isStructural_ = bit; });
  }
  [[nodiscard]] sigc::signal<void()>& isStructuralChanged() {
    return extra().signals.at(static_cast<std::size_t>(Field::isStructural));
  }
  [[nodiscard]] std::optional<markup::ItemType> completionTarget() const {
    if (!hasCompletionTarget_) return std::nullopt;
    return static_cast<markup::ItemType>(heldLineData().get().completionTarget);
  }
  void setCompletionTarget(std::optional<markup::ItemType> value);
  template <class Edit>
  void modifyCompletionTarget(Edit&& edit) {
    kf::assertMain();
    dropEmitLine();
    changeBits(completionTarget(), Field::completionTarget, std::forward<Edit>(edit),
               [&](std::optional<markup::ItemType> target) { storeCompletionTarget(target); });
  }
  [[nodiscard]] sigc::signal<void()>& completionTargetChanged() {
    return extra().signals.at(static_cast<std::size_t>(Field::completionTarget));
  }
  [[nodiscard]] markup::DirectiveScope directiveScope() const {
    return static_cast<markup::DirectiveScope>(directiveScope_);
  }
  void setDirectiveScope(markup::DirectiveScope value);
  template <class Edit>
  void modifyDirectiveScope(Edit&& edit) {
    kf::assertMain();
    dropEmitLine();
    changeBits(
        directiveScope(), Field::directiveScope, std::forward<Edit>(edit),
        [&](markup::DirectiveScope scope) { directiveScope_ = static_cast<uint8_t>(scope); });
  }
  [[nodiscard]] sigc::signal<void()>& directiveScopeChanged() {
    return extra().signals.at(static_cast<std::size_t>(Field::directiveScope));
  }
  [[nodiscard]] const std::optional<kf::Text>& ownLanguageHint() const {
    return (extras() ? extras()->ownLanguageHint : noExtras().ownLanguageHint);
  }
  void setOwnLanguageHint(std::optional<kf::Text> value);
  template <class Edit>
  void modifyOwnLanguageHint(Edit&& edit) {
    kf::assertMain();
    dropEmitLine();
    change(extra().ownLanguageHint, Field::ownLanguageHint, std::forward<Edit>(edit));
  }
  [[nodiscard]] sigc::signal<void()>& ownLanguageHintChanged() {
    return extra().signals.at(static_cast<std::size_t>(Field::ownLanguageHint));
  }
  // Items under one heading share one copy of its text (see `shareCachedSectionHeading`).
  [[nodiscard]] const std::optional<kf::Text>& cachedSectionHeading() const {
    const SharedSectionHeading& heading = heldHeading();
    return heading ? *heading : noText();
  }
  void setCachedSectionHeading(std::optional<kf::Text> value) {
    kf::assertMain();
    shareCachedSectionHeading(value ? shareSectionHeading(std::move(*value))
                                    : SharedSectionHeading());
  }
  // Takes `heading` itself, so that setting one heading on many items keeps one text.
  void shareCachedSectionHeading(SharedSectionHeading heading);
  // The shared text itself (empty for none), for a caller that hands it on to other items.
  [[nodiscard]] const SharedSectionHeading& sharedCachedSectionHeading() const {
    return heldHeading();
  }
  template <class Edit>
  void modifyCachedSectionHeading(Edit&& edit) {
    kf::assertMain();
    std::optional<kf::Text> value = cachedSectionHeading();
    std::invoke(std::forward<Edit>(edit), value);
    heldHeading().emplace(std::move(value));
    notify(static_cast<std::size_t>(Field::cachedSectionHeading));
  }
  [[nodiscard]] sigc::signal<void()>& cachedSectionHeadingChanged() {
    return extra().signals.at(static_cast<std::size_t>(Field::cachedSectionHeading));
  }
  [[nodiscard]] bool isCompleted() const { return isCompleted_; }
  void setIsCompleted(bool value) {
    kf::assertMain();
    storeBits(isCompleted(), value, Field::isCompleted, [&](bool bit) { isCompleted_ = bit; });
  }
  template <class Edit>
  void modifyIsCompleted(Edit&& edit) {
    kf::assertMain();
    changeBits(isCompleted(), Field::isCompleted, std::forward<Edit>(edit),
               [&](bool bit) { isCompleted_ = bit; });
  }
  [[nodiscard]] sigc::signal<void()>& isCompletedChanged() {
    return extra().signals.at(static_cast<std::size_t>(Field::isCompleted));
  }
  [[nodiscard]] bool isRemoved() const { return isRemoved_; }
  void setIsRemoved(bool value) {
    kf::assertMain();
    storeBits(isRemoved(), value, Field::isRemoved, [&](bool bit) { isRemoved_ = bit; });
  }
  template <class Edit>
  void modifyIsRemoved(Edit&& edit) {
    kf::assertMain();
    changeBits(isRemoved(), Field::isRemoved, std::forward<Edit>(edit),
               [&](bool bit) { isRemoved_ = bit; });
  }
  [[nodiscard]] sigc::signal<void()>& isRemovedChanged() {
    return extra().signals.at(static_cast<std::size_t>(Field::isRemoved));
  }
  [[nodiscard]] bool isIgnored() const { return isIgnored_; }
  void setIsIgnored(bool value) {
    kf::assertMain();
    storeBits(isIgnored(), value, Field::isIgnored, [&](bool bit) { isIgnored_ = bit; });
  }
  template <class Edit>
  void modifyIsIgnored(Edit&& edit) {
    kf::assertMain();
    changeBits(isIgnored(), Field::isIgnored, std::forward<Edit>(edit),
               [&](bool bit) { isIgnored_ = bit; });
  }
  [[nodiscard]] sigc::signal<void()>& isIgnoredChanged() {
    return extra().signals.at(static_cast<std::size_t>(Field::isIgnored));
  }
  [[nodiscard]] const std::optional<int64_t>& runIndex() const {
    return (coldExtras() ? coldExtras()->runIndex : noColdExtras().runIndex);
  }
  void setRunIndex(std::optional<int64_t> value) {
    kf::assertMain();
    storeCold(&ColdExtras::runIndex, Field::runIndex, std::move(value));
  }
  template <class Edit>
  void modifyRunIndex(Edit&& edit) {
    kf::assertMain();
    change(coldExtra().runIndex, Field::runIndex, std::forward<Edit>(edit));
  }
  [[nodiscard]] sigc::signal<void()>& runIndexChanged() {
    return extra().signals.at(static_cast<std::size_t>(Field::runIndex));
  }
  [[nodiscard]] const std::optional<std::vector<markup::Phase>>& parsedPhases() const {
    return (timerParse() ? timerParse()->parsedPhases : noTimerParse().parsedPhases);
  }
  void setParsedPhases(std::optional<std::vector<markup::Phase>> value) {
    kf::assertMain();
    storeTimer(&TimerParse::parsedPhases, Field::parsedPhases, std::move(value));
  }
  template <class Edit>
  void modifyParsedPhases(Edit&& edit) {
    kf::assertMain();
    change(timerParseToWrite().parsedPhases, Field::parsedPhases, std::forward<Edit>(edit));
  }
  [[nodiscard]] sigc::signal<void()>& parsedPhasesChanged() {
    return extra().signals.at(static_cast<std::size_t>(Field::parsedPhases));
  }
  [[nodiscard]] const std::optional<markup::TimerInstantSpec>& parsedInstant() const {
    return (timerParse() ? timerParse()->parsedInstant : noTimerParse().parsedInstant);
  }
  void setParsedInstant(std::optional<markup::TimerInstantSpec> value) {
    kf::assertMain();
    storeTimer(&TimerParse::parsedInstant, Field::parsedInstant, std::move(value));
  }
  template <class Edit>
  void modifyParsedInstant(Edit&& edit) {
    kf::assertMain();
    change(timerParseToWrite().parsedInstant, Field::parsedInstant, std::forward<Edit>(edit));
  }
  [[nodiscard]] sigc::signal<void()>& parsedInstantChanged() {
    return extra().signals.at(static_cast<std::size_t>(Field::parsedInstant));
  }
  [[nodiscard]] const std::optional<NodeID>& parentBlockId() const {
    const CountedRef<BlockFacts>& facts = heldFacts();
    return (facts ? facts->parentBlockId : noBlockFacts().parentBlockId);
  }
  void setParentBlockId(std::optional<NodeID> value) {
    kf::assertMain();
    storeBlockFact(&BlockFacts::parentBlockId, Field::parentBlockId, std::move(value));
  }
  template <class Edit>
  void modifyParentBlockId(Edit&& edit) {
    kf::assertMain();
    change(blockFact().parentBlockId, Field::parentBlockId, std::forward<Edit>(edit));
  }
  [[nodiscard]] sigc::signal<void()>& parentBlockIdChanged() {
    return extra().signals.at(static_cast<std::size_t>(Field::parentBlockId));
  }
  // A reference good until the item's block next moves.
  [[nodiscard]] const std::optional<kf::Text>& parentBlockGroupId() const {
    const CountedRef<BlockFacts>& facts = heldFacts();
    if (!facts) return noBlockFacts().parentBlockGroupId;
    if (facts->groupAnchor) followGroupLine(*facts);
    return facts->parentBlockGroupId;
  }
  void setParentBlockGroupId(std::optional<kf::Text> value) {
    kf::assertMain();
    storeBlockFact(&BlockFacts::parentBlockGroupId, Field::parentBlockGroupId, std::move(value));
  }
  template <class Edit>
  void modifyParentBlockGroupId(Edit&& edit) {
    kf::assertMain();
    change(blockFact().parentBlockGroupId, Field::parentBlockGroupId, std::forward<Edit>(edit));
  }
  // An observer makes the tree rename the item's block one by one on every move, so that it
  // hears of it.
  [[nodiscard]] sigc::signal<void()>& parentBlockGroupIdChanged() {
    const CountedRef<BlockFacts>& facts = heldFacts();
    if (facts && facts->groupAnchor) facts->groupAnchor->markMovesOneByOne();
    return extra().signals.at(static_cast<std::size_t>(Field::parentBlockGroupId));
  }
  [[nodiscard]] const std::optional<kf::Text>& parentBlockName() const {
    const CountedRef<BlockFacts>& facts = heldFacts();
    return facts ? label(facts->parentBlockName) : noText();
  }
  void setParentBlockName(std::optional<kf::Text> value) {
    kf::assertMain();
    storeBlockLabel(&BlockFacts::parentBlockName, Field::parentBlockName, std::move(value));
  }
  template <class Edit>
  void modifyParentBlockName(Edit&& edit) {
    kf::assertMain();
    changeBlockLabel(&BlockFacts::parentBlockName, Field::parentBlockName,
                     std::forward<Edit>(edit));
  }
  [[nodiscard]] sigc::signal<void()>& parentBlockNameChanged() {
    return extra().signals.at(static_cast<std::size_t>(Field::parentBlockName));
  }
  [[nodiscard]] const std::optional<kf::Text>& parentBlockLanguageHint() const {
    const CountedRef<BlockFacts>& facts = heldFacts();
    return facts ? label(facts->parentBlockLanguageHint) : noText();
  }
  void setParentBlockLanguageHint(std::optional<kf::Text> value) {
    kf::assertMain();
    storeBlockLabel(&BlockFacts::parentBlockLanguageHint, Field::parentBlockLanguageHint,
                    std::move(value));
  }
  template <class Edit>
  void modifyParentBlockLanguageHint(Edit&& edit) {
    kf::assertMain();
    changeBlockLabel(&BlockFacts::parentBlockLanguageHint, Field::parentBlockLanguageHint,
                     std::forward<Edit>(edit));
  }
  [[nodiscard]] sigc::signal<void()>& parentBlockLanguageHintChanged() {
    return extra().signals.at(static_cast<std::size_t>(Field::parentBlockLanguageHint));
  }
  // Takes the four parent-block fields of `source` (an item of the same block), sharing their
  // storage with it; each field that changes notifies as its setter would.
  void shareParentBlockFields(const ItemNode& source);
  // Makes `groupId` the parent block group of `items`, the inner items of one block. While they
  // share one copy of their block fields (as the builder leaves them) and nothing else holds it,
  // the group is written into that copy once; otherwise each item takes it as its setter would.
  // Items whose fields are linked to their block's anchor (see `linkBlockFields`) already read
  // it. Each item's group notifies.
  static void moveBlockGroup(const std::vector<ItemPtr>& items, const kf::Text& groupId);
  // Links the block fields of `items`, the inner items of `block`, to `anchor`, the anchor the
  // block and its items read their lines through: from then on their group follows the block's
  // opening line as the block's own id does, so that a move of the anchor renames the group of
  // every item without touching one. Only where the items share one copy of their fields, nothing
  // else holds it and it holds the block's fields; true when linked (or already linked, then
  // moved onto `anchor`). Call before anchoring the items to `anchor`. The anchor is told when an
  // item's group is observed.
  static bool linkBlockFields(const std::vector<ItemPtr>& items, const LineAnchorRef& anchor,
                              const BlockNode& block);
  // Whether the item's block fields are linked to its anchor.
  [[nodiscard]] bool hasLinkedBlockFields() const {
    const CountedRef<BlockFacts>& facts = heldFacts();
    return facts && static_cast<bool>(facts->groupAnchor);
  }
  // Moves the item `delta` lines (its range, partial or whole) and the line of its governing
  // heading with it when that heading lies below `lastLineBefore`: what an edit that replaced
  // lines up to `lastLineBefore` and changed the line count by `delta` does to an item below it.
  // Neither field notifies. Main thread, checked by the caller once for a pass over many items.
  void moveLines(int64_t delta, int64_t lastLineBefore) {
    line_ = narrowedLine(line_ + delta);
    if (sectionHeadingLine_ != noSectionHeadingLine &&
        sectionHeadingLine_ + anchor_.offset() > lastLineBefore) {
      sectionHeadingLine_ = narrowedLine(sectionHeadingLine_ + delta);
    }
    if (hasPartialRange_) {
      coldExtras()->partialRange->start.line += delta;
      coldExtras()->partialRange->end.line += delta;
    }
  }
  // Undoes the part of a move of the item's anchor by `delta` that moved the line of its
  // governing heading when that heading lay at or above `lastLineBefore` before the move: the
  // anchor moves every line the item reads alike, `moveLines` keeps a heading above the edit.
  // True when the heading lay above and its line was taken back.
  bool keepSectionHeadingAbove(int64_t delta, int64_t lastLineBefore) {
    if (sectionHeadingLine_ == noSectionHeadingLine) return false;
    if (sectionHeadingLine_ + anchor_.offset() - delta > lastLineBefore) return false;
    sectionHeadingLine_ = narrowedLine(sectionHeadingLine_ - delta);
    return true;
  }
  // Reads the item's lines through `anchor` from now on (a null one: as held), each line reading
  // as it did before. Neither field notifies. Block fields linked to another anchor become the
  // item's own, as they read (and the new anchor is told that its run moves one by one).
  void anchorLines(LineAnchorRef anchor) {
    const int64_t difference = anchor.offset() - anchor_.offset();
    anchor_ = std::move(anchor);
    if (heldFacts()) keepBlockFactsOnAnchor();
    if (difference == 0) return;
    line_ = narrowedLine(line_ - difference);
    if (sectionHeadingLine_ != noSectionHeadingLine) {
      sectionHeadingLine_ = narrowedLine(sectionHeadingLine_ - difference);
    }
    if (hasPartialRange_) {
      coldExtras()->partialRange->start.line -= difference;
      coldExtras()->partialRange->end.line -= difference;
    }
  }
  // Reads the copy's lines through the anchor `source` reads its own through, each line reading
  // as it did before: a run of the tree moved by its anchor moves the copy with `source`. What
  // else moves `source` (one by one, or a heading kept above an edit) the copy does not follow,
  // so a caller that keeps the copy checks its lines against `source`'s first. Main thread.
  void followAnchorOf(const ItemNode& source) { anchorLines(source.anchor_); }
  // `moveLines` on each of `items`, the inner items of one block, then `moveBlockGroup` to
  // `groupId`, in one pass over the items where they share their block fields. Linked fields
  // move their opening line with the items.
  static void moveBlockItems(const std::vector<ItemPtr>& items, int64_t delta,
                             int64_t lastLineBefore, const kf::Text& groupId);
  // Starts fetching the field a block group move reads first (the shared block fields' owner).
  void prefetchBlockFields() const { __builtin_prefetch(&blockFacts_, 1); }
  [[nodiscard]] const std::optional<kf::Text>& displayContent() const {
    const Extras* held = extras();
    return held != nullptr && held->displayContent ? *held->displayContent : noText();
  }
  void setDisplayContent(std::optional<kf::Text> value) {
    kf::assertMain();
    if (displayContent() == value) return;
    holdDisplayContent(std::move(value));
    notify(static_cast<std::size_t>(Field::displayContent));
  }
  template <class Edit>
  void modifyDisplayContent(Edit&& edit) {
    kf::assertMain();
    std::optional<kf::Text> value = displayContent();
    std::invoke(std::forward<Edit>(edit), value);
    holdDisplayContent(std::move(value));
    notify(static_cast<std::size_t>(Field::displayContent));
  }
  [[nodiscard]] sigc::signal<void()>& displayContentChanged() {
    return extra().signals.at(static_cast<std::size_t>(Field::displayContent));
  }
  // Built items span whole lines: only the start line is kept then, and any other range (an
  // exported item's columns) in the extras.
  [[nodiscard]] SourceRange range() const {
    const int64_t offset = anchor_.offset();
    if (hasPartialRange_) {
      SourceRange range = *coldExtras()->partialRange;
      range.start.line += offset;
      range.end.line += offset;
      return range;
    }
    return SourceRange::wholeLine(line_ + offset);
  }
  void setRange(SourceRange value) {
    kf::assertMain();
    storeRange(value);
  }
  // Shared with the resolver's entries and candidates: the node holds no copy of its own.
  [[nodiscard]] std::optional<markup::SharedWordList> cachedFuzzyWords() const {
    if (!hasHeadingWords_) return std::nullopt;
    return *headingWords_->words;
  }
  void setCachedFuzzyWords(std::optional<markup::SharedWordList> value);
  [[nodiscard]] const std::optional<double>& cachedMediaAspectRatio() const {
    return coldExtras() ? coldExtras()->cachedMediaAspectRatio
                        : noColdExtras().cachedMediaAspectRatio;
  }
  void setCachedMediaAspectRatio(std::optional<double> value) {
    kf::assertMain();
    if (coldExtras() || value) coldExtra().cachedMediaAspectRatio = std::move(value);
  }
  [[nodiscard]] const std::optional<std::vector<kf::Text>>& cachedDirectiveWords() const {
    return coldExtras() ? coldExtras()->cachedDirectiveWords : noColdExtras().cachedDirectiveWords;
  }
  void setCachedDirectiveWords(std::optional<std::vector<kf::Text>> value) {
    kf::assertMain();
    if (coldExtras() || value) coldExtra().cachedDirectiveWords = std::move(value);
  }
  [[nodiscard]] std::optional<int64_t> cachedSectionHeadingLine() const {
    if (sectionHeadingLine_ == noSectionHeadingLine) return std::nullopt;
    return sectionHeadingLine_ + anchor_.offset();
  }
  void setCachedSectionHeadingLine(std::optional<int64_t> value) {
    kf::assertMain();
    sectionHeadingLine_ = value ? narrowedLine(*value - anchor_.offset()) : noSectionHeadingLine;
    assert(!value || sectionHeadingLine_ != noSectionHeadingLine);
  }
  // Starts fetching the fields a shift of the item's line writes (its range and heading line),
  // for a loop over many items that would otherwise wait on each one in turn.
  void prefetchLineFields() const {
    __builtin_prefetch(&anchor_, 1);
    __builtin_prefetch(&sectionHeadingLine_, 1);
  }
  [[nodiscard]] const std::optional<int64_t>& removedByLine() const {
    return extras() ? extras()->removedByLine : noExtras().removedByLine;
  }
  void setRemovedByLine(std::optional<int64_t> value) {
    kf::assertMain();
    if (extras() || value) extra().removedByLine = std::move(value);
  }
  [[nodiscard]] const std::optional<int64_t>& completedByLine() const {
    return extras() ? extras()->completedByLine : noExtras().completedByLine;
  }
  void setCompletedByLine(std::optional<int64_t> value) {
    kf::assertMain();
    if (extras() || value) extra().completedByLine = std::move(value);
  }
  [[nodiscard]] std::optional<SourceLine> sourceLine() const;
  void setSourceLine(std::optional<SourceLine> value);
  // The line as read while the item, written at top level or inside a block as `isBlockInner`
  // says, still gives the line recorded beside it; else absent.
  [[nodiscard]] std::optional<kf::Text> sourceTextWriting(kf::TextView normalized,
                                                          bool isBlockInner) const;
  // The line `sourceTextWriting` gives, as the two views it is joined from: the text recorded
  // beside the item and the content's raw text that follows it (empty when the recorded text is
  // the whole line). Borrowed from the item until it changes.
  struct SourcePieces {
    kf::TextView head;
    kf::TextView tail;
  };
  [[nodiscard]] std::optional<SourcePieces> sourcePiecesWriting(kf::TextView normalized,
                                                                bool isBlockInner) const;
  // Marks that the item's fields write the normalized line recorded with its source line, under
  // the mapping the recorder gave it, so that a save can write the line as read without making
  // the normalized line again. Any write of a line's field (those that drop the emit cache) and
  // any new source line clear the mark. Call right after `setSourceLine` with a normalized line
  // made from the item's fields as they are.
  void markWritesSourceLine() { writesSourceLine_ = hasSourceLine_; }
  [[nodiscard]] bool writesSourceLine() const { return writesSourceLine_; }
  // The line as read, written at top level or inside a block as `isBlockInner` says, while the
  // mark holds; else absent. Borrowed from the item until it changes.
  [[nodiscard]] std::optional<SourcePieces> markedSourcePieces(bool isBlockInner) const;
  // The blank lines (blanks, tabs or a lone CR) read just above the item, written back when
  // exactly that many empty lines still stand there.
  [[nodiscard]] const std::vector<kf::Text>& sourceBlankLinesBefore() const {
    if (emptyLinesBefore_ != 0) return emptyLines(emptyLinesBefore_);
    return heldLineData().get().blankLinesBefore.get();
  }
  void setSourceBlankLinesBefore(std::vector<kf::Text> value);

  // The emit cache: written by the serializer only (plain writes).
  [[nodiscard]] const std::optional<kf::Text>& cachedEmitLine() const {
    const Rare* box = rare();
    return box != nullptr ? box->emit.line : noText();
  }
  [[nodiscard]] uint64_t cachedEmitGeneration() const {
    const Rare* box = rare();
    return box != nullptr ? box->emit.generation : 0;
  }
  [[nodiscard]] bool cachedEmitIsBlockInner() const {
    const Rare* box = rare();
    return box != nullptr && box->emit.isBlockInner;
  }
  void storeEmitCache(kf::Text line, uint64_t generation, bool isBlockInner);

  // A new item with the same id and fields; derived caches (words, emit cache) start empty. The
  // copy shares the source's content, and with it the box of its raw text.
  [[nodiscard]] ItemPtr clone(const CloneOverrides& overrides = {}) const;
  // Gives the item boxes of its own for its line data (type data, references, normalized line,
  // blank lines above) where it shares its source's, with the same values: for a copy of a tree
  // that is dropped soon after, whose boxes would otherwise outlive it among its freed nodes.
  void ownLineData();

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
  [[nodiscard]] int64_t lineNumber() const { return range().start.line; }
  [[nodiscard]] bool isInBlock() const { return parentBlockId().has_value(); }
  [[nodiscard]] const std::optional<kf::Text>& blockGroupId() const { return parentBlockGroupId(); }
  [[nodiscard]] const std::vector<formatting::SentinelToken>& contentSentinels() const {
    return content().sentinels;
  }
  [[nodiscard]] bool isExcludedFromFootnotes() const { return isRemoved() || isIgnored(); }

  // Copies keeping the identity and the line's fields, with another content. The copy's
  // caches, resolution lines and display content start empty; the source is unchanged.
  [[nodiscard]] ItemPtr withContent(formatting::InlineContent content) const;
  // The same raw text and segments with other sentinels.
  [[nodiscard]] ItemPtr withContentSentinels(
      std::vector<formatting::SentinelToken> sentinels) const;
  // `text` as the raw text, one literal segment (also for an empty text), no sentinels.
  [[nodiscard]] ItemPtr withPlainText(kf::Text text) const;
  // An item of no document, for an exported copy of a note: id 0, the range from column 0 to
  // the text's length in user-perceived characters, everything else at its default.
  static ItemPtr makeLoweredItem(markup::ItemType type, kf::Text text, int64_t lineNumber,
                                 int64_t indentLevel);

 private:
  // What a copy takes besides the fields: `clone` keeps the resolution state (completed and
  // removed lines, display content) and the media cache; `withContent` changes what those were
  // derived from, so its copy starts without them.
  enum class CopyState : bool { withoutDerived, withDerived };
  [[nodiscard]] ItemPtr copyWith(formatting::SharedContent content, const CloneOverrides& overrides,
                                 CopyState state) const;
  // Makes `content` the item's, with its shared raw text.
  void storeContent(formatting::SharedContent content) { content_ = std::move(content); }
  // Holds `value` in `headingLevel_` when it is a heading of a level that fits there, else in
  // line data; the other place is left holding nothing.
  void storeTypeData(ItemTypeData value);

  enum class Field : uint8_t {
    type,
    content,
    indentLevel,
    isEscaped,
    calloutId,
    typeData,
    references,
    isStructural,
    completionTarget,
    directiveScope,
    ownLanguageHint,
    cachedSectionHeading,
    isCompleted,
    isRemoved,
    isIgnored,
    runIndex,
    parsedPhases,
    parsedInstant,
    parentBlockId,
    parentBlockGroupId,
    parentBlockName,
    parentBlockLanguageHint,
    displayContent,
  };
  static constexpr std::size_t fieldCount = static_cast<std::size_t>(Field::displayContent) + 1;

  // A timer's parsed duration or instant: the only fields a timer item keeps in its cold extras.
  struct TimerParse {
    std::optional<std::vector<markup::Phase>> parsedPhases;
    std::optional<markup::TimerInstantSpec> parsedInstant;
  };
  // What only some kinds of item set (timer caches, callouts, run indexes, directive and media
  // caches, a partial range), boxed inside the extras.
  struct ColdExtras {
    std::optional<kf::Text> calloutId;
    std::optional<int64_t> runIndex;
    TimerParse timer;
    std::optional<std::vector<kf::Text>> cachedDirectiveWords;
    std::optional<double> cachedMediaAspectRatio;
    // A range that is not one whole line, or one whose line does not fit `line_`; relative to
    // the anchor as `line_` is. Held exactly while `hasPartialRange_` is set.
    std::optional<SourceRange> partialRange;
  };
  // The cold extras, or a timer's parse alone in a box of its own: a long note's timers set no
  // other cold field, and the box takes less than half the cold extras' allocator class. The
  // first write of another cold field moves the parse into cold extras, where it stays.
  class ColdSlot {
   public:
    ColdSlot() noexcept = default;
    ColdSlot(const ColdSlot&) = delete;
    ColdSlot& operator=(const ColdSlot&) = delete;
    ~ColdSlot();

    // Null unless cold extras are held.
    [[nodiscard]] ColdExtras* extras() const {
      return (bits_ & timerTag) != 0 ? nullptr : reinterpret_cast<ColdExtras*>(bits_);
    }
    // The parse, alone or in the cold extras; null when neither is held.
    [[nodiscard]] TimerParse* timer() const {
      if ((bits_ & timerTag) != 0) return reinterpret_cast<TimerParse*>(bits_ & ~timerTag);
      return bits_ != 0 ? &reinterpret_cast<ColdExtras*>(bits_)->timer : nullptr;
    }
    // Made where there are none.
    ColdExtras& extrasToWrite();
    TimerParse& timerToWrite();

   private:
    // Set low bit: a `TimerParse` alone. Else the owned cold extras, or 0 for none.
    static constexpr std::uintptr_t timerTag = 1;
    std::uintptr_t bits_ = 0;
  };
  // The display content a display copy (an item shown with its footnotes' texts, say) holds in
  // place of its content, boxed: copies of the item share it. Empty for none; a box holds a
  // text.
  using SharedDisplayContent = kf::BoxedOptional<std::optional<kf::Text>>;
  // The fields few items set but each in a sizeable share of a long note: the resolution lines
  // of completed and removed items, a line's own language hint, the display content, and the
  // change signals of observed items. Kept apart from the rest and made on the first write of
  // another value or the first observer, small enough that an item holding one pays for no more.
  struct Extras {
    std::optional<kf::Text> ownLanguageHint;
    std::optional<int64_t> completedByLine;
    std::optional<int64_t> removedByLine;
    SharedDisplayContent displayContent;
    // Made when the first observer connects: the visible items of a note, not its every line.
    FieldSignals<fieldCount> signals;
    // Made on the first write of another value than its default to one of its fields.
    ColdSlot cold;
  };
  static_assert(sizeof(Extras) <= 96, "the extras fit the allocator's 96-byte class");
  void notify(std::size_t field) const {
    if (extras()) extras()->signals.emit(field);
  }
  // What few lines have, boxed together so that it is one pointer in every item: the line's
  // type data (but a level `headingLevel_` holds) and references, the normalized line where it
  // differs from the line as read, and the blank lines read above the item.
  struct LineData {
    // In a box of its own inside this one, as the blank lines below: most lines with references
    // or a normalized line have no type data, and a move's or find's text makes it large.
    BoxedValue<ItemTypeData> typeData;
    std::vector<NodeRef> references;
    // Read only while the item's `hasNormalizedLine_` says it is held; copies share its text.
    CompactText normalized;
    // The fewest lines have blank lines above.
    BoxedValue<std::vector<kf::Text>> blankLinesBefore;
    // Read only while `indentBits_` says the level is held here (0 otherwise).
    int32_t indentLevel = 0;
    // Read only while `hasCompletionTarget_` says one is held (`noCompletionTarget` otherwise).
    uint8_t completionTarget = noCompletionTarget;

    LineData() = default;
    LineData(ItemTypeData data, std::vector<NodeRef> refs)
        : typeData(std::move(data)), references(std::move(refs)) {}
    bool operator==(const LineData& other) const {
      return normalized.view() == other.normalized.view() &&
             typeData.get() == other.typeData.get() && references == other.references &&
             blankLinesBefore.get() == other.blankLinesBefore.get() &&
             indentLevel == other.indentLevel && completionTarget == other.completionTarget;
    }
  };
  static_assert(sizeof(LineData) <= 56, "with its count, a line data box fits the 64-byte class");
  // What the serializer last wrote for the item. Made on the first write and kept from then
  // on: a change of the line's fields drops only the line, the generation stays as it was.
  struct EmitCache {
    std::optional<kf::Text> line;
    uint64_t generation = 0;
    bool isBlockInner = false;
  };
  struct BlockFacts;
  // The extras and the emit cache behind one pointer: the items of an edited or a saved line
  // cache a line, while few items have extras. An absent emit cache reads as no line under
  // generation 0. An item that needs two of the block facts, the line data and this box holds
  // all three here (see `side_`): the block facts and the line data are then read from here.
  struct Rare {
    std::unique_ptr<Extras> extras;
    EmitCache emit;
    CountedRef<BlockFacts> blockFacts;
    BoxedValue<LineData> lineData;
  };
  // Read from the flag first: most items with a rare box hold no extras.
  [[nodiscard]] Extras* extras() const { return hasExtras_ ? rare_->extras.get() : nullptr; }
  void dropEmitLine() {
    writesSourceLine_ = false;
    if (Rare* box = rare()) box->emit.line.reset();
  }
  void storeRange(const SourceRange& value) {
    const int64_t offset = anchor_.offset();
    const int64_t line = value.start.line - offset;
    const bool fits = line > noSectionHeadingLine && line <= std::numeric_limits<int32_t>::max();
    line_ = fits ? static_cast<int32_t>(line) : 0;
    if (fits && value == SourceRange::wholeLine(value.start.line)) {
      if (hasPartialRange_) coldExtras()->partialRange.reset();
      hasPartialRange_ = false;
    } else {
      SourceRange relative = value;
      relative.start.line -= offset;
      relative.end.line -= offset;
      coldExtra().partialRange = relative;
      hasPartialRange_ = true;
    }
  }
  // What an item inside a block knows of its block. Kept apart from `Extras`: every inner line
  // of a code, quote or table block has these and nothing else rare. The inner items of one
  // block share one copy (see `shareParentBlockFields`); a write to a shared copy makes the
  // item its own first.
  //
  // Linked (while `groupAnchor` is set): the group spells the opening line `groupLine` lines past
  // the anchor, and is rewritten on read when the anchor has moved. Only items of the block that
  // read their lines through that anchor hold linked fields: a copy, or an item leaving the tree,
  // takes a plain copy (`frozenFacts`); any write makes the writer's fields plain.
  using BlockLabel = kf::BoxedOptional<std::optional<kf::Text>>;
  struct BlockFacts {
    std::optional<NodeID> parentBlockId;
    mutable std::optional<kf::Text> parentBlockGroupId;
    // Boxed (a box holds a text; none for none), as most blocks have neither a name nor a hint:
    // their facts take the allocator's 112-byte class, where the texts inline took its 192-byte
    // one. Copies of the facts share the boxes.
    BlockLabel parentBlockName;
    BlockLabel parentBlockLanguageHint;
    LineAnchorRef groupAnchor;
    int32_t groupLine = 0;
    // The opening line the group spells now.
    mutable int32_t groupSpelledLine = 0;
    // A plain copy shared by the copies made since the group was last rewritten.
    mutable CountedRef<BlockFacts> frozen;
    RefCount refs;
  };
  static_assert(sizeof(BlockFacts) <= 112, "the block facts fit the allocator's 112-byte class");
  static const Extras& noExtras();
  static const ColdExtras& noColdExtras();
  static const BlockFacts& noBlockFacts();
  // The group of linked fields as it reads now.
  static void followGroupLine(const BlockFacts& facts);
  // Plain fields equal to the linked `facts` as they read now, shared by the callers until the
  // group moves.
  static const CountedRef<BlockFacts>& frozenFacts(const BlockFacts& facts);
  // Linked fields held on another anchor become plain.
  void keepBlockFactsOnAnchor();
  BlockFacts& blockFact() {
    CountedRef<BlockFacts>& facts = factsSlot();
    if (!facts) {
      facts = CountedRef<BlockFacts>::make();
    } else if (facts->groupAnchor) {
      facts->groupAnchor->markMovesOneByOne();
      facts = CountedRef<BlockFacts>::make(*frozenFacts(*facts));
    } else if (facts.use_count() > 1) {
      facts = CountedRef<BlockFacts>::make(*facts);
    }
    return *facts;
  }
  // What `side_` holds. Each of the block facts, the line data and the rare box is held in the
  // slot alone while the item needs no other (only a few hundred lines of a long note need two),
  // and all three in the rare box from the first time it does. An item holds the block facts
  // (null) from the start.
  enum class Side : uint8_t { blockFacts, lineData, rare };
  [[nodiscard]] Side side() const { return static_cast<Side>(side_); }
  [[nodiscard]] const CountedRef<BlockFacts>& heldFacts() const {
    if (side() == Side::blockFacts) return blockFacts_;
    return side() == Side::rare ? rare_->blockFacts : noFactsHeld();
  }
  [[nodiscard]] const BoxedValue<LineData>& heldLineData() const {
    if (side() == Side::lineData) return lineData_;
    return side() == Side::rare ? rare_->lineData : noLineDataHeld();
  }
  [[nodiscard]] Rare* rare() const { return side() == Side::rare ? rare_.get() : nullptr; }
  // The places to write each in, made where there are none; a reference good until the next
  // call of one of the three.
  CountedRef<BlockFacts>& factsSlot();
  BoxedValue<LineData>& lineDataSlot();
  Rare& rareBox();
  // Hold `value`, making no room for an absent value where none is held.
  void holdFacts(CountedRef<BlockFacts> value) {
    if (value || heldFacts()) factsSlot() = std::move(value);
  }
  void holdLineData(BoxedValue<LineData> value) {
    if (value.isBoxed() || heldLineData().isBoxed()) lineDataSlot() = std::move(value);
  }
  static const CountedRef<BlockFacts>& noFactsHeld();
  static const BoxedValue<LineData>& noLineDataHeld();
  static const std::optional<kf::Text>& noText();
  // Most blank lines above an item are empty, and a run of up to this many of them is held as
  // its count alone (`emptyLinesBefore_`), read as a shared list of that many empty lines.
  static constexpr std::size_t maxCountedEmptyLines = 7;
  static_assert(maxCountedEmptyLines < 8, "the count fits `emptyLinesBefore_`");
  static const std::vector<kf::Text>& emptyLines(std::size_t count);
  Extras& extra() {
    Rare& box = rareBox();
    if (!box.extras) {
      box.extras = std::make_unique<Extras>();
      hasExtras_ = true;
    }
    return *box.extras;
  }
  // Holds `value` as the display content without notifying; none makes no extras.
  void holdDisplayContent(std::optional<kf::Text> value) {
    if (!value) {
      if (Extras* held = extras()) held->displayContent.reset();
      return;
    }
    extra().displayContent.emplace(std::move(value));
  }
  template <class T>
  void store(T& slot, Field field, std::type_identity_t<T> value) {
    const bool differs = !(slot == value);
    slot = std::move(value);
    if (differs) notify(static_cast<std::size_t>(field));
  }
  template <class T>
  void storeRare(T Extras::*member, Field field, std::type_identity_t<T> value) {
    if (!extras() && value == noExtras().*member) return;
    store(extra().*member, field, std::move(value));
  }
  [[nodiscard]] ColdExtras* coldExtras() const {
    Extras* held = extras();
    return held != nullptr ? held->cold.extras() : nullptr;
  }
  ColdExtras& coldExtra() { return extra().cold.extrasToWrite(); }
  [[nodiscard]] TimerParse* timerParse() const {
    Extras* held = extras();
    return held != nullptr ? held->cold.timer() : nullptr;
  }
  TimerParse& timerParseToWrite() { return extra().cold.timerToWrite(); }
  static const TimerParse& noTimerParse() { return noColdExtras().timer; }
  template <class T>
  void storeTimer(T TimerParse::*member, Field field, std::type_identity_t<T> value) {
    if (!timerParse() && value == noTimerParse().*member) return;
    store(timerParseToWrite().*member, field, std::move(value));
  }
  template <class T>
  void storeCold(T ColdExtras::*member, Field field, std::type_identity_t<T> value) {
    if (!coldExtras() && value == noColdExtras().*member) return;
    store(coldExtra().*member, field, std::move(value));
  }
  static const std::optional<kf::Text>& label(const BlockLabel& box) {
    return box ? *box : noText();
  }
  static void holdLabel(BlockLabel& box, std::optional<kf::Text> value) {
    if (value) {
      box.emplace(std::move(value));
    } else {
      box.reset();
    }
  }
  // `storeBlockFact` and `change` for a block's name or hint.
  void storeBlockLabel(BlockLabel BlockFacts::*member, Field field, std::optional<kf::Text> value) {
    const CountedRef<BlockFacts>& facts = heldFacts();
    if (facts && facts->groupAnchor) followGroupLine(*facts);
    if (value == label((facts ? *facts : noBlockFacts()).*member)) return;
    holdLabel(blockFact().*member, std::move(value));
    notify(static_cast<std::size_t>(field));
  }
  template <class Edit>
  void changeBlockLabel(BlockLabel BlockFacts::*member, Field field, Edit&& edit) {
    BlockLabel& box = blockFact().*member;
    std::optional<kf::Text> value = label(box);
    std::invoke(std::forward<Edit>(edit), value);
    holdLabel(box, std::move(value));
    notify(static_cast<std::size_t>(field));
  }
  // An equal value leaves the facts as they are, shared or not.
  template <class T>
  void storeBlockFact(T BlockFacts::*member, Field field, std::type_identity_t<T> value) {
    const CountedRef<BlockFacts>& facts = heldFacts();
    if (facts && facts->groupAnchor) followGroupLine(*facts);
    if (value == (facts ? *facts : noBlockFacts()).*member) return;
    store(blockFact().*member, field, std::move(value));
  }
  // The line as read, whole.
  [[nodiscard]] kf::Text sourceTextValue() const;
  // Before the content's raw text changes: the line as read stops borrowing its end from it.
  void detachSourceText();
  // No line's heading: lines count from 0.
  static constexpr int32_t noSectionHeadingLine = std::numeric_limits<int32_t>::min();
  // A line relative to the anchor: no note reaches two billion lines.
  static int32_t narrowedLine(int64_t line) {
    assert(line > noSectionHeadingLine && line <= std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>(line);
  }
  static int32_t narrowedIndent(int64_t level) {
    assert(level >= INT32_MIN && level <= INT32_MAX);
    return static_cast<int32_t>(level);
  }
  template <class T, class Edit>
  void change(T& slot, Field field, Edit&& edit) {
    std::invoke(std::forward<Edit>(edit), slot);
    notify(static_cast<std::size_t>(field));
  }
  // `store` and `change` for a field held in bits, which no reference can name: `held` is its
  // value, `write` sets it.
  template <class T, class Write>
  void storeBits(T held, T value, Field field, Write&& write) {
    const bool differs = !(held == value);
    std::invoke(std::forward<Write>(write), std::move(value));
    if (differs) notify(static_cast<std::size_t>(field));
  }
  template <class T, class Edit, class Write>
  void changeBits(T held, Field field, Edit&& edit, Write&& write) {
    std::invoke(std::forward<Edit>(edit), held);
    std::invoke(std::forward<Write>(write), std::move(held));
    notify(static_cast<std::size_t>(field));
  }
  // The words a resolve cached for the item, boxed with its heading while there are any.
  struct HeadingWords {
    SharedSectionHeading heading;
    markup::OptionalSharedWordList words;
  };
  [[nodiscard]] const SharedSectionHeading& heldHeading() const {
    return hasHeadingWords_ ? headingWords_->heading : heading_;
  }
  [[nodiscard]] SharedSectionHeading& heldHeading() {
    return hasHeadingWords_ ? headingWords_->heading : heading_;
  }
  // The completion target is held as its type's value, or this for none.
  static constexpr uint8_t noCompletionTarget = 0x1f;
  static_assert(markup::itemTypeCount <= noCompletionTarget,
                "every item type and the absent target fit `LineData::completionTarget`");
  // Most headings of a note are of the first three levels: those are held in `headingLevel_`,
  // which needs no line data box for a heading line without references or a normalized line.
  static constexpr int64_t maxHeldHeadingLevel = 3;
  // The level `data` is held under in `headingLevel_`, or 0 when it is held in the line data.
  [[nodiscard]] static uint8_t heldHeadingLevel(const ItemTypeData& data) {
    const auto* heading = std::get_if<ItemTypeData::Heading>(&data.value);
    if (heading == nullptr || heading->level < 1 || heading->level > maxHeldHeadingLevel) return 0;
    return static_cast<uint8_t>(heading->level);
  }
  // The type data of a heading of `level` (1 to `maxHeldHeadingLevel`), shared by every item.
  [[nodiscard]] static const ItemTypeData& heldHeadingData(uint8_t level);
  static_assert(static_cast<uint8_t>(markup::DirectiveScope::block) == 1,
                "a directive scope fits `directiveScope_`");
  // The count's top bit: a weak handle has watched the item (see `watchOf`), which hears of the
  // item's end.
  static constexpr uint32_t watchedBit = 1U << 31;
  static constexpr uint32_t holderMask = watchedBit - 1;
  template <class T>
  friend class SharedItem;
  friend std::shared_ptr<const ItemWatch> watchOf(const ItemNode* item);
  friend const ItemNode* lockWatched(const ItemWatch* watch);
  // Ends `item`, whose last holder let go (`holders`: its count before).
  static void destroy(const ItemNode* item, uint32_t holders) noexcept;
  // The indent levels held in `indentBits_`: all but a few lines' are.
  static constexpr uint8_t indentInLineData = 15;
  void storeIndentLevel(int32_t level) {
    const bool fits = level >= 0 && level < indentInLineData;
    if (fits && indentBits_ == indentInLineData) {
      lineDataSlot().modify([](LineData& data) { data.indentLevel = 0; });
    } else if (!fits) {
      lineDataSlot().modify([&](LineData& data) { data.indentLevel = level; });
    }
    indentBits_ = fits ? static_cast<uint8_t>(level) : indentInLineData;
  }
  void storeCompletionTarget(std::optional<markup::ItemType> target) {
    if (!target && !hasCompletionTarget_) return;
    hasCompletionTarget_ = target.has_value();
    lineDataSlot().modify([&](LineData& data) {
      data.completionTarget = target ? static_cast<uint8_t>(*target) : noCompletionTarget;
    });
  }

  // Small fields first, packed into 24 bytes with the count: with the five pointers below the
  // item takes 64 bytes, the allocator's 64-byte class (a note keeps one item per line).
  NodeID id_;
  // A `markup::ItemType`.
  uint8_t type_ : 5 = 0;
  static_assert(markup::itemTypeCount <= 32, "every item type fits `type_`");
  // A `Side`: which member of `side_` is held.
  uint8_t side_ : 2 = static_cast<uint8_t>(Side::blockFacts);
  // The heading slot holds `headingWords_`.
  bool hasHeadingWords_ : 1 = false;
  // The line data holds a completion target: few lines have one, and those mostly have
  // references too, so the line data box is there already.
  bool hasCompletionTarget_ : 1 = false;
  // The indent level, or `indentInLineData` when the level is held in the line data instead.
  uint8_t indentBits_ : 4 = 0;
  // The level of a heading held here (see `heldHeadingLevel`); 0 when the type data is in the
  // line data, which then holds no heading.
  uint8_t headingLevel_ : 2 = 0;
  static_assert(maxHeldHeadingLevel < 4, "a held level fits `headingLevel_`");
  bool isEscaped_ : 1 = false;
  bool isStructural_ : 1 = false;
  bool isCompleted_ : 1 = false;
  bool isRemoved_ : 1 = false;
  bool isIgnored_ : 1 = false;
  bool hasSourceLine_ : 1 = false;
  bool sourceIsBlockInner_ : 1 = false;
  bool sourceEndsWithContent_ : 1 = false;
  // The extras hold a partial range: a read of the range of an item with extras but a whole
  // line (a status holder's stamping lines, a timer's caches) then reads the item alone.
  bool hasPartialRange_ : 1 = false;
  // The rare box is held and holds extras.
  bool hasExtras_ : 1 = false;
  // The source line's normalized line differs from its text and is in the line data.
  bool hasNormalizedLine_ : 1 = false;
  // A `markup::DirectiveScope`.
  uint8_t directiveScope_ : 1 = static_cast<uint8_t>(markup::DirectiveScope::item);
  // See `markWritesSourceLine`.
  bool writesSourceLine_ : 1 = false;
  // The blank lines above the item are this many empty ones, and the line data holds none.
  uint8_t emptyLinesBefore_ : 3 = 0;
  // The item's holders (`SharedItem`), and `watchedBit` once a weak handle watches it; in
  // the item, so that an item with its count takes the allocator's 64-byte class.
  mutable std::atomic<uint32_t> holders_{0};
  // Next to each other and to the small fields: an edit moving an item one by one writes the two
  // lines and reads whether the extras hold a partial range, one cache line per item. Both lines
  // are relative to `anchor_`; a tree moves most of its items by moving their anchors.
  int32_t line_ = 0;
  int32_t sectionHeadingLine_ = noSectionHeadingLine;
  LineAnchorRef anchor_;
  // One of three, as `side_` says (see `Side`); read through `heldFacts`, `heldLineData` and
  // `rare`. The block facts are null for the top-level items; the line data is boxed because
  // most items have no type data, references, normalized line or blank lines above.
  union {
    CountedRef<BlockFacts> blockFacts_;
    BoxedValue<LineData> lineData_;
    std::unique_ptr<Rare> rare_;
  };
  // Never null. One pointer holds the content and its raw text (`sharedRawText`), and the count
  // of both.
  formatting::SharedContent content_;
  // The heading's text, shared by the items under it; while the item holds words (an empty list
  // too), a box of its own with the heading and the words. One pointer either way: nearly every
  // item has a heading, most have no words, and words cost one small box as they did alone.
  union {
    SharedSectionHeading heading_;
    std::unique_ptr<HeadingWords> headingWords_;
  };
  // The source line: the text as read, and the normalized line only where it differs (in
  // the line data). Most lines are a prefix ("+ ", indentation) followed by the item's raw
  // text: then `sourceText_` holds only that prefix (short enough to need no heap block) and
  // `sourceEndsWithContent_` says the rest is `content().rawText`, until the content's text
  // changes.
  CompactText sourceText_;
};

static_assert(sizeof(ItemNode) <= 64, "an item with its count fits the allocator's 64-byte class");

template <class T>
inline void SharedItem<T>::retain(T* item) noexcept {
  if (item != nullptr) item->holders_.fetch_add(1, std::memory_order_relaxed);
}
template <class T>
inline void SharedItem<T>::release(T* item) noexcept {
  if (item == nullptr) return;
  const uint32_t before = item->holders_.fetch_sub(1, std::memory_order_acq_rel);
  if ((before & ItemNode::holderMask) == 1) ItemNode::destroy(item, before);
}
template <class T>
inline long SharedItem<T>::use_count() const noexcept {
  return item_ != nullptr ? item_->holders_.load(std::memory_order_acquire) & ItemNode::holderMask
                          : 0;
}

}  // namespace kestrow::document
