/*
 * Keeps the fields of a line item in compact, partly shared storage and writes the item back as a
 * line of note text. One slot holds block facts, line data or a box with both, and the slot
 * functions change its form when a write needs it. The line as read is kept beside the fields, so
 * that an unchanged item can return it exactly; setters of fields the line is made of call
 * dropEmitLine before they store. Items of a block can share one copy of their block facts, which
 * may follow a line anchor. Weak handles reach items through a locked table of watches.
 */
#include "core/document/ItemNode.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "core/document/BlockGroupSpelling.h"
#include "core/document/BlockNode.h"
#include "core/document/CompactTextSharing.h"
#include "core/document/DocumentBuilder.h"
#include "core/formatting/TextConcat.h"
#include "core/markup/MarkupParser.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Hasher.h"
#include "platform/base/MainThread.h"
#include "platform/base/Unicode.h"

namespace kestrow::document {

namespace {

using formatting::concat;
using markup::ItemType;

// Equality of two texts as one block compare: the char16_t traits compare unit by unit, which is
// most of a long note's save when every line is checked against the line read.
bool sameUnits(kf::TextView a, kf::TextView b) {
  // The length test bounds the compare, and the test for empty keeps memcmp from being given a
  // null pointer, which an empty view may hold and which memcmp does not allow even for a size of
  // 0.
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0);
}

kf::Text prefixOf(const markup::PrefixMapping& mapping, ItemType type) {
  return mapping.prefixForType(type);
}

kf::Text repeated(kf::TextView text, int64_t times) {
  kf::Text out;
  for (int64_t k = 0; k < times; ++k) out += text;
  return out;
}

kf::Text body(const kf::Text& text) { return text.empty() ? kf::Text() : concat({u" ", text}); }

// A missing and an empty text both give no clause; "work" gives " @ work".
kf::Text clause(const std::optional<kf::Text>& text) {
  return text && !text->empty() ? concat({u" @ ", *text}) : kf::Text();
}

// The escape prefix's first character, or a backslash.
kf::Text escapeCharacter(const markup::PrefixMapping& mapping) {
  return mapping.escapeCharacter().value_or(kf::Text(u"\\"));
}

void combineOptionalText(kf::Hasher& hasher, const std::optional<kf::Text>& text) {
  hasher.combineOptional(text, [](kf::Hasher& h, const kf::Text& t) { h.combineText(t); });
}

}  // namespace

// The handles' own code, for the units that see only SharedItem.h.
template class SharedItem<ItemNode>;
template class SharedItem<const ItemNode>;

namespace {

// The watches of the items weak handles watch, by item; an item's entry goes with the item.
// Items end on any thread, so the table is locked; only watched items reach it.
struct Watches {
  std::mutex lock;
  std::unordered_map<const ItemNode*, std::shared_ptr<ItemWatch>> byItem;
};

Watches& watches() {
  static Watches* table = new Watches();  // never destroyed: items may end during exit
  return *table;
}

}  // namespace

// Gives the one watch of an item, made on the first request and shared by later ones. The caller
// must hold the item during the call, since nothing here keeps it alive.
std::shared_ptr<const ItemWatch> watchOf(const ItemNode* item) {
  if (item == nullptr) return nullptr;
  Watches& table = watches();
  const std::scoped_lock held(table.lock);
  std::shared_ptr<ItemWatch>& watch = table.byItem[item];
  if (!watch) {
    watch = std::make_shared<ItemWatch>();
    watch->item.store(item, std::memory_order_release);
    // The bit lives in the same word as the holder count, so destroy can tell a watched item from
    // the value it is given, and an unwatched item ends without taking the lock.
    item->holders_.fetch_or(ItemNode::watchedBit, std::memory_order_relaxed);
  }
  return watch;
}

const ItemNode* lockWatched(const ItemWatch* watch) {
  if (watch == nullptr) return nullptr;
  Watches& table = watches();
  // The item's end takes the lock before it frees the item, so that the item read here is alive
  // while its count is looked at: it is held again only when some holder still holds it.
  const std::scoped_lock held(table.lock);
  const ItemNode* item = watch->item.load(std::memory_order_acquire);
  if (item == nullptr) return nullptr;
  uint32_t holders = item->holders_.load(std::memory_order_relaxed);
  // A holder is added only while the count is above zero. When the last holder leaves between the
  // load and the exchange, the exchange fails and reloads `holders`, and the loop ends with null
  // instead of reviving an item that is about to be deleted.
  while ((holders & ItemNode::holderMask) != 0) {
    if (item->holders_.compare_exchange_weak(holders, holders + 1, std::memory_order_acq_rel)) {
      return item;
    }
  }
  return nullptr;
}

void ItemNode::destroy(const ItemNode* item, uint32_t holders) noexcept {
  if ((holders & watchedBit) != 0) {
    Watches& table = watches();
    const std::scoped_lock held(table.lock);
    const auto watch = table.byItem.find(item);
    assert(watch != table.byItem.end());
    // Weak handles may keep the watch beyond this point, as they share it; the null is how
    // lockWatched learns that the item has ended, so it must be stored before the delete below.
    watch->second->item.store(nullptr, std::memory_order_release);
    table.byItem.erase(watch);
  }
  delete item;
}

