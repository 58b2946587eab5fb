#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/document/ItemNode.h"

// Type data, references and the blank lines read above an item are kept out of the node until
// one differs from its default. Whether a field is stored or not must not show: reads give the
// value last written, observers hear exactly the real changes (and every in-place edit), and
// clones get an independent copy.
namespace kestrow::document {
namespace {

using markup::ItemType;

ItemPtr plainItem() {
  return ItemNode::make({.id = NodeID{1},
                         .type = ItemType::heading,
                         .content = {.rawText = u"a"},
                         .range = SourceRange::wholeLine(0)});
}

const std::vector<markup::Phase> somePhases = {{.duration = 1500, .name = u"focus"},
                                               {.duration = 300}};
const markup::TimerInstantSpec someInstant = {
    .shape = markup::TimerInstantSpec::Time{.hour = 18, .minute = 0}, .name = u"Dinner"};

const std::vector<NodeRef> someReferences = {
    NodeRef{.kind = {NodeRef::Kind::Completion{ItemType::task}}, .matchText = u"a"}};

// One boxed field through the node's own accessors.
struct Field {
  const char* name;
  std::function<void(ItemNode&)> setValue;       // a value other than the default
  std::function<void(ItemNode&)> setDefault;     // the default again
  std::function<void(ItemNode&)> editToDefault;  // an in-place edit back to the default
  std::function<bool(const ItemNode&)> isDefault;
  std::function<bool(const ItemNode&)> hasValue;
  std::function<sigc::signal<void()>&(ItemNode&)> changed;  // null: the field has no signal
};

std::vector<Field> fields() {
  return {
      {.name = "typeData",
       .setValue = [](ItemNode& item) { item.setTypeData({ItemTypeData::Heading{.level = 3}}); },
       .setDefault = [](ItemNode& item) { item.setTypeData({}); },
       .editToDefault =
           [](ItemNode& item) {
             item.modifyTypeData([](ItemTypeData& data) { data.value = ItemTypeData::None{}; });
           },
       .isDefault = [](const ItemNode& item) { return item.typeData() == ItemTypeData{}; },
       .hasValue =
           [](const ItemNode& item) {
             return item.typeData() == ItemTypeData{ItemTypeData::Heading{.level = 3}};
           },
       .changed = [](ItemNode& item) -> sigc::signal<void()>& { return item.typeDataChanged(); }},
      {.name = "references",
       .setValue = [](ItemNode& item) { item.setReferences(someReferences); },
       .setDefault = [](ItemNode& item) { item.setReferences({}); },
       .editToDefault =
           [](ItemNode& item) {
             item.modifyReferences([](std::vector<NodeRef>& references) { references.clear(); });
           },
       .isDefault = [](const ItemNode& item) { return item.references().empty(); },
       .hasValue = [](const ItemNode& item) { return item.references() == someReferences; },
       .changed = [](ItemNode& item) -> sigc::signal<void()>& { return item.referencesChanged(); }},
      {.name = "sourceBlankLinesBefore",
       .setValue =
           [](ItemNode& item) {
             item.setSourceBlankLinesBefore({u" ", u"\t"});
           },
       .setDefault = [](ItemNode& item) { item.setSourceBlankLinesBefore({}); },
       .editToDefault = [](ItemNode& item) { item.setSourceBlankLinesBefore({}); },
       .isDefault = [](const ItemNode& item) { return item.sourceBlankLinesBefore().empty(); },
       .hasValue =
           [](const ItemNode& item) {
             return item.sourceBlankLinesBefore() == std::vector<kf::Text>{u" ", u"\t"};
           },
       .changed = nullptr},
      {.name = "parsedPhases",
       .setValue = [](ItemNode& item) { item.setParsedPhases(somePhases); },
       .setDefault = [](ItemNode& item) { item.setParsedPhases(std::nullopt); },
       .editToDefault =
           [](ItemNode& item) {
             item.modifyParsedPhases(
                 [](std::optional<std::vector<markup::Phase>>& phases) { phases.reset(); });
           },
       .isDefault = [](const ItemNode& item) { return !item.parsedPhases(); },
       .hasValue = [](const ItemNode& item) { return item.parsedPhases() == somePhases; },
       .changed = [](ItemNode& item) -> sigc::signal<void()>& {
         return item.parsedPhasesChanged();
       }},
      // A level too deep for the item's own bits, and a completion target, live in the line
      // data beside the fields above.
      {.name = "deepIndentLevel",
       .setValue = [](ItemNode& item) { item.setIndentLevel(40); },
       .setDefault = [](ItemNode& item) { item.setIndentLevel(0); },
       .editToDefault =
           [](ItemNode& item) { item.modifyIndentLevel([](int64_t& level) { level = 0; }); },
       .isDefault = [](const ItemNode& item) { return item.indentLevel() == 0; },
       .hasValue = [](const ItemNode& item) { return item.indentLevel() == 40; },
       .changed = [](ItemNode& item) -> sigc::signal<void()>& {
         return item.indentLevelChanged();
       }},
      {.name = "completionTarget",
       .setValue = [](ItemNode& item) { item.setCompletionTarget(ItemType::task); },
       .setDefault = [](ItemNode& item) { item.setCompletionTarget(std::nullopt); },
       .editToDefault =
           [](ItemNode& item) {
             item.modifyCompletionTarget([](std::optional<ItemType>& target) { target.reset(); });
           },
       .isDefault = [](const ItemNode& item) { return !item.completionTarget(); },
       .hasValue = [](const ItemNode& item) { return item.completionTarget() == ItemType::task; },
       .changed = [](ItemNode& item) -> sigc::signal<void()>& {
         return item.completionTargetChanged();
       }},
  };
}

TEST(ItemNodeBoxedFields, readBackWhatWasWrittenAndNotifyOnlyRealChanges) {
  for (const Field& field : fields()) {
    SCOPED_TRACE(field.name);
    auto item = plainItem();
    int notified = 0;
    if (field.changed) field.changed(*item).connect([&] { ++notified; });
    const auto expectNotified = [&](int times) {
      if (field.changed) {
        EXPECT_EQ(notified, times);
      }
    };

    EXPECT_TRUE(field.isDefault(*item));
    field.setDefault(*item);
    expectNotified(0);

    field.setValue(*item);
    EXPECT_TRUE(field.hasValue(*item));
    expectNotified(1);
    field.setValue(*item);  // the same value again
    EXPECT_TRUE(field.hasValue(*item));
    expectNotified(1);

    field.editToDefault(*item);
    EXPECT_TRUE(field.isDefault(*item));
    expectNotified(2);

    field.setValue(*item);
    field.setDefault(*item);
    EXPECT_TRUE(field.isDefault(*item));
    expectNotified(4);
  }
}

TEST(ItemNodeBoxedFields, clonesCarryAnIndependentCopy) {
  for (const Field& field : fields()) {
    SCOPED_TRACE(field.name);
    auto item = plainItem();
    field.setValue(*item);
    const auto copy = item->clone();
    EXPECT_TRUE(field.hasValue(*copy));
    field.setDefault(*item);
    EXPECT_TRUE(field.hasValue(*copy)) << "the copy shares the source's value";
    EXPECT_TRUE(field.isDefault(*item));

    const auto defaultCopy = item->clone();
    EXPECT_TRUE(field.isDefault(*defaultCopy));
  }
}

// A clone shares its source's box until one of the two is written: an in-place edit of either,
// or a new value, changes that item alone.
TEST(ItemNodeBoxedFields, writesToAnItemOrItsCloneLeaveTheOther) {
  const ItemTypeData move{ItemTypeData::Move{.destination = u"Later"}};
  auto item = plainItem();
  item->setTypeData(move);
  item->setReferences(someReferences);
  const auto copy = item->clone();
  copy->modifyReferences(
      [](std::vector<NodeRef>& references) { references.push_back(references.front()); });
  EXPECT_EQ(item->references(), someReferences);
  EXPECT_EQ(copy->references().size(), 2u);

  const auto second = copy->clone();
  copy->setTypeData({ItemTypeData::Heading{.level = 2}});
  EXPECT_EQ(item->typeData(), move);
  EXPECT_EQ(second->typeData(), move);
  EXPECT_EQ(second->references().size(), 2u);
  item->modifyTypeData([](ItemTypeData& data) { data = {}; });
  EXPECT_EQ(second->typeData(), move);
  EXPECT_EQ(copy->typeData(), (ItemTypeData{ItemTypeData::Heading{.level = 2}}));
}

// An in-place edit that reads the value it edits: a box made for the edit starts from the
// default, and the edit sees the stored value when there is one.
TEST(ItemNodeBoxedFields, inPlaceEditsStartFromTheCurrentValue) {
  auto item = plainItem();
  item->modifyReferences([](std::vector<NodeRef>& references) {
    EXPECT_TRUE(references.empty());
    references = someReferences;
  });
  EXPECT_EQ(item->references(), someReferences);
  item->modifyReferences([](std::vector<NodeRef>& references) {
    EXPECT_EQ(references, someReferences);
    references.push_back(references.front());
  });
  EXPECT_EQ(item->references().size(), 2u);

  item->modifyTypeData([](ItemTypeData& data) {
    EXPECT_EQ(data, ItemTypeData{});
    data.value = ItemTypeData::Find{.query = u"x"};
  });
  EXPECT_EQ(item->typeData(), ItemTypeData{ItemTypeData::Find{.query = u"x"}});
}

// The inner items of one block share one copy of its fields. Sharing notifies exactly the fields
// it changes, and a later write to one item, in place or not, leaves the items and clones that
// share with it as they were.
TEST(ItemNodeBoxedFields, parentBlockFieldsSharedByABlocksItemsStayPerItem) {
  auto first = plainItem();
  first->setParentBlockId(NodeID{7});
  first->setParentBlockGroupId(u"block-1-code");
  first->setParentBlockLanguageHint(u"js");
  auto second = plainItem();
  int idNotified = 0;
  int nameNotified = 0;
  int hintNotified = 0;
  second->parentBlockIdChanged().connect([&] { ++idNotified; });
  second->parentBlockNameChanged().connect([&] { ++nameNotified; });
  second->parentBlockLanguageHintChanged().connect([&] { ++hintNotified; });

  second->shareParentBlockFields(*first);
  second->shareParentBlockFields(*first);
  EXPECT_EQ(second->parentBlockId(), NodeID{7});
  EXPECT_EQ(second->parentBlockGroupId(), u"block-1-code");
  EXPECT_EQ(second->parentBlockLanguageHint(), u"js");
  EXPECT_EQ(idNotified, 1);
  EXPECT_EQ(nameNotified, 0);
  EXPECT_EQ(hintNotified, 1);

  const auto clone = second->clone();
  second->setParentBlockLanguageHint(u"py");
  first->modifyParentBlockName([](std::optional<kf::Text>& name) { name = u"n"; });
  EXPECT_EQ(first->parentBlockLanguageHint(), u"js");
  EXPECT_EQ(clone->parentBlockLanguageHint(), u"js");
  EXPECT_EQ(second->parentBlockLanguageHint(), u"py");
  EXPECT_EQ(second->parentBlockName(), std::nullopt);
  EXPECT_EQ(clone->parentBlockName(), std::nullopt);
  EXPECT_EQ(first->parentBlockName(), u"n");

  const auto overridden = clone->clone({.parentBlockLanguageHint = std::optional<kf::Text>()});
  EXPECT_EQ(overridden->parentBlockLanguageHint(), std::nullopt);
  EXPECT_EQ(overridden->parentBlockId(), NodeID{7});
  EXPECT_EQ(clone->parentBlockLanguageHint(), u"js");

  // An empty name is a name; none again reads as none, in place or not.
  first->setParentBlockName(kf::Text());
  EXPECT_EQ(first->parentBlockName(), kf::Text());
  first->modifyParentBlockName([](std::optional<kf::Text>& name) {
    EXPECT_EQ(name, kf::Text());
    name.reset();
  });
  EXPECT_EQ(first->parentBlockName(), std::nullopt);
  second->setParentBlockLanguageHint(std::nullopt);
  EXPECT_EQ(second->parentBlockLanguageHint(), std::nullopt);
  EXPECT_EQ(second->parentBlockId(), NodeID{7});
  EXPECT_EQ(clone->parentBlockLanguageHint(), u"js");
}

// Type data and references share one box: taking either back to its default keeps the other.
TEST(ItemNodeBoxedFields, typeDataAndReferencesOutliveEachOthersDefault) {
  const ItemTypeData move{ItemTypeData::Move{.destination = u"Later"}};
  auto item = plainItem();
  item->setTypeData(move);
  item->setReferences(someReferences);
  item->setReferences({});
  EXPECT_EQ(item->typeData(), move);
  item->setReferences(someReferences);
  item->modifyTypeData([](ItemTypeData& data) { data = {}; });
  EXPECT_EQ(item->references(), someReferences);
  EXPECT_EQ(item->typeData(), ItemTypeData{});
  item->setTypeData(move);
  const auto copy = item->clone();
  item->setTypeData({});
  item->setReferences({});
  EXPECT_EQ(copy->typeData(), move);
  EXPECT_EQ(copy->references(), someReferences);
}

// A built item keeps only its start line; any other range reads back as written, through
// clones too, and a whole line written over it reads back as a whole line again.
TEST(ItemNodeBoxedFields, rangesReadBackAsWritten) {
  const struct {
    const char* name;
    SourceRange range;
  } cases[] = {
      {.name = "whole line", .range = SourceRange::wholeLine(4)},
      {.name = "columns on one line", .range = SourceRange::onLine(4, 0, 9)},
      {.name = "empty", .range = SourceRange::onLine(4, 0, 0)},
      {.name = "two lines", .range = {{4, 0}, {6, 0}}},
      {.name = "from a column", .range = {{4, 2}, {5, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto item = plainItem();
    item->setRange(c.range);
    EXPECT_EQ(item->range(), c.range);
    EXPECT_EQ(item->lineNumber(), 4);
    EXPECT_EQ(item->clone()->range(), c.range);
    item->setRange(SourceRange::wholeLine(7));
    EXPECT_EQ(item->range(), SourceRange::wholeLine(7));
    item->setRange(c.range);
    EXPECT_EQ(item->range(), c.range);
  }
  const auto lowered = ItemNode::makeLoweredItem(ItemType::task, u"abc", 2, 0);
  EXPECT_EQ(lowered->range(), SourceRange::onLine(2, 0, 3));
}

// The fields few items set (resolution lines, hints, callouts, timer, word and display caches,
// a partial range) are kept out of the node, some further apart than others, and its flags and
// small values share a few bytes. Each reads back as written whichever others are set, a clone
// carries those it keeps, and an observer connected before any was written hears each one's
// change.
TEST(ItemNodeBoxedFields, rareFieldsReadBackApartFromEachOther) {
  struct Rare {
    const char* name;
    std::function<void(ItemNode&)> set;
    std::function<void(ItemNode&)> clear;
    std::function<bool(const ItemNode&)> holds;
    std::function<bool(const ItemNode&)> isDefault;
    bool cloned;
  };
  const SourceRange partial = SourceRange::onLine(0, 2, 5);
  // A timer's parse first: forward, it is held alone until a cold field joins it.
  const std::vector<Rare> rares{
      {"parsedPhases", [](ItemNode& i) { i.setParsedPhases(somePhases); },
       [](ItemNode& i) { i.setParsedPhases(std::nullopt); },
       [](const ItemNode& i) { return i.parsedPhases() == somePhases; },
       [](const ItemNode& i) { return !i.parsedPhases(); }, true},
      {"parsedInstant", [](ItemNode& i) { i.setParsedInstant(someInstant); },
       [](ItemNode& i) { i.setParsedInstant(std::nullopt); },
       [](const ItemNode& i) { return i.parsedInstant() == someInstant; },
       [](const ItemNode& i) { return !i.parsedInstant(); }, true},
      {"ownLanguageHint", [](ItemNode& i) { i.setOwnLanguageHint(u"python"); },
       [](ItemNode& i) { i.setOwnLanguageHint(std::nullopt); },
       [](const ItemNode& i) { return i.ownLanguageHint() == kf::Text(u"python"); },
       [](const ItemNode& i) { return !i.ownLanguageHint(); }, true},
      {"completedByLine", [](ItemNode& i) { i.setCompletedByLine(7); },
       [](ItemNode& i) { i.setCompletedByLine(std::nullopt); },
       [](const ItemNode& i) { return i.completedByLine() == 7; },
       [](const ItemNode& i) { return !i.completedByLine(); }, true},
      {"calloutId", [](ItemNode& i) { i.setCalloutId(u"warning"); },
       [](ItemNode& i) { i.setCalloutId(std::nullopt); },
       [](const ItemNode& i) { return i.calloutId() == kf::Text(u"warning"); },
       [](const ItemNode& i) { return !i.calloutId(); }, true},
      {"removedByLine", [](ItemNode& i) { i.setRemovedByLine(9); },
       [](ItemNode& i) { i.setRemovedByLine(std::nullopt); },
       [](const ItemNode& i) { return i.removedByLine() == 9; },
       [](const ItemNode& i) { return !i.removedByLine(); }, true},
      {"runIndex", [](ItemNode& i) { i.setRunIndex(3); },
       [](ItemNode& i) { i.setRunIndex(std::nullopt); },
       [](const ItemNode& i) { return i.runIndex() == 3; },
       [](const ItemNode& i) { return !i.runIndex(); }, true},
      {"displayContent", [](ItemNode& i) { i.setDisplayContent(u"shown"); },
       [](ItemNode& i) { i.setDisplayContent(std::nullopt); },
       [](const ItemNode& i) { return i.displayContent() == kf::Text(u"shown"); },
       [](const ItemNode& i) { return !i.displayContent(); }, true},
      {"cachedMediaAspectRatio", [](ItemNode& i) { i.setCachedMediaAspectRatio(1.5); },
       [](ItemNode& i) { i.setCachedMediaAspectRatio(std::nullopt); },
       [](const ItemNode& i) { return i.cachedMediaAspectRatio() == 1.5; },
       [](const ItemNode& i) { return !i.cachedMediaAspectRatio(); }, true},
      {"cachedDirectiveWords",
       [](ItemNode& i) { i.setCachedDirectiveWords(std::vector<kf::Text>{u"w"}); },
       [](ItemNode& i) { i.setCachedDirectiveWords(std::nullopt); },
       [](const ItemNode& i) { return i.cachedDirectiveWords() == std::vector<kf::Text>{u"w"}; },
       [](const ItemNode& i) { return !i.cachedDirectiveWords(); }, false},
      {"range", [partial](ItemNode& i) { i.setRange(partial); },
       [](ItemNode& i) { i.setRange(SourceRange::wholeLine(0)); },
       [partial](const ItemNode& i) { return i.range() == partial; },
       [](const ItemNode& i) { return i.range() == SourceRange::wholeLine(0); }, true},
      {"cachedSectionHeading", [](ItemNode& i) { i.setCachedSectionHeading(u"Shop"); },
       [](ItemNode& i) { i.setCachedSectionHeading(std::nullopt); },
       [](const ItemNode& i) { return i.cachedSectionHeading() == kf::Text(u"Shop"); },
       [](const ItemNode& i) { return !i.cachedSectionHeading(); }, true},
      {"cachedFuzzyWords", [](ItemNode& i) { i.setCachedFuzzyWords(std::vector<kf::Text>{u"f"}); },
       [](ItemNode& i) { i.setCachedFuzzyWords(std::nullopt); },
       [](const ItemNode& i) { return i.cachedFuzzyWords() == std::vector<kf::Text>{u"f"}; },
       [](const ItemNode& i) { return !i.cachedFuzzyWords(); }, false},
      {"deepIndentLevel", [](ItemNode& i) { i.setIndentLevel(15); },
       [](ItemNode& i) { i.setIndentLevel(0); },
       [](const ItemNode& i) { return i.indentLevel() == 15; },
       [](const ItemNode& i) { return i.indentLevel() == 0; }, true},
      {"isEscaped", [](ItemNode& i) { i.setIsEscaped(true); },
       [](ItemNode& i) { i.setIsEscaped(false); }, [](const ItemNode& i) { return i.isEscaped(); },
       [](const ItemNode& i) { return !i.isEscaped(); }, true},
      {"isStructural", [](ItemNode& i) { i.setIsStructural(true); },
       [](ItemNode& i) { i.setIsStructural(false); },
       [](const ItemNode& i) { return i.isStructural(); },
       [](const ItemNode& i) { return !i.isStructural(); }, true},
      {"isCompleted", [](ItemNode& i) { i.setIsCompleted(true); },
       [](ItemNode& i) { i.setIsCompleted(false); },
       [](const ItemNode& i) { return i.isCompleted(); },
       [](const ItemNode& i) { return !i.isCompleted(); }, true},
      {"isRemoved", [](ItemNode& i) { i.setIsRemoved(true); },
       [](ItemNode& i) { i.setIsRemoved(false); }, [](const ItemNode& i) { return i.isRemoved(); },
       [](const ItemNode& i) { return !i.isRemoved(); }, true},
      {"isIgnored", [](ItemNode& i) { i.setIsIgnored(true); },
       [](ItemNode& i) { i.setIsIgnored(false); }, [](const ItemNode& i) { return i.isIgnored(); },
       [](const ItemNode& i) { return !i.isIgnored(); }, true},
      // The first item type, held as the value that a held nothing must not be read as.
      {"completionTarget", [](ItemNode& i) { i.setCompletionTarget(ItemType::heading); },
       [](ItemNode& i) { i.setCompletionTarget(std::nullopt); },
       [](const ItemNode& i) { return i.completionTarget() == ItemType::heading; },
       [](const ItemNode& i) { return !i.completionTarget(); }, true},
      {"directiveScope", [](ItemNode& i) { i.setDirectiveScope(markup::DirectiveScope::block); },
       [](ItemNode& i) { i.setDirectiveScope(markup::DirectiveScope::item); },
       [](const ItemNode& i) { return i.directiveScope() == markup::DirectiveScope::block; },
       [](const ItemNode& i) { return i.directiveScope() == markup::DirectiveScope::item; }, true},
      // The most empty lines held as a count alone.
      {"emptyLinesBefore",
       [](ItemNode& i) { i.setSourceBlankLinesBefore(std::vector<kf::Text>(15)); },
       [](ItemNode& i) { i.setSourceBlankLinesBefore({}); },
       [](const ItemNode& i) { return i.sourceBlankLinesBefore() == std::vector<kf::Text>(15); },
       [](const ItemNode& i) { return i.sourceBlankLinesBefore().empty(); }, true},
  };
  // Written one by one in two orders (a field of the inner box first, or one of the outer),
  // then cleared in the same order.
  for (const bool reversed : {false, true}) {
    std::vector<const Rare*> order;
    for (const Rare& rare : rares) order.push_back(&rare);
    if (reversed) std::reverse(order.begin(), order.end());
    auto item = plainItem();
    int displayChanges = 0;
    int hintChanges = 0;
    item->displayContentChanged().connect([&] { ++displayChanges; });
    item->ownLanguageHintChanged().connect([&] { ++hintChanges; });
    for (std::size_t k = 0; k < order.size(); ++k) {
      SCOPED_TRACE(order[k]->name);
      order[k]->set(*item);
      const auto clone = item->clone();
      for (std::size_t j = 0; j < order.size(); ++j) {
        SCOPED_TRACE(order[j]->name);
        EXPECT_EQ(order[j]->holds(*item), j <= k);
        EXPECT_EQ(order[j]->isDefault(*item), j > k);
        EXPECT_EQ(order[j]->holds(*clone), j <= k && order[j]->cloned);
      }
    }
    for (std::size_t k = 0; k < order.size(); ++k) {
      SCOPED_TRACE(order[k]->name);
      order[k]->clear(*item);
      for (std::size_t j = 0; j < order.size(); ++j) {
        EXPECT_EQ(order[j]->holds(*item), j > k) << order[j]->name;
      }
    }
    EXPECT_EQ(displayChanges, 2);
    EXPECT_EQ(hintChanges, 2);
  }
}

// Levels from 0 to 14 are held in the item's own bits, any other in the line data: a level
// crossing between the two reads as written, on the item, its clone and a copy owning its line
// data, and leaves the line data's other fields as they were.
TEST(ItemNodeBoxedFields, indentLevelsReadBackAcrossTheHeldRange) {
  const std::vector<int64_t> levels{0, 14, 15, 3, -1, 0, 2147483646, 14, 16, 0};
  for (const bool withReferences : {false, true}) {
    SCOPED_TRACE(withReferences ? "beside references" : "alone");
    auto item = plainItem();
    if (withReferences) item->setReferences(someReferences);
    for (const int64_t level : levels) {
      SCOPED_TRACE(level);
      item->setIndentLevel(level);
      const auto clone = item->clone();
      const auto owning = item->clone();
      owning->ownLineData();
      for (const ItemNode* read : {item.get(), clone.get(), owning.get()}) {
        EXPECT_EQ(read->indentLevel(), level);
        EXPECT_EQ(read->references().empty(), !withReferences);
        EXPECT_FALSE(read->completionTarget());
      }
      item->modifyIndentLevel([](int64_t& held) { held += 1; });
      EXPECT_EQ(item->indentLevel(), level + 1);
      EXPECT_EQ(clone->indentLevel(), level);
      item->setIndentLevel(level);
    }
  }
}

TEST(ItemNodeBoxedFields, anItemMadeWithADeepLevelAndATargetReadsThemBack) {
  for (const int64_t level : {int64_t{0}, int64_t{14}, int64_t{15}, int64_t{-3}}) {
    SCOPED_TRACE(level);
    const auto item = ItemNode::make({.id = NodeID{1},
                                      .type = ItemType::task,
                                      .content = {.rawText = u"a"},
                                      .range = SourceRange::wholeLine(0),
                                      .indentLevel = level,
                                      .references = someReferences,
                                      .completionTarget = ItemType::bullet});
    for (const auto& read : {item, item->clone()}) {
      EXPECT_EQ(read->indentLevel(), level);
      EXPECT_EQ(read->completionTarget(), ItemType::bullet);
      EXPECT_EQ(read->references(), someReferences);
    }
    item->setCompletionTarget(std::nullopt);
    EXPECT_FALSE(item->completionTarget());
    EXPECT_EQ(item->indentLevel(), level);
    EXPECT_EQ(item->references(), someReferences);
  }
}

// A display copy's copies share its display text until one of them is written, in place or not;
// a write to one leaves the others as they were, and an in-place edit always notifies.
TEST(ItemNodeBoxedFields, copiesShareTheDisplayContentUntilOneIsWritten) {
  auto shown = plainItem();
  shown->setDisplayContent(u"a [1]");
  const auto copy = shown->clone();
  const auto second = copy->clone();
  EXPECT_EQ(&copy->displayContent(), &shown->displayContent()) << "one text for the copies";
  EXPECT_EQ(&second->displayContent(), &shown->displayContent());
  EXPECT_FALSE(shown->withPlainText(u"b")->displayContent()) << "another content shows itself";

  int notified = 0;
  copy->displayContentChanged().connect([&] { ++notified; });
  copy->modifyDisplayContent([](std::optional<kf::Text>& text) { *text += u" [2]"; });
  copy->modifyDisplayContent([](std::optional<kf::Text>&) {});
  EXPECT_EQ(notified, 2);
  EXPECT_EQ(copy->displayContent(), kf::Text(u"a [1] [2]"));
  EXPECT_EQ(shown->displayContent(), kf::Text(u"a [1]"));
  EXPECT_EQ(second->displayContent(), kf::Text(u"a [1]"));

  copy->setDisplayContent(u"a [1] [2]");
  EXPECT_EQ(notified, 2) << "the same text again";
  second->setDisplayContent(std::nullopt);
  copy->modifyDisplayContent([](std::optional<kf::Text>& text) { text.reset(); });
  EXPECT_EQ(notified, 3);
  EXPECT_FALSE(second->displayContent());
  EXPECT_FALSE(copy->displayContent());
  EXPECT_EQ(shown->displayContent(), kf::Text(u"a [1]"));
}

// Absent words ask a resolve to compute them; an empty list is an answer of its own.
TEST(ItemNodeBoxedFields, absentWordsDifferFromAnEmptyList) {
  auto item = plainItem();
  EXPECT_EQ(item->cachedFuzzyWords(), std::nullopt);
  item->setCachedFuzzyWords(markup::SharedWordList());
  ASSERT_TRUE(item->cachedFuzzyWords().has_value());
  EXPECT_TRUE(item->cachedFuzzyWords()->empty());
  item->setCachedFuzzyWords(std::vector<kf::Text>{u"a"});
  EXPECT_EQ(item->cachedFuzzyWords(), std::vector<kf::Text>{u"a"});
  item->setCachedFuzzyWords(std::nullopt);
  EXPECT_EQ(item->cachedFuzzyWords(), std::nullopt);
}

// Words are kept in one box with the item's heading: the heading stays the one shared with the
// other items under it while words come and go.
TEST(ItemNodeBoxedFields, wordsComeAndGoBesideASharedHeading) {
  auto first = plainItem();
  auto second = plainItem();
  first->setCachedSectionHeading(u"Shop");
  second->shareCachedSectionHeading(first->sharedCachedSectionHeading());
  second->setCachedFuzzyWords(std::vector<kf::Text>{u"milk"});
  EXPECT_TRUE(second->sharedCachedSectionHeading().sharesWith(first->sharedCachedSectionHeading()));
  second->setCachedFuzzyWords(std::vector<kf::Text>{u"eggs"});
  EXPECT_EQ(second->cachedFuzzyWords(), std::vector<kf::Text>{u"eggs"});

  int headings = 0;
  second->cachedSectionHeadingChanged().connect([&] { ++headings; });
  second->shareCachedSectionHeading(first->sharedCachedSectionHeading());
  EXPECT_EQ(headings, 0);
  second->modifyCachedSectionHeading([](std::optional<kf::Text>& heading) { *heading += u"!"; });
  EXPECT_EQ(headings, 1);
  EXPECT_EQ(second->cachedSectionHeading(), u"Shop!");
  EXPECT_EQ(first->cachedSectionHeading(), u"Shop");
  EXPECT_EQ(second->cachedFuzzyWords(), std::vector<kf::Text>{u"eggs"});

  second->shareCachedSectionHeading(first->sharedCachedSectionHeading());
  second->setCachedFuzzyWords(std::nullopt);
  EXPECT_EQ(second->cachedFuzzyWords(), std::nullopt);
  EXPECT_TRUE(second->sharedCachedSectionHeading().sharesWith(first->sharedCachedSectionHeading()));
  EXPECT_EQ(headings, 2);
}

// The serializer's cache outlives a change of the line's fields with its generation, and only
// the line is dropped.
TEST(ItemNodeBoxedFields, theEmitCacheKeepsItsGenerationWhenTheLineIsDropped) {
  auto item = plainItem();
  EXPECT_EQ(item->cachedEmitGeneration(), 0u);
  EXPECT_FALSE(item->cachedEmitIsBlockInner());
  item->storeEmitCache(u"# a", 5, true);
  item->setIndentLevel(1);
  EXPECT_EQ(item->cachedEmitLine(), std::nullopt);
  EXPECT_EQ(item->cachedEmitGeneration(), 5u);
  EXPECT_TRUE(item->cachedEmitIsBlockInner());
  item->storeEmitCache(u"  # a", 6, false);
  EXPECT_EQ(item->cachedEmitLine(), kf::Text(u"  # a"));
  EXPECT_FALSE(item->cachedEmitIsBlockInner());
}

// The parent block's fields, the line data and the rarely set fields: an item keeps whichever of
// them it has in one place while it has one, and moves them together when it takes a second.
// Whatever the order they come and go in, each reads back as written and a clone reads them too.
TEST(ItemNodeBoxedFields, blockLineAndRareFieldsComeAndGoInAnyOrder) {
  const ItemTypeData move{ItemTypeData::Move{.destination = u"Later"}};
  struct Part {
    const char* name;
    std::function<void(ItemNode&)> set;
    std::function<void(ItemNode&)> clear;
    std::function<bool(const ItemNode&)> isSet;
    std::function<bool(const ItemNode&)> isClear;
  };
  const std::vector<Part> parts = {
      {.name = "block",
       .set =
           [](ItemNode& item) {
             item.setParentBlockId(NodeID{7});
             item.setParentBlockGroupId(u"block-2-code");
           },
       .clear =
           [](ItemNode& item) {
             item.setParentBlockId(std::nullopt);
             item.setParentBlockGroupId(std::nullopt);
           },
       .isSet =
           [](const ItemNode& item) {
             return item.parentBlockId() == NodeID{7} &&
                    item.parentBlockGroupId() == kf::Text(u"block-2-code");
           },
       .isClear =
           [](const ItemNode& item) {
             return !item.parentBlockId() && !item.parentBlockGroupId();
           }},
      {.name = "line",
       .set =
           [&](ItemNode& item) {
             item.setTypeData(move);
             item.setReferences(someReferences);
           },
       .clear =
           [](ItemNode& item) {
             item.setTypeData({});
             item.setReferences({});
           },
       .isSet =
           [&](const ItemNode& item) {
             return item.typeData() == move && item.references() == someReferences;
           },
       .isClear =
           [](const ItemNode& item) {
             return item.typeData() == ItemTypeData{} && item.references().empty();
           }},
      {.name = "rare",
       .set =
           [](ItemNode& item) {
             item.setCompletedByLine(12);
             item.setRunIndex(3);
           },
       .clear =
           [](ItemNode& item) {
             item.setCompletedByLine(std::nullopt);
             item.setRunIndex(std::nullopt);
           },
       .isSet =
           [](const ItemNode& item) {
             return item.completedByLine() == 12 && item.runIndex() == 3;
           },
       .isClear = [](const ItemNode& item) { return !item.completedByLine() && !item.runIndex(); }},
  };
  std::vector<std::size_t> order = {0, 1, 2};
  do {
    SCOPED_TRACE(std::string(parts[order[0]].name) + " " + parts[order[1]].name + " " +
                 parts[order[2]].name);
    auto item = plainItem();
    const auto expectEach = [&](const ItemNode& node, std::size_t setUpTo) {
      for (std::size_t k = 0; k < order.size(); ++k) {
        const Part& part = parts[order[k]];
        SCOPED_TRACE(part.name);
        EXPECT_TRUE(k < setUpTo ? part.isSet(node) : part.isClear(node));
      }
    };
    for (std::size_t k = 0; k < order.size(); ++k) {
      parts[order[k]].set(*item);
      expectEach(*item, k + 1);
    }
    item->storeEmitCache(u"# a", 4, false);
    EXPECT_EQ(item->cachedEmitLine(), kf::Text(u"# a"));
    const auto copy = item->clone();
    expectEach(*copy, order.size());
    // Cleared in the order they came: the fields still set read as they were.
    for (std::size_t k = 0; k < order.size(); ++k) {
      parts[order[k]].clear(*item);
      for (std::size_t other = 0; other < order.size(); ++other) {
        const Part& part = parts[order[other]];
        SCOPED_TRACE(part.name);
        EXPECT_TRUE(other <= k ? part.isClear(*item) : part.isSet(*item));
      }
    }
    EXPECT_EQ(item->cachedEmitGeneration(), 4u);
    expectEach(*copy, order.size());
    for (const Part& part : parts) part.set(*item);
    expectEach(*item, order.size());
  } while (std::next_permutation(order.begin(), order.end()));
}

// The inner items of a block share their block's fields wherever else each keeps its line data
// or rare fields: a move of the block writes the shared fields once and reaches every item.
TEST(ItemNodeBoxedFields, blockItemsHoldingOtherFieldsStillShareTheBlocksFields) {
  std::vector<ItemPtr> items;
  for (uint64_t k = 0; k < 3; ++k) {
    items.push_back(ItemNode::make({.id = NodeID{k + 1},
                                    .type = ItemType::task,
                                    .content = {.rawText = u"a"},
                                    .range = SourceRange::wholeLine(static_cast<int64_t>(4 + k))}));
  }
  items[1]->setTypeData({ItemTypeData::Find{.query = u"x"}});
  items[2]->setCompletedByLine(30);
  items[0]->setParentBlockGroupId(u"block-3-code");
  items[1]->shareParentBlockFields(*items[0]);
  items[2]->shareParentBlockFields(*items[0]);
  items[2]->setReferences(someReferences);
  int notified = 0;
  items[1]->parentBlockGroupIdChanged().connect([&] { ++notified; });

  ItemNode::moveBlockItems(items, 7, 2, u"block-10-code");
  EXPECT_EQ(notified, 1);
  for (std::size_t k = 0; k < items.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(items[k]->parentBlockGroupId(), u"block-10-code");
    EXPECT_EQ(items[k]->range(), SourceRange::wholeLine(static_cast<int64_t>(11 + k)));
    EXPECT_EQ(&items[k]->parentBlockGroupId(), &items[0]->parentBlockGroupId())
        << "one copy of the block's fields";
  }
  EXPECT_EQ(items[1]->typeData(), ItemTypeData{ItemTypeData::Find{.query = u"x"}});
  EXPECT_EQ(items[2]->completedByLine(), 30);
  EXPECT_EQ(items[2]->references(), someReferences);

  items[2]->setParentBlockLanguageHint(u"py");
  EXPECT_EQ(items[0]->parentBlockLanguageHint(), std::nullopt);
  EXPECT_EQ(items[2]->parentBlockGroupId(), u"block-10-code");
}

}  // namespace
}  // namespace kestrow::document