ItemNode::ItemNode(Init init)
    : id_(init.id),
      type_(static_cast<uint8_t>(init.type)),
      hasCompletionTarget_(init.completionTarget.has_value()),
      headingLevel_(heldHeadingLevel(init.typeData)),
      isEscaped_(init.isEscaped),
      isStructural_(init.isStructural),
      directiveScope_(static_cast<uint8_t>(init.directiveScope)),
      blockFacts_(),
      heading_() {
  // The initializer list has already read the heading level and the completion target, so the type
  // data may be moved away now. A heading whose level the node holds leaves default type data
  // behind.
  LineData data(headingLevel_ != 0 ? ItemTypeData() : std::move(init.typeData),
                std::move(init.references));
  // A level from 0 to just under indentInLineData fits the node's bits. Any other level, a
  // negative one included, puts that marker in the bits and the level itself in the line data.
  const int32_t level = narrowedIndent(init.indentLevel);
  if (level >= 0 && level < indentInLineData) {
    indentBits_ = static_cast<uint8_t>(level);
  } else {
    indentBits_ = indentInLineData;
    data.indentLevel = level;
  }
  if (init.completionTarget) data.completionTarget = static_cast<uint8_t>(*init.completionTarget);
  holdLineData(BoxedValue<LineData>(std::move(data)));
  // The content comes from contentText when that yields one, else from sharedContent, else a new
  // shared content is made from the plain one.
  content_ = formatting::SharedContent::holding(std::move(init.contentText));
  if (!content_) {
    storeContent(init.sharedContent ? std::move(init.sharedContent)
                                    : formatting::InlineContent::shared(std::move(init.content)));
  }
  storeRange(init.range);
  if (init.calloutId) coldExtra().calloutId = std::move(init.calloutId);
}

// The side members share storage, as do heading_ and headingWords_, so only the one its tag names
// is alive and may be destroyed. A new form of either slot needs a case here.
ItemNode::~ItemNode() {
  switch (side()) {
    case Side::blockFacts:
      std::destroy_at(&blockFacts_);
      break;
    case Side::lineData:
      std::destroy_at(&lineData_);
      break;
    case Side::rare:
      std::destroy_at(&rare_);
      break;
  }
  if (hasHeadingWords_) {
    std::destroy_at(&headingWords_);
  } else {
    std::destroy_at(&heading_);
  }
}

// Giving words moves the heading into a box that holds both, and clearing them moves it back, so
// the heading survives either way. It is moved out before the old member is destroyed, because
// both forms occupy the same storage.
void ItemNode::setCachedFuzzyWords(std::optional<markup::SharedWordList> value) {
  kf::assertMain();
  if (value) {
    if (!hasHeadingWords_) {
      auto box = std::make_unique<HeadingWords>(HeadingWords{.heading = std::move(heading_)});
      std::destroy_at(&heading_);
      std::construct_at(&headingWords_, std::move(box));
      hasHeadingWords_ = true;
    }
    headingWords_->words = std::move(*value);
  } else if (hasHeadingWords_) {
    SharedSectionHeading heading = std::move(headingWords_->heading);
    std::destroy_at(&headingWords_);
    std::construct_at(&heading_, std::move(heading));
    hasHeadingWords_ = false;
  }
}

// Returns the block facts for writing and changes the slot's form when it holds something else.
// Line data that is not boxed has nothing to keep and gives way in place; boxed line data moves
// into the rare box beside the facts. The reference goes stale once the form changes again, for
// instance in lineDataSlot.
CountedRef<ItemNode::BlockFacts>& ItemNode::factsSlot() {
  switch (side()) {
    case Side::blockFacts:
      return blockFacts_;
    case Side::lineData:
      if (lineData_.isBoxed()) return rareBox().blockFacts;
      std::destroy_at(&lineData_);
      std::construct_at(&blockFacts_);
      side_ = static_cast<uint8_t>(Side::blockFacts);
      return blockFacts_;
    case Side::rare:
      break;
  }
  return rare_->blockFacts;
}

// The counterpart of factsSlot: null block facts are replaced in place, while held ones go into
// the rare box. Calling it merely to read would change the item's form.
BoxedValue<ItemNode::LineData>& ItemNode::lineDataSlot() {
  switch (side()) {
    case Side::blockFacts:
      if (blockFacts_) return rareBox().lineData;
      std::destroy_at(&blockFacts_);
      std::construct_at(&lineData_);
      side_ = static_cast<uint8_t>(Side::lineData);
      return lineData_;
    case Side::lineData:
      return lineData_;
    case Side::rare:
      break;
  }
  return rare_->lineData;
}

// The box takes over the value of the living member before that member is destroyed, and side_ is
// set once the new pointer stands in its place.
ItemNode::Rare& ItemNode::rareBox() {
  switch (side()) {
    case Side::blockFacts: {
      auto box = std::make_unique<Rare>(Rare{.blockFacts = std::move(blockFacts_)});
      std::destroy_at(&blockFacts_);
      std::construct_at(&rare_, std::move(box));
      break;
    }
    case Side::lineData: {
      auto box = std::make_unique<Rare>(Rare{.lineData = std::move(lineData_)});
      std::destroy_at(&lineData_);
      std::construct_at(&rare_, std::move(box));
      break;
    }
    case Side::rare:
      return *rare_;
  }
  side_ = static_cast<uint8_t>(Side::rare);
  return *rare_;
}

const CountedRef<ItemNode::BlockFacts>& ItemNode::noFactsHeld() {
  static const CountedRef<BlockFacts> none;
  return none;
}

const BoxedValue<ItemNode::LineData>& ItemNode::noLineDataHeld() {
  static const BoxedValue<LineData> none;
  return none;
}

const std::optional<kf::Text>& ItemNode::noText() {
  static const std::optional<kf::Text> none;
  return none;
}

// A shared heading that holds no text is turned into a null one, so that none has a single form. A
// heading equal in text but held elsewhere is still stored, to share it, yet notifies no one.
void ItemNode::shareCachedSectionHeading(SharedSectionHeading heading) {
  kf::assertMain();
  if (heading && !heading->has_value()) heading.reset();
  if (heading.sharesWith(heldHeading())) return;
  const bool differs = cachedSectionHeading() != (heading ? *heading : noText());
  heldHeading() = std::move(heading);
  if (differs) notify(static_cast<std::size_t>(Field::cachedSectionHeading));
}

std::optional<SourceLine> ItemNode::sourceLine() const {
  if (!hasSourceLine_) return std::nullopt;
  kf::Text text = sourceTextValue();
  kf::Text normalized =
      hasNormalizedLine_ ? kf::Text(heldLineData().get().normalized.view()) : text;
  return SourceLine{.text = std::move(text),
                    .normalized = std::move(normalized),
                    .isBlockInner = sourceIsBlockInner_};
}

// Call it after the content is in place, since the end of the line is checked against the
// content's raw text. For the line "- buy milk" with the content "buy milk", only the 2 units "- "
// are stored and the other 8 are borrowed from the content.
void ItemNode::setSourceLine(std::optional<SourceLine> value) {
  kf::assertMain();
  hasSourceLine_ = value.has_value();
  writesSourceLine_ = false;
  sourceIsBlockInner_ = value && value->isBlockInner;
  hasNormalizedLine_ = value && value->normalized != value->text;
  const kf::TextView normalized =
      hasNormalizedLine_ ? kf::TextView(value->normalized) : kf::TextView();
  if (heldLineData().isBoxed() || !normalized.empty()) {
    lineDataSlot().modify(
        [&](LineData& data) { data.normalized = CompactTextSharing::compact(normalized); });
  }
  const kf::Text& raw = content().rawText;
  sourceEndsWithContent_ = value && !raw.empty() && value->text.ends_with(raw);
  if (sourceEndsWithContent_) {
    value->text.resize(value->text.size() - raw.size());
  }
  // Most lines' prefixes are one of a few: equal ones share a block.
  sourceText_ = CompactTextSharing::compact(value ? kf::TextView(value->text) : kf::TextView());
}

kf::Text ItemNode::sourceTextValue() const {
  if (sourceEndsWithContent_) return concat({sourceText_.view(), content().rawText});
  return kf::Text(sourceText_.view());
}

// Must run before the raw text changes: the stored prefix is completed by the present content, so
// "- " would otherwise read back with the new text as if the note had held it.
void ItemNode::detachSourceText() {
  if (!sourceEndsWithContent_) return;
  sourceText_.assign(concat({sourceText_.view(), content().rawText}));
  sourceEndsWithContent_ = false;
}

std::optional<kf::Text> ItemNode::sourceTextWriting(kf::TextView normalized,
                                                    bool isBlockInner) const {
  const std::optional<SourcePieces> pieces = sourcePiecesWriting(normalized, isBlockInner);
  if (!pieces) return std::nullopt;
  return concat({pieces->head, pieces->tail});
}

// Returns the line as read, in one or two pieces, when the line now to be written equals its
// normalized form. The place must match too, since an item is written differently inside a block.
// The pieces are views into the item, valid only until its source text or content changes.
std::optional<ItemNode::SourcePieces> ItemNode::sourcePiecesWriting(kf::TextView normalized,
                                                                    bool isBlockInner) const {
  if (!hasSourceLine_ || sourceIsBlockInner_ != isBlockInner) return std::nullopt;
  bool same = false;
  if (hasNormalizedLine_) {
    same = sameUnits(heldLineData().get().normalized.view(), normalized);
  } else if (sourceEndsWithContent_) {
    // Compares against the two pieces without joining them. The length test must come first, as it
    // makes the cuts at prefix.size() valid. For "- " and "buy milk" the line must have 10 units,
    // 2 for the first compare and 8 for the second.
    const kf::TextView prefix = sourceText_.view();
    const kf::TextView raw = content().rawText;
    same = normalized.size() == prefix.size() + raw.size() &&
           sameUnits(normalized.substr(0, prefix.size()), prefix) &&
           sameUnits(normalized.substr(prefix.size()), raw);
  } else {
    same = sameUnits(sourceText_.view(), normalized);
  }
  if (!same) return std::nullopt;
  if (sourceEndsWithContent_) {
    return SourcePieces{.head = sourceText_.view(), .tail = content().rawText};
  }
  return SourcePieces{.head = sourceText_.view(), .tail = {}};
}

// Goes by the mark alone and compares nothing, so a change that alters the line must clear
// writesSourceLine_, or the old text would be written.
std::optional<ItemNode::SourcePieces> ItemNode::markedSourcePieces(bool isBlockInner) const {
  if (!writesSourceLine_ || sourceIsBlockInner_ != isBlockInner) return std::nullopt;
  if (sourceEndsWithContent_) {
    return SourcePieces{.head = sourceText_.view(), .tail = content().rawText};
  }
  return SourcePieces{.head = sourceText_.view(), .tail = {}};
}

const ItemNode::Extras& ItemNode::noExtras() {
  static const Extras none;
  return none;
}

const std::vector<kf::Text>& ItemNode::emptyLines(std::size_t count) {
  // The list at index k holds k empty texts, so that items can keep a bare count and still return
  // a list by reference. The lists are made once and shared.
  static const auto lists = [] {
    std::array<std::vector<kf::Text>, maxCountedEmptyLines + 1> made;
    for (std::size_t k = 0; k < made.size(); ++k) made[k].resize(k);
    return made;
  }();
  assert(count < lists.size());
  return lists[count];
}

void ItemNode::setSourceBlankLinesBefore(std::vector<kf::Text> value) {
  kf::assertMain();
  // Lines that are all empty, within the limit, are kept as a number: two empty lines store 2 and
  // no list. One line with blanks in it makes the whole list be kept, with a count of 0, since its
  // text has to come back exactly.
  const bool counted =
      value.size() <= maxCountedEmptyLines &&
      std::ranges::all_of(value, [](const kf::Text& line) { return line.empty(); });
  emptyLinesBefore_ = counted ? static_cast<uint8_t>(value.size()) : 0;
  if (counted) value.clear();
  if (!heldLineData().isBoxed() && value.empty()) return;
  lineDataSlot().modify([&](LineData& data) { data.blankLinesBefore.assign(std::move(value)); });
}

const ItemNode::ColdExtras& ItemNode::noColdExtras() {
  static const ColdExtras none;
  return none;
}

ItemNode::ColdSlot::~ColdSlot() {
  if (TimerParse* alone = (bits_ & timerTag) != 0 ? timer() : nullptr) {
    delete alone;
  } else {
    delete extras();
  }
}

// Turns a lone timer parse into full extras that contain it. The extras are allocated before the
// parse is taken from the slot, so a failed allocation leaves the slot as it was; `alone` frees
// the old parse once its value has been moved.
ItemNode::ColdExtras& ItemNode::ColdSlot::extrasToWrite() {
  if (ColdExtras* held = extras()) return *held;
  auto made = std::make_unique<ColdExtras>();
  if ((bits_ & timerTag) != 0) {
    std::unique_ptr<TimerParse> alone(timer());
    made->timer = std::move(*alone);
  }
  bits_ = reinterpret_cast<std::uintptr_t>(made.release());
  return *extras();
}

ItemNode::TimerParse& ItemNode::ColdSlot::timerToWrite() {
  if (bits_ == 0) {
    static_assert(alignof(TimerParse) > timerTag, "a parse's address leaves the tag bit clear");
    bits_ = reinterpret_cast<std::uintptr_t>(new TimerParse()) | timerTag;
  }
  return *timer();
}

const ItemNode::BlockFacts& ItemNode::noBlockFacts() {
  static const BlockFacts none;
  return none;
}

// Brings the line number spelled in the group id up to date on demand. With groupLine 10 and an
// anchor offset of 3 the line is 13; a spelled line of 10 is rewritten, and the frozen copy, which
// has the old spelling, is dropped. The facts must have an anchor and a group id.
void ItemNode::followGroupLine(const BlockFacts& facts) {
  const int64_t line = facts.groupLine + facts.groupAnchor.offset();
  if (line == facts.groupSpelledLine) return;
  respellBlockGroupLine(*facts.parentBlockGroupId, facts.groupSpelledLine, line);
  facts.groupSpelledLine = narrowedLine(line);
  facts.frozen.reset();
}

// Gives a copy of the facts without an anchor, for holders that do not move with it. The group
// line is brought up to date first, and the same copy is handed out again until that line changes.
const CountedRef<ItemNode::BlockFacts>& ItemNode::frozenFacts(const BlockFacts& facts) {
  followGroupLine(facts);
  if (!facts.frozen) {
    facts.frozen = CountedRef<BlockFacts>::make(
        BlockFacts{.parentBlockId = facts.parentBlockId,
                   .parentBlockGroupId = facts.parentBlockGroupId,
                   .parentBlockName = facts.parentBlockName,
                   .parentBlockLanguageHint = facts.parentBlockLanguageHint});
  }
  return facts.frozen;
}

void ItemNode::keepBlockFactsOnAnchor() {
  const CountedRef<BlockFacts>& facts = heldFacts();
  if (!facts->groupAnchor || facts->groupAnchor == anchor_) return;
  factsSlot() = frozenFacts(*facts);
  if (anchor_) anchor_->markMovesOneByOne();
}

bool ItemNode::linkBlockFields(const std::vector<ItemPtr>& items, const LineAnchorRef& anchor,
                               const BlockNode& block) {
  if (items.empty() || !anchor) return false;
  const CountedRef<BlockFacts>& shared = items.front()->heldFacts();
  // The facts may be linked only when exactly these items hold them. Three items and a use count
  // of 4 mean that another holder exists, such as a copy, whose group line would move along.
  if (shared == nullptr || static_cast<std::size_t>(shared.use_count()) != items.size()) {
    return false;
  }
  bool observed = false;
  for (const auto& item : items) {
    if (item->heldFacts() != shared) return false;
    observed = observed ||
               (item->extras() &&
                item->extras()->signals.holds(static_cast<std::size_t>(Field::parentBlockGroupId)));
  }
  if (observed) anchor->markMovesOneByOne();
  const int64_t open = block.openDelimiter().line;
  if (shared->groupAnchor) {
    if (shared->groupAnchor == anchor) return true;
    const int64_t line = shared->groupLine + shared->groupAnchor.offset();
    shared->groupLine = narrowedLine(line - anchor.offset());
    shared->groupAnchor = anchor;
    return true;
  }
  // A first link needs a group that follows the opening line and facts that agree with the block,
  // because from here on the group id is respelled from the anchor instead of being written.
  if (!block.groupFollowsOpening() || shared->parentBlockId != block.id() ||
      shared->parentBlockGroupId != block.groupId() ||
      label(shared->parentBlockName) != block.name() ||
      label(shared->parentBlockLanguageHint) != block.languageHint()) {
    return false;
  }
  shared->groupAnchor = anchor;
  shared->groupLine = narrowedLine(open - anchor.offset());
  shared->groupSpelledLine = narrowedLine(open);
  return true;
}

void ItemNode::moveBlockGroup(const std::vector<ItemPtr>& items, const kf::Text& groupId) {
  kf::assertMain();
  if (items.empty()) return;
  const auto write = [&](std::optional<kf::Text>& id) {
    // Written over the old text, whose room the new one nearly always fits.
    if (id) {
      id->assign(groupId);
    } else {
      id = groupId;
    }
  };
  // When the use count equals the number of items and each item holds the same facts, one write
  // serves the whole block. Otherwise the items are handled one by one, as writing the shared text
  // could also change holders outside the list.
  const CountedRef<BlockFacts>& shared = items.front()->heldFacts();
  bool sharedAlone =
      shared != nullptr && static_cast<std::size_t>(shared.use_count()) == items.size();
  // Only an item with extras can have an observer: read in the same pass, the items are not
  // fetched again when none has.
  bool observed = false;
  for (std::size_t k = 0; sharedAlone && k < items.size(); ++k) {
    sharedAlone = items[k]->heldFacts() == shared;
    observed = observed || items[k]->extras() != nullptr;
  }
  if (!sharedAlone) {
    for (const auto& item : items) {
      if (item->hasLinkedBlockFields()) {
        item->notify(static_cast<std::size_t>(Field::parentBlockGroupId));
      } else {
        item->modifyParentBlockGroupId(write);
      }
    }
    return;
  }
  if (!shared->groupAnchor) write(shared->parentBlockGroupId);
  if (!observed) return;
  for (const auto& item : items) item->notify(static_cast<std::size_t>(Field::parentBlockGroupId));
}

void ItemNode::moveBlockItems(const std::vector<ItemPtr>& items, int64_t delta,
                              int64_t lastLineBefore, const kf::Text& groupId) {
  kf::assertMain();
  if (items.empty()) return;
  const CountedRef<BlockFacts>& shared = items.front()->heldFacts();
  bool sharedAlone =
      shared != nullptr && static_cast<std::size_t>(shared.use_count()) == items.size();
  bool observed = false;
  // Linked fields are moved once each (the items of a block share one copy of them).
  const BlockFacts* movedFacts = nullptr;
  for (const auto& item : items) {
    item->moveLines(delta, lastLineBefore);
    sharedAlone = sharedAlone && item->heldFacts() == shared;
    observed = observed || item->extras() != nullptr;
    BlockFacts* facts = item->heldFacts().get();
    // Three items sharing facts with groupLine 10 and a delta of 2 must end at 12, not 16, hence
    // the comparison with movedFacts.
    if (facts != nullptr && facts->groupAnchor && facts != movedFacts) {
      facts->groupLine = narrowedLine(facts->groupLine + delta);
      movedFacts = facts;
    }
  }
  if (!sharedAlone) {
    moveBlockGroup(items, groupId);
    return;
  }
  if (!shared->groupAnchor) {
    // Written over the old text, whose room the new one nearly always fits.
    if (shared->parentBlockGroupId) {
      shared->parentBlockGroupId->assign(groupId);
    } else {
      shared->parentBlockGroupId = groupId;
    }
  }
  // Only an item with extras can have an observer.
  if (!observed) return;
  for (const auto& item : items) item->notify(static_cast<std::size_t>(Field::parentBlockGroupId));
}

void ItemNode::shareParentBlockFields(const ItemNode& source) {
  kf::assertMain();
  if (heldFacts() == source.heldFacts()) return;
  const BlockFacts& before = heldFacts() ? *heldFacts() : noBlockFacts();
  const BlockFacts& after = source.heldFacts() ? *source.heldFacts() : noBlockFacts();
  // The differences are worked out before holdFacts, which may free the facts `before` refers to.
  // The group id is read through the getters because the spelling stored in linked facts can lag
  // behind their anchor.
  const bool idDiffers = before.parentBlockId != after.parentBlockId;
  const bool groupDiffers = parentBlockGroupId() != source.parentBlockGroupId();
  const bool nameDiffers = label(before.parentBlockName) != label(after.parentBlockName);
  const bool hintDiffers =
      label(before.parentBlockLanguageHint) != label(after.parentBlockLanguageHint);
  holdFacts(source.heldFacts());
  if (heldFacts()) {
    keepBlockFactsOnAnchor();
    const BlockFacts& facts = *heldFacts();
    if (anchor_ && !facts.groupAnchor && facts.parentBlockGroupId) {
      anchor_->markMovesOneByOne();
    }
  }
  // Notifying starts once all four fields are stored, so an observer of one sees the new values of
  // the others.
  if (idDiffers) notify(static_cast<std::size_t>(Field::parentBlockId));
  if (groupDiffers) notify(static_cast<std::size_t>(Field::parentBlockGroupId));
  if (nameDiffers) notify(static_cast<std::size_t>(Field::parentBlockName));
  if (hintDiffers) notify(static_cast<std::size_t>(Field::parentBlockLanguageHint));
}

void ItemNode::setType(markup::ItemType value) {
  kf::assertMain();
  dropEmitLine();
  storeBits(type(), value, Field::type, [&](ItemType held) { type_ = static_cast<uint8_t>(held); });
}

void ItemNode::setContent(formatting::InlineContent value) {
  shareContent(contentText(formatting::InlineContent::shared(std::move(value))));
}

void ItemNode::shareContent(const kf::SharedText& text) {
  kf::assertMain();
  formatting::SharedContent shared = formatting::SharedContent::holding(text);
  assert(shared && "the raw text of a content");
  const formatting::InlineContent& value = *shared;
  const bool sameText = value.rawText == content().rawText;
  // A line is made of the content's raw text alone: another content with the same text (new
  // formatting, resolved links) still writes the line as read.
  const bool keepsMark = writesSourceLine_ && sameText;
  dropEmitLine();
  if (!sameText) detachSourceText();
  const bool differs = !(content() == value);
  content_ = std::move(shared);
  writesSourceLine_ = keepsMark;
  if (differs) notify(static_cast<std::size_t>(Field::content));
}

void ItemNode::setIndentLevel(int64_t value) {
  kf::assertMain();
  dropEmitLine();
  const int32_t level = narrowedIndent(value);
  const bool differs = level != indentLevel();
  storeIndentLevel(level);
  if (differs) notify(static_cast<std::size_t>(Field::indentLevel));
}

void ItemNode::setCalloutId(std::optional<kf::Text> value) {
  kf::assertMain();
  dropEmitLine();
  storeCold(&ColdExtras::calloutId, Field::calloutId, std::move(value));
}

void ItemNode::setTypeData(ItemTypeData value) {
  kf::assertMain();
  dropEmitLine();
  const bool differs = !(typeData() == value);
  if (differs) storeTypeData(std::move(value));
  if (differs) notify(static_cast<std::size_t>(Field::typeData));
}

void ItemNode::storeTypeData(ItemTypeData value) {
  // A heading of a held level is kept as the number alone. Going from a move to a level 2 heading
  // sets headingLevel_ to 2 and overwrites the move in the line data with default type data; when
  // the data there is already equal, no box is made.
  headingLevel_ = heldHeadingLevel(value);
  if (headingLevel_ != 0) value = ItemTypeData();
  if (heldLineData().get().typeData.get() == value) return;
  lineDataSlot().modify([&](LineData& data) { data.typeData.assign(std::move(value)); });
}

const ItemTypeData& ItemNode::heldHeadingData(uint8_t level) {
  static const std::array<ItemTypeData, maxHeldHeadingLevel> headings = {
      ItemTypeData{ItemTypeData::Heading{.level = 1}},
      ItemTypeData{ItemTypeData::Heading{.level = 2}},
      ItemTypeData{ItemTypeData::Heading{.level = 3}}};
  assert(level >= 1 && level <= maxHeldHeadingLevel);
  return headings[level - 1];
}

void ItemNode::setReferences(std::vector<NodeRef> value) {
  kf::assertMain();
  dropEmitLine();
  const bool differs = references() != value;
  // Equal references may still differ in their texts' code units: those are stored too.
  if (heldLineData().isBoxed() || !value.empty()) {
    lineDataSlot().modify([&](LineData& data) { data.references = std::move(value); });
  }
  if (differs) notify(static_cast<std::size_t>(Field::references));
}

void ItemNode::setCompletionTarget(std::optional<markup::ItemType> value) {
  kf::assertMain();
  dropEmitLine();
  storeBits(completionTarget(), value, Field::completionTarget,
            [&](std::optional<ItemType> target) { storeCompletionTarget(target); });
}

void ItemNode::setDirectiveScope(markup::DirectiveScope value) {
  kf::assertMain();
  dropEmitLine();
  storeBits(directiveScope(), value, Field::directiveScope,
            [&](markup::DirectiveScope scope) { directiveScope_ = static_cast<uint8_t>(scope); });
}

void ItemNode::setOwnLanguageHint(std::optional<kf::Text> value) {
  kf::assertMain();
  dropEmitLine();
  storeRare(&Extras::ownLanguageHint, Field::ownLanguageHint, std::move(value));
}
// The line is good only for the mapping generation and the place, inside a block or not, that are
// stored with it.
void ItemNode::storeEmitCache(kf::Text line, uint64_t generation, bool isBlockInner) {
  Rare& box = rareBox();
  box.emit.line = std::move(line);
  box.emit.generation = generation;
  box.emit.isBlockInner = isBlockInner;
}

void ItemNode::ownLineData() {
  if (!heldLineData().isBoxed()) return;
  const LineData& held = heldLineData().get();
  LineData own(held.typeData.get(), held.references);
  own.normalized = held.normalized;
  own.blankLinesBefore = BoxedValue<std::vector<kf::Text>>(held.blankLinesBefore.get());
  own.indentLevel = held.indentLevel;
  own.completionTarget = held.completionTarget;
  lineDataSlot() = BoxedValue<LineData>(std::move(own));
}

ItemPtr ItemNode::clone(const CloneOverrides& overrides) const {
  return copyWith(sharedContent(), overrides, CopyState::withDerived);
}

// Builds the copy through make, then sets what Init does not carry. The copy keeps the id, so an
// id does not tell it from its source. withoutDerived leaves out the media ratio, the by-line
// fields and the display content.
ItemPtr ItemNode::copyWith(formatting::SharedContent newContent, const CloneOverrides& overrides,
                           CopyState state) const {
  auto copy = make({.id = id_,
                    .type = overrides.type.value_or(type()),
                    .content = {},
                    .range = range(),
                    .indentLevel = indentLevel(),
                    .isEscaped = isEscaped(),
                    .calloutId = calloutId(),
                    .typeData = typeData(),
                    .references = references(),
                    .isStructural = isStructural(),
                    .completionTarget = completionTarget(),
                    .directiveScope = directiveScope(),
                    .sharedContent = std::move(newContent)});
  if (overrides.cachedSectionHeading) {
    copy->setCachedSectionHeading(*overrides.cachedSectionHeading);
  } else {
    copy->heldHeading() = heldHeading();
  }
  copy->setCachedSectionHeadingLine(
      overrides.cachedSectionHeadingLine.value_or(cachedSectionHeadingLine()));
  // A copy never moves with the tree: linked fields are copied as they read.
  const CountedRef<BlockFacts>& facts = heldFacts();
  copy->holdFacts(facts && facts->groupAnchor ? frozenFacts(*facts) : facts);
  if (overrides.parentBlockLanguageHint) {
    copy->setParentBlockLanguageHint(*overrides.parentBlockLanguageHint);
  }
  copy->setOwnLanguageHint(ownLanguageHint());
  copy->setIsCompleted(isCompleted());
  copy->setIsRemoved(isRemoved());
  copy->setIsIgnored(overrides.isIgnored.value_or(isIgnored()));
  copy->setRunIndex(runIndex());
  copy->setParsedPhases(parsedPhases());
  copy->setParsedInstant(parsedInstant());
  if (state == CopyState::withDerived) {
    copy->setCachedMediaAspectRatio(cachedMediaAspectRatio());
    copy->setRemovedByLine(removedByLine());
    copy->setCompletedByLine(completedByLine());
    // Shared: a display copy's copies show the same text.
    if (const Extras* held = extras(); held != nullptr && held->displayContent) {
      copy->extra().displayContent = held->displayContent;
    }
  }
  // The timer fields belong to the type: a copy given another one (the timer a write-to line
  // writes) reads its own from its text.
  if (copy->type() != type()) DocumentBuilder::refreshTimerCaches(*copy);
  // Not a cache: the copy writes the same text as its source while its fields agree.
  copy->sourceText_ = sourceText_;
  copy->sourceEndsWithContent_ = sourceEndsWithContent_;
  // The copy may borrow the end of the line only while its raw text is the source's. With other
  // text the line is joined from the source's content, so "- buy milk" stays what was read.
  if (sourceEndsWithContent_ && copy->content().rawText != content().rawText) {
    copy->sourceText_.assign(concat({sourceText_.view(), content().rawText}));
    copy->sourceEndsWithContent_ = false;
  }
  copy->hasSourceLine_ = hasSourceLine_;
  copy->sourceIsBlockInner_ = sourceIsBlockInner_;
  // The type data and references the copy was made with are these, and the rest of the box
  // goes with them.
  copy->holdLineData(heldLineData());
  copy->headingLevel_ = headingLevel_;
  copy->emptyLinesBefore_ = emptyLinesBefore_;
  copy->hasNormalizedLine_ = hasNormalizedLine_;
  // The copy's line fields are these unless it was given another type or content.
  copy->writesSourceLine_ =
      writesSourceLine_ && copy->type() == type() && &copy->content() == &content();
  return copy;
}

// The setters notify one after another, so an observer of the content may still see the old type
// and references. With keepType the type and the language hint stay as they are. The cached words
// and aspect ratio are cleared because they may not fit the new text.
void ItemNode::applyEdit(formatting::InlineContent content, ItemType type,
                         std::optional<kf::Text> ownLanguageHint, ItemTypeData typeData,
                         std::vector<NodeRef> references, std::optional<ItemType> completionTarget,
                         markup::DirectiveScope directiveScope, bool keepType) {
  setContent(std::move(content));
  if (!keepType) {
    setType(type);
    setOwnLanguageHint(std::move(ownLanguageHint));
  }
  setTypeData(std::move(typeData));
  setReferences(std::move(references));
  setCompletionTarget(completionTarget);
  setDirectiveScope(directiveScope);
  setCachedFuzzyWords(std::nullopt);
  setCachedDirectiveWords(std::nullopt);
  setCachedMediaAspectRatio(std::nullopt);
}

std::optional<kf::Text> ItemNode::scopeLocationText() const {
  for (const NodeRef& reference : references()) {
    if (const auto* location = std::get_if<NodeRef::Kind::ScopeLocation>(&reference.kind.value)) {
      return location->text;
    }
  }
  return std::nullopt;
}

std::optional<kf::Text> ItemNode::destinationText() const {
  // The destination in a move's own data comes before the references. A move without one falls
  // through to them, where the first move or write-to destination in list order is taken.
  if (const auto* move = std::get_if<ItemTypeData::Move>(&typeData().value)) {
    if (move->destination) return move->destination;
  }
  for (const NodeRef& reference : references()) {
    if (const auto* destination =
            std::get_if<NodeRef::Kind::MoveDestination>(&reference.kind.value)) {
      return destination->text;
    }
    if (const auto* destination =
            std::get_if<NodeRef::Kind::WriteToDestination>(&reference.kind.value)) {
      return destination->text;
    }
  }
  return std::nullopt;
}

// Builds the line from the fields under the given mapping, without indentation, which lineText
// adds. The stored source line plays no part here.
kf::Text ItemNode::emitLine(const markup::PrefixMapping& mapping) const {
  const ItemType itemType = type();
  const kf::Text& text = content().rawText;
  const bool blockScope = directiveScope() == markup::DirectiveScope::block;
  const kf::Text target = completionTarget()
                              ? repeated(prefixOf(mapping, *completionTarget()), blockScope ? 2 : 1)
                              : kf::Text();
  // A directive prefix, then its target prefix when it has one, then the text. Without a target
  // prefix a single blank separates the prefix and the text, as the line was written.
  const auto directive = [&](ItemType directiveType) {
    if (target.empty()) return concat({prefixOf(mapping, directiveType), u" ", text});
    return concat({prefixOf(mapping, directiveType), u" ", target, u" ", text});
  };
  switch (itemType) {
    case ItemType::heading: {
      const auto* heading = std::get_if<ItemTypeData::Heading>(&typeData().value);
      // A missing level or one below 1 counts as 1, so the prefix is written at least once; with
      // the prefix "#", level 3 and "Plan" give "### Plan".
      const int64_t level = heading != nullptr ? std::max<int64_t>(heading->level, 1) : 1;
      return concat({repeated(prefixOf(mapping, itemType), level), body(text)});
    }
    case ItemType::code:
    case ItemType::timer:
    case ItemType::metadata:
      // The language hint follows the prefix with no blank between them, and the blank before the
      // text marks where the hint ends.
      return concat(
          {prefixOf(mapping, itemType), ownLanguageHint().value_or(kf::Text()), body(text)});
    case ItemType::completion:
      // Here block scope doubles the item's own prefix, and the scope clause is left out when
      // there is no text before it.
      return concat({repeated(prefixOf(mapping, itemType), blockScope ? 2 : 1), body(text),
                     text.empty() ? kf::Text() : clause(scopeLocationText())});
    case ItemType::removal:
      return concat({directive(itemType), clause(destinationText()), clause(scopeLocationText())});
    case ItemType::move:
      return concat({directive(itemType), clause(destinationText())});
    case ItemType::writeTo: {
      if (completionTarget()) return concat({directive(itemType), clause(destinationText())});
      // Text that would read back as a typed item (". + buy milk" is a write-to of a task)
      // keeps the backslash that made it text.
      const bool escape = markup::MarkupParser::looksLikePrefixedItem(text, mapping);
      return concat({prefixOf(mapping, itemType), u" ", escape ? u"\\" : u"", text,
                     clause(destinationText())});
    }
    case ItemType::callout: {
      const kf::Text prefix =
          calloutId() ? mapping.calloutPrefix(*calloutId()).value_or(kf::Text()) : kf::Text();
      return concat({prefix, u" ", text});
    }
    case ItemType::escape:
      return concat({escapeCharacter(mapping), body(text)});
    case ItemType::plainText:
      return text;
    default:
      return concat({prefixOf(mapping, itemType), body(text)});
  }
}

kf::Text ItemNode::lineText(const markup::PrefixMapping& mapping) const {
  return concat({repeated(u"  ", indentLevel()), emitLine(mapping)});
}

kf::Text ItemNode::emitBlockInnerLine() const {
  // Inside a block the content is written raw, with no prefix. Bullets and numbered items hold
  // their indentation apart from the text, so it is put back for them; EditClassifier's
  // classifyLine compares the indentation of the same two types, and the two places must agree.
  const ItemType itemType = type();
  if (itemType == ItemType::bullet || itemType == ItemType::numbered) {
    return concat({repeated(u"  ", indentLevel()), content().rawText});
  }
  return content().rawText;
}

void ItemNode::hashContent(kf::Hasher& hasher) const {
  hasher.combineText(markup::rawValue(type()));
  hasher.combineText(content().rawText);
  hasher.combineText(markup::rawValue(directiveScope()));
  hasher.combineBool(isCompleted());
  hasher.combineBool(isRemoved());
  combineOptionalText(hasher, cachedSectionHeading());
  hasher.combineOptional(cachedSectionHeadingLine(),
                         [](kf::Hasher& h, int64_t line) { h.combineInt(line); });
  hasher.combineInt(lineNumber());
  hasher.combineBool(isIgnored());
  hasher.combineOptional(parentBlockId(), [](kf::Hasher& h, NodeID id) { h.combineUInt(id.raw); });
  combineOptionalText(hasher, parentBlockGroupId());
  combineOptionalText(hasher, parentBlockName());
  combineOptionalText(hasher, parentBlockLanguageHint());
  combineOptionalText(hasher, ownLanguageHint());
  hasher.combineInt(indentLevel());
  combineOptionalText(hasher, calloutId());
}

// Leaves out line numbers and block identifiers and takes only whether the item is in a block, so
// an item pushed down by lines added above it keeps its hash as long as the other fields stay
// equal.
void ItemNode::hashRenderedContent(kf::Hasher& hasher) const {
  hasher.combineText(markup::rawValue(type()));
  hasher.combineText(content().rawText);
  hasher.combineText(markup::rawValue(directiveScope()));
  hasher.combineBool(isCompleted());
  hasher.combineBool(isRemoved());
  combineOptionalText(hasher, cachedSectionHeading());
  hasher.combineBool(isIgnored());
  hasher.combineBool(parentBlockId().has_value());
  combineOptionalText(hasher, parentBlockName());
  combineOptionalText(hasher, parentBlockLanguageHint());
  combineOptionalText(hasher, ownLanguageHint());
  hasher.combineInt(indentLevel());
  combineOptionalText(hasher, calloutId());
}

ItemPtr ItemNode::withContent(formatting::InlineContent newContent) const {
  return copyWith(formatting::InlineContent::shared(std::move(newContent)), {},
                  CopyState::withoutDerived);
}

ItemPtr ItemNode::withContentSentinels(std::vector<formatting::SentinelToken> sentinels) const {
  // Works on a copy of the content, because the held one may be shared with other items.
  formatting::InlineContent copy = content();
  copy.sentinels = std::move(sentinels);
  return withContent(std::move(copy));
}

ItemPtr ItemNode::withPlainText(kf::Text text) const {
  // The text becomes one literal segment, so markup characters in it are not read as formatting.
  return withContent({.rawText = text, .segments = {{formatting::InlineSegment::Literal{text}}}});
}

ItemPtr ItemNode::makeLoweredItem(ItemType type, kf::Text text, int64_t lineNumber,
                                  int64_t indentLevel) {
  const int64_t characters = kf::charCount(text);
  formatting::InlineContent content{.rawText = text,
                                    .segments = {{formatting::InlineSegment::Literal{text}}}};
  // Items made here all have the id 0, so they cannot be told apart by it.
  return make({.id = NodeID{0},
               .type = type,
               .content = std::move(content),
               .range = SourceRange::onLine(lineNumber, 0, characters),
               .indentLevel = indentLevel});
}

}  // namespace kestrow::document
