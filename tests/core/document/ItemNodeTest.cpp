/*
 * Exercises item and document nodes through their public calls: writes, in-place edits, clones,
 * deep copies, hashing and the lines an item reports. Tests build fresh nodes, mostly through the
 * small `task` maker, so no state passes from one test to the next. A recurring pattern is to
 * connect a counter to a change signal, write a field, then compare the count and the value read
 * back. Another is to copy a node, write on one side and check that the other side still reads its
 * old value. Document tests put items and blocks under one root and look at lookup by identifier,
 * notification and ownership. The last test covers the snapshot taken from an item.
 */
#include <functional>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "core/document/ItemSnapshot.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Hasher.h"

namespace kestrow::document {
namespace item_node_test {

using markup::ItemType;

ItemPtr task(kf::Text text, int64_t line = 0, uint64_t id = 1) {
  return ItemNode::make({.id = NodeID{id},
                         .type = ItemType::task,
                         .content = {.rawText = std::move(text)},
                         .range = SourceRange::wholeLine(line)});
}

// Starts a new hasher with the same key on each call, so two results differ only when what the
// item feeds in differs. That makes hashes taken before and after a write comparable.
uint64_t contentHash(const ItemNode& item) {
  kf::Hasher hasher(kf::SipKey{});
  item.hashContent(hasher);
  return hasher.finish();
}

uint64_t renderedHash(const ItemNode& item) {
  kf::Hasher hasher(kf::SipKey{});
  item.hashRenderedContent(hasher);
  return hasher.finish();
}

// Each field has a signal of its own, and a write is compared with the value held before anybody
// is told.
TEST(ItemNode, notifiesAFieldOnlyWhenItReallyChanges) {
  auto item = task(u"a");
  int completed = 0;
  int removed = 0;
  item->isCompletedChanged().connect([&] { ++completed; });
  item->isRemovedChanged().connect([&] { ++removed; });

  // A new item is not completed, so this writes the value already held and the counter must stay
  // at 0.
  item->setIsCompleted(false);
  EXPECT_EQ(completed, 0);
  item->setIsCompleted(true);
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(removed, 0);
}

// Flags and small values are held in bits: a write notifies only a real change, and an in-place
// edit sees the value held, writes what it leaves and notifies.
TEST(ItemNode, fieldsHeldInBitsEditInPlaceFromTheirValue) {
  using Signal = sigc::signal<void()>;
  // One row per field, so that the same sequence of set, set again and edit back runs on each. The
  // setters and accessors have different types, hence the function wrappers.
  struct Case {
    const char* name;
    std::function<void(ItemNode&)> set;
    std::function<bool(const ItemNode&)> holds;
    // Checks that it is handed the set value, and leaves the default.
    std::function<void(ItemNode&)> editToDefault;
    // Hands out the item's own signal. The lambdas spell out `-> Signal&` because a deduced return
    // type would drop the reference, and the counter has to be connected to the signal the item
    // emits.
    std::function<Signal&(ItemNode&)> changed;
  };
  const std::vector<Case> cases{
      {"isEscaped", [](ItemNode& i) { i.setIsEscaped(true); },
       [](const ItemNode& i) { return i.isEscaped(); },
       [](ItemNode& i) {
         // `std::exchange` returns the value handed in and leaves the new one in its place, so a
         // single expression checks what the edit sees and writes the default back.
         i.modifyIsEscaped([](bool& v) { EXPECT_TRUE(std::exchange(v, false)); });
       },
       [](ItemNode& i) -> Signal& { return i.isEscapedChanged(); }},
      {"isStructural", [](ItemNode& i) { i.setIsStructural(true); },
       [](const ItemNode& i) { return i.isStructural(); },
       [](ItemNode& i) {
         i.modifyIsStructural([](bool& v) { EXPECT_TRUE(std::exchange(v, false)); });
       },
       [](ItemNode& i) -> Signal& { return i.isStructuralChanged(); }},
      {"isCompleted", [](ItemNode& i) { i.setIsCompleted(true); },
       [](const ItemNode& i) { return i.isCompleted(); },
       [](ItemNode& i) {
         i.modifyIsCompleted([](bool& v) { EXPECT_TRUE(std::exchange(v, false)); });
       },
       [](ItemNode& i) -> Signal& { return i.isCompletedChanged(); }},
      {"isRemoved", [](ItemNode& i) { i.setIsRemoved(true); },
       [](const ItemNode& i) { return i.isRemoved(); },
       [](ItemNode& i) {
         i.modifyIsRemoved([](bool& v) { EXPECT_TRUE(std::exchange(v, false)); });
       },
       [](ItemNode& i) -> Signal& { return i.isRemovedChanged(); }},
      {"isIgnored", [](ItemNode& i) { i.setIsIgnored(true); },
       [](const ItemNode& i) { return i.isIgnored(); },
       [](ItemNode& i) {
         i.modifyIsIgnored([](bool& v) { EXPECT_TRUE(std::exchange(v, false)); });
       },
       [](ItemNode& i) -> Signal& { return i.isIgnoredChanged(); }},
      {"completionTarget", [](ItemNode& i) { i.setCompletionTarget(ItemType::removal); },
       [](const ItemNode& i) { return i.completionTarget() == ItemType::removal; },
       [](ItemNode& i) {
         // The default here is an empty optional. Comparing the old optional with `removal` also
         // fails when it is empty, so no separate check for a value is needed.
         i.modifyCompletionTarget([](std::optional<ItemType>& v) {
           EXPECT_EQ(std::exchange(v, std::nullopt), ItemType::removal);
         });
       },
       [](ItemNode& i) -> Signal& { return i.completionTargetChanged(); }},
      {"directiveScope", [](ItemNode& i) { i.setDirectiveScope(markup::DirectiveScope::block); },
       [](const ItemNode& i) { return i.directiveScope() == markup::DirectiveScope::block; },
       [](ItemNode& i) {
         // The default scope is `item`, so the edit must be handed `block` and leave `item` behind
         // for `holds` to turn false.
         i.modifyDirectiveScope([](markup::DirectiveScope& v) {
           EXPECT_EQ(std::exchange(v, markup::DirectiveScope::item), markup::DirectiveScope::block);
         });
       },
       [](ItemNode& i) -> Signal& { return i.directiveScopeChanged(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto item = task(u"a");
    int notified = 0;
    // Connected before the first write, so the count covers the whole sequence: 1 after the two
    // sets and 2 after the edit.
    c.changed(*item).connect([&] { ++notified; });
    c.set(*item);
    // The second set writes an equal value and must stay silent; otherwise the count below would
    // be 2.
    c.set(*item);
    EXPECT_TRUE(c.holds(*item));
    EXPECT_EQ(notified, 1);
    c.editToDefault(*item);
    EXPECT_FALSE(c.holds(*item));
    EXPECT_EQ(notified, 2);
    // Writing one of these fields must not disturb the item's type or identifier, which still read
    // as `task` made them.
    EXPECT_EQ(item->type(), ItemType::task);
    EXPECT_EQ(item->id(), NodeID{1});
  }
}

// Fields most items leave at their defaults are kept apart from the node until one is set:
// observers still hear exactly the real changes, whether the field was ever stored or not.
TEST(ItemNode, fieldsKeptApartNotifyLikeTheOthers) {
  auto item = task(u"a");
  int hints = 0;
  int groups = 0;
  int headings = 0;
  item->ownLanguageHintChanged().connect([&] { ++hints; });
  item->parentBlockGroupIdChanged().connect([&] { ++groups; });
  item->cachedSectionHeadingChanged().connect([&] { ++headings; });

  // Clearing a field that was never set changes nothing, so none of the three observers may hear
  // of it.
  item->setOwnLanguageHint(std::nullopt);
  item->setParentBlockGroupId(std::nullopt);
  item->setRemovedByLine(std::nullopt);
  item->setCachedSectionHeading(std::nullopt);
  // Comparing the counters as one tuple shows all three in a failure, and also catches a write
  // that notifies the wrong field.
  EXPECT_EQ(std::tuple(hints, groups, headings), std::tuple(0, 0, 0));

  item->setOwnLanguageHint(u"js");
  item->setParentBlockGroupId(u"block-2-code");
  item->setRemovedByLine(4);
  item->setCachedSectionHeading(u"Shop");
  // Repeats the value just written, so the heading counter must stay at 1.
  item->setCachedSectionHeading(u"Shop");
  EXPECT_EQ(std::tuple(hints, groups, headings), std::tuple(1, 1, 1));
  EXPECT_EQ(item->ownLanguageHint(), u"js");
  EXPECT_EQ(item->parentBlockGroupId(), u"block-2-code");
  EXPECT_EQ(item->removedByLine(), 4);
  // Setting some of the fields kept apart must leave the ones not set reading as empty.
  EXPECT_EQ(item->calloutId(), std::nullopt);

  // The callback may dereference the optional because the heading was set to "Shop" above. It
  // becomes "Shop!", which is a real change and takes the heading count from 1 to 2.
  item->modifyCachedSectionHeading([](std::optional<kf::Text>& heading) { *heading += u"!"; });
  // Here the clear does change something, since the hint holds "js": its count goes to 2 while the
  // group count stays at 1.
  item->setOwnLanguageHint(std::nullopt);
  EXPECT_EQ(std::tuple(hints, groups, headings), std::tuple(2, 1, 2));
  EXPECT_EQ(item->cachedSectionHeading(), u"Shop!");
  EXPECT_EQ(item->ownLanguageHint(), std::nullopt);

  // A clone starts from the same values, and changing its heading leaves the source's alone.
  auto copy = item->clone();
  EXPECT_EQ(copy->parentBlockGroupId(), u"block-2-code");
  // The clone may not write through to values it has in common with its source, so the source must
  // go on reading "Shop!".
  copy->setCachedSectionHeading(u"Other");
  EXPECT_EQ(item->cachedSectionHeading(), u"Shop!");
}

// The line as read is kept once when it is also the normalized line; either way it is written
// only while the item gives the recorded normalized line in the same position.
// An edit that replaced lines up to `lastLineBefore` moves an item below it: its range, whole
// or partial, and its governing heading's line when that heading lies below the edited lines.
TEST(ItemNode, movedLinesTakeTheHeadingLineBelowTheEditAlong) {
  // A row that leaves out the heading lines has none before the move and must have none after it.
  // `delta` is added to the item's lines, and `lastLineBefore` is the last line the edit replaced,
  // numbered as before the edit.
  struct Case {
    const char* name;
    SourceRange range;
    std::optional<int64_t> headingLine;
    int64_t delta = 0;
    int64_t lastLineBefore = 0;
    SourceRange movedRange;
    std::optional<int64_t> movedHeadingLine;
  };
  const Case cases[] = {
      {.name = "no heading",
       .range = SourceRange::wholeLine(8),
       .delta = 2,
       .lastLineBefore = 3,
       .movedRange = SourceRange::wholeLine(10)},
      {.name = "a heading above the edit stays",
       .range = SourceRange::wholeLine(8),
       .headingLine = 3,
       .delta = 2,
       .lastLineBefore = 3,
       .movedRange = SourceRange::wholeLine(10),
       .movedHeadingLine = 3},
      {.name = "a heading below the edit moves",
       .range = SourceRange::wholeLine(8),
       .headingLine = 4,
       .delta = -1,
       .lastLineBefore = 3,
       .movedRange = SourceRange::wholeLine(7),
       .movedHeadingLine = 3},
      {.name = "a heading on line zero stays",
       .range = SourceRange::wholeLine(8),
       .headingLine = 0,
       .delta = 5,
       .lastLineBefore = 0,
       .movedRange = SourceRange::wholeLine(13),
       .movedHeadingLine = 0},
      {.name = "a partial range moves whole",
       .range = SourceRange::onLine(8, 2, 6),
       .delta = 3,
       .lastLineBefore = 1,
       .movedRange = SourceRange::onLine(11, 2, 6)},
      {.name = "a range over two lines",
       .range = {{8, 4}, {9, 1}},
       .delta = -2,
       .lastLineBefore = 1,
       .movedRange = {{6, 4}, {7, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto item = task(u"a");
    item->setRange(c.range);
    item->setCachedSectionHeadingLine(c.headingLine);
    // Both arguments are line counts of the same integer type, so swapping them would still
    // compile: the distance comes first, then the last line replaced.
    item->moveLines(c.delta, c.lastLineBefore);
    EXPECT_EQ(item->range(), c.movedRange);
    // The line number is the start line of the range, so it has to follow the move, also for a
    // range over two lines.
    EXPECT_EQ(item->lineNumber(), c.movedRange.start.line);
    EXPECT_EQ(item->cachedSectionHeadingLine(), c.movedHeadingLine);
    // A whole line after the move is a whole line as `setRange` would store it.
    const auto stored = task(u"a");
    stored->setRange(c.movedRange);
    EXPECT_EQ(item->range(), stored->range());
  }
}

// The inner items of a moved block all take its new group and lines, whether they share one copy
// of their block fields or not, and only the ones with an observer are heard.
TEST(ItemNode, movedBlockItemsTakeTheGroupWithOrWithoutSharedFields) {
  // Runs the same move twice with equal values, once with one copy of the block fields behind all
  // the items and once with a copy for each.
  for (const bool shared : {true, false}) {
    SCOPED_TRACE(shared ? "shared fields" : "fields of their own");
    // The lines leave a gap at 6, so the result shows that each item is shifted from its own line
    // and not renumbered in sequence.
    std::vector<ItemPtr> items{task(u"a", 4, 1), task(u"b", 5, 2), task(u"c", 7, 3)};
    items[0]->setParentBlockGroupId(u"block-3-code");
    for (std::size_t k = 1; k < items.size(); ++k) {
      if (shared) {
        // The first item must already have its group when the others take its fields, which is why
        // that group is set before this loop.
        items[k]->shareParentBlockFields(*items[0]);
      } else {
        items[k]->setParentBlockGroupId(u"block-3-code");
      }
    }
    int notified = 0;
    // Just the middle item is observed. With shared fields the group changes in one place for all
    // three, yet this item's observer must still be told, and told once.
    items[1]->parentBlockGroupIdChanged().connect([&] { ++notified; });
    // The first number is the distance the lines move: 4, 5 and 7 become 11, 12 and 14.
    ItemNode::moveBlockItems(items, 7, 2, u"block-10-code");
    EXPECT_EQ(notified, 1);
    const int64_t lines[] = {11, 12, 14};
    for (std::size_t k = 0; k < items.size(); ++k) {
      EXPECT_EQ(items[k]->parentBlockGroupId(), u"block-10-code");
      EXPECT_EQ(items[k]->range(), SourceRange::wholeLine(lines[k]));
    }
    // Compares addresses, not texts, which works because the accessor returns a reference to the
    // stored value. Items that shared a copy must still share one after the move, and items with
    // their own must not end up sharing.
    EXPECT_EQ(&items[0]->parentBlockGroupId() == &items[2]->parentBlockGroupId(), shared);
  }
}

// The recorded text is handed back only when both the normalized line and the block position match
// the record. For the line typed with extra blanks, asking with "+ a" outside a block gives back
// the blanks and the CR as read.
TEST(ItemNode, keepsTheSourceLineWithOrWithoutADistinctNormalizedLine) {
  struct Case {
    const char* name;
    SourceLine source;
  };
  const std::vector<Case> cases{
      {"typed as normalized", {.text = u"+ a", .normalized = u"+ a"}},
      {"typed with extra blanks", {.text = u"+   a\r", .normalized = u"+ a"}},
      {"inside a block", {.text = u"  a", .normalized = u"a", .isBlockInner = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto item = task(u"a");
    EXPECT_EQ(item->sourceLine(), std::nullopt);
    // Without a recorded line the answer is an empty optional, not an empty text, so a caller can
    // tell "nothing recorded" from a line that was read as empty.
    EXPECT_EQ(item->sourceTextWriting(c.source.normalized, c.source.isBlockInner), std::nullopt);
    item->setSourceLine(c.source);
    EXPECT_EQ(item->sourceLine(), c.source);
    EXPECT_EQ(item->sourceTextWriting(c.source.normalized, c.source.isBlockInner), c.source.text);
    // Has the right line but the opposite position: a line read inside a block is not handed back
    // for an item written outside one, nor the reverse.
    EXPECT_EQ(item->sourceTextWriting(c.source.normalized, !c.source.isBlockInner), std::nullopt);
    EXPECT_EQ(item->sourceTextWriting(u"+ b", c.source.isBlockInner), std::nullopt);
    EXPECT_EQ(item->clone()->sourceLine(), c.source);
    item->setSourceLine(std::nullopt);
    EXPECT_EQ(item->sourceLine(), std::nullopt);
  }
}

TEST(ItemNode, anEqualContentNotifiesNobodyButStillDropsTheEmittedLine) {
  auto item = task(u"a");
  int notifications = 0;
  item->contentChanged().connect([&] { ++notifications; });
  // The cache has to be filled first; on a new item the last check would hold without `setContent`
  // doing anything.
  item->storeEmitCache(u"+ a", 2, false);

  // Two effects are kept apart here: telling observers depends on comparing the contents, while
  // dropping the emitted line happens on the write itself, even when the text is equal.
  item->setContent({.rawText = u"a"});

  EXPECT_EQ(notifications, 0);
  EXPECT_EQ(item->cachedEmitLine(), std::nullopt);
}

// The emitted line may outlive writes to fields that do not go into it, but has to go as soon as a
// field it is made from is written.
TEST(ItemNode, onlyTheFieldsOfTheLineDropTheEmittedLine) {
  auto item = task(u"a");
  item->storeEmitCache(u"+ a", 2, false);
  // The three writes here do change values, yet the cached line must survive them.
  item->setIsEscaped(true);
  item->setDisplayContent(u"shown");
  item->setParentBlockName(u"block");
  EXPECT_EQ(item->cachedEmitLine(), kf::Text(u"+ a"));

  // The item has no references, so this writes an equal value, and the line is dropped all the
  // same.
  item->setReferences({});
  EXPECT_EQ(item->cachedEmitLine(), std::nullopt);
  // Filled again because the write above emptied it; otherwise the check after the edit would
  // prove nothing.
  item->storeEmitCache(u"+ a", 2, false);
  // The callback leaves the content as it was. Opening the content for an in-place edit is enough
  // to drop the line.
  item->modifyContent([](formatting::InlineContent&) {});
  EXPECT_EQ(item->cachedEmitLine(), std::nullopt);
}

// Despite its name, the cached section heading is carried over to a clone, whereas the fuzzy words
// and the emitted line are left behind.
TEST(ItemNode, clonesKeepTheIdentityButNotTheCaches) {
  auto item = task(u"a");
  item->setCachedSectionHeading(u"Intro");
  item->setCachedFuzzyWords(std::vector<kf::Text>{u"a"});
  item->storeEmitCache(u"+ a", 2, false);

  auto copy = item->clone();
  EXPECT_EQ(copy->id(), item->id());
  EXPECT_NE(copy.get(), item.get());
  EXPECT_EQ(copy->cachedSectionHeading(), kf::Text(u"Intro"));
  EXPECT_EQ(copy->cachedFuzzyWords(), std::nullopt);
  EXPECT_EQ(copy->cachedEmitLine(), std::nullopt);
  EXPECT_EQ(contentHash(*copy), contentHash(*item));

  // An override that is given but empty clears the field. Leaving it out, as the plain `clone()`
  // above does, keeps the source's heading.
  auto headingless = item->clone({.cachedSectionHeading = std::optional<kf::Text>()});
  EXPECT_EQ(headingless->cachedSectionHeading(), std::nullopt);
}

// A copy given another type reads the timer fields of that type from its text: the timer a
// write-to line writes counts down as the same text typed as a timer line would.
TEST(ItemNode, aCopyOfAnotherTypeReadsItsOwnTimerFields) {
  // The text reads like a timer, but the item's type is not a timer, so it holds no phases.
  const auto written = ItemNode::make({.id = NodeID{4},
                                       .type = ItemType::writeTo,
                                       .content = {.rawText = u"5m brew"},
                                       .range = SourceRange::wholeLine(2)});
  EXPECT_EQ(written->parsedPhases(), std::nullopt);
  // Changing the type makes the clone read the phases from the text instead of taking the source's
  // empty ones: "5m brew" gives one phase of 5 * 60 = 300 seconds named "brew".
  const auto timer = written->clone(
      {.type = ItemType::timer, .parentBlockLanguageHint = std::optional<kf::Text>(u"writeTo")});
  // These two checks stop the test at once, because `front()` below needs an optional with a value
  // and a list that is not empty.
  ASSERT_TRUE(timer->parsedPhases());
  ASSERT_EQ(timer->parsedPhases()->size(), 1u);
  EXPECT_EQ(timer->parsedPhases()->front().duration, 300);
  EXPECT_EQ(timer->parsedPhases()->front().name, kf::Text(u"brew"));
  // The same type keeps what the source holds; another non-timer type holds none.
  EXPECT_EQ(timer->clone()->parsedPhases(), timer->parsedPhases());
  EXPECT_EQ(timer->clone({.type = ItemType::task})->parsedPhases(), std::nullopt);
}

// Items made from one content's text (as a build makes the items of equal lines) read that
// content, as do their clones; a new content for one of them leaves the others with the old.
TEST(ItemNode, itemsOfOneContentTextReadItAndChangeApart) {
  // The one text handed to both items below; the test keeps it to compare against what each item
  // holds later.
  const kf::SharedText text =
      ItemNode::contentText(formatting::InlineContent::shared({.rawText = u"milk"}));
  // Gives a plain content as well as the shared text. The items must read "milk" and not
  // "ignored", which shows that `contentText` takes precedence when both are given.
  const auto make = [&](uint64_t id, int64_t line) {
    return ItemNode::make({.id = NodeID{id},
                           .type = ItemType::task,
                           .content = {.rawText = u"ignored"},
                           .range = SourceRange::wholeLine(line),
                           .contentText = text});
  };
  const auto first = make(1, 0);
  const auto second = make(2, 1);
  const auto copy = first->clone();
  for (const ItemNode* item : {first.get(), second.get(), copy.get()}) {
    EXPECT_EQ(item->content().rawText, u"milk");
    EXPECT_EQ(item->contentRawText(), u"milk");
    // The two checks above would also pass for an equal text held separately; this one asks
    // whether the item still shares the text it was made from.
    EXPECT_TRUE(item->sharedRawText().sharesWith(text));
  }

  // The item must take up a new content and not write into the shared one, or the second item and
  // the clone would turn into "oat milk" too.
  first->setContent({.rawText = u"oat milk"});
  EXPECT_EQ(first->content().rawText, u"oat milk");
  EXPECT_EQ(first->sharedRawText().text(), u"oat milk");
  for (const ItemNode* item : {second.get(), copy.get()}) {
    EXPECT_EQ(item->content().rawText, u"milk");
    EXPECT_TRUE(item->sharedRawText().sharesWith(text));
  }
}

// An item that merely moves to another line looks the same, so its rendered hash must hold while
// its content hash, which covers the line, changes.
TEST(ItemNode, theRenderedHashIgnoresTheLine) {
  auto item = task(u"a", 4);
  // Both hashes are taken before the move, since the item itself is changed below.
  const uint64_t content = contentHash(*item);
  const uint64_t rendered = renderedHash(*item);
  item->setRange(SourceRange::wholeLine(5));
  EXPECT_NE(contentHash(*item), content);
  EXPECT_EQ(renderedHash(*item), rendered);
}

TEST(ItemNode, readsLocationAndDestinationFromItsReferences) {
  auto move = ItemNode::make(
      {.id = NodeID{1},
       .type = ItemType::move,
       .content = {.rawText = u"x"},
       .typeData = {ItemTypeData::Move{u"Payload"}},
       .references = referencesFor(ItemType::move, u"x", std::nullopt, u"Ref", u"Here")});
  // The destination exists twice, as "Payload" in the type data and as "Ref" in the references,
  // and the type data wins.
  EXPECT_EQ(move->destinationText(), kf::Text(u"Payload"));
  EXPECT_EQ(move->scopeLocationText(), kf::Text(u"Here"));
  // With no payload in the type data, the destination falls back to the one in the references.
  move->setTypeData({ItemTypeData::Move{}});
  EXPECT_EQ(move->destinationText(), kf::Text(u"Ref"));
}

// A heading's level may be held in the item itself or in its line data box, which may also
// hold references: every way of writing the type data reads back the value written, keeps the
// references, notifies as the setters do, and is what a clone reads.
TEST(ItemNode, typeDataReadsBackWhereverItIsHeld) {
  const auto heading = [](int64_t level) { return ItemTypeData{ItemTypeData::Heading{level}}; };
  // Covers no data, several heading levels and two kinds that are not headings. The item's type
  // stays `heading` throughout, so the data has to read back even where its kind does not match
  // the type.
  const std::vector<ItemTypeData> values = {ItemTypeData{},
                                            heading(1),
                                            heading(3),
                                            heading(4),
                                            heading(12),
                                            ItemTypeData{ItemTypeData::Move{u"Payload"}},
                                            ItemTypeData{ItemTypeData::Find{u"a/b"}}};
  const auto references = referencesFor(ItemType::move, u"x", std::nullopt, u"Ref", u"Here");
  // Goes through each ordered pair of the 7 values, with and without references: 2 * 7 * 7 = 98
  // runs, including those where the old and the new value are equal.
  for (const bool withReferences : {false, true}) {
    for (const ItemTypeData& from : values) {
      for (const ItemTypeData& to : values) {
        SCOPED_TRACE(::testing::Message() << "references " << withReferences << ", from "
                                          << from.value.index() << " to " << to.value.index());
        // Builds the setter's item and the in-place edit's item separately from the same start, so
        // neither write can affect the other.
        const auto make = [&] {
          return ItemNode::make(
              {.id = NodeID{1},
               .type = ItemType::heading,
               .content = {.rawText = u"x"},
               .typeData = from,
               .references = withReferences ? references : std::vector<NodeRef>{}});
        };
        auto set = make();
        auto modified = make();
        EXPECT_EQ(set->typeData(), from);
        int notified = 0;
        set->typeDataChanged().connect([&] { ++notified; });
        set->setTypeData(to);
        // The comparison is by value, so writing heading level 3 over level 3 is silent while
        // level 3 over level 1 notifies.
        EXPECT_EQ(notified, from == to ? 0 : 1);
        // The edit must be handed the full old value, wherever the item holds it, and what it
        // leaves there must be stored.
        modified->modifyTypeData([&](ItemTypeData& data) {
          EXPECT_EQ(data, from);
          data = to;
        });
        // Cloned after the write, so the copy has to read the new value, not the one its source
        // was made with.
        const auto copy = set->clone();
        for (const ItemNode* item : {set.get(), modified.get(), copy.get()}) {
          EXPECT_EQ(item->typeData(), to);
          EXPECT_EQ(item->references().size(), withReferences ? references.size() : 0u);
        }
        // Writes the old value into the clone, to show that the source keeps the new one.
        copy->setTypeData(from);
        EXPECT_EQ(copy->typeData(), from);
        EXPECT_EQ(set->typeData(), to);
      }
    }
  }
}

TEST(ItemNode, footnoteCopiesKeepTheLineFieldsAndDropCaches) {
  auto item = task(u"a^");
  item->setIsRemoved(true);
  // A parent block's identifier is enough for the item to count as inside a block. It does not
  // give the item a group, which still reads as empty.
  item->setParentBlockId(NodeID{7});
  item->setCachedFuzzyWords(std::vector<kf::Text>{u"a"});
  EXPECT_TRUE(item->isExcludedFromFootnotes());
  EXPECT_TRUE(item->isInBlock());
  EXPECT_EQ(item->blockGroupId(), std::nullopt);

  // Returns a copy that carries the sentinels; the item it is called on keeps its empty list.
  auto copy = item->withContentSentinels({{.charOffset = 1}});
  EXPECT_EQ(copy->id(), item->id());
  EXPECT_EQ(copy->contentSentinels().size(), 1u);
  EXPECT_TRUE(item->contentSentinels().empty());
  EXPECT_EQ(copy->parentBlockId(), NodeID{7});
  EXPECT_EQ(copy->cachedFuzzyWords(), std::nullopt);

  // An empty text still gives one segment, not none.
  auto plain = item->withPlainText(u"");
  EXPECT_EQ(plain->content().segmentView().size(), 1u);

  // The emoji takes two UTF-16 code units but one column, so the range ends at 1: columns count
  // characters, not code units. Lowered items get identifier 0.
  auto lowered = ItemNode::makeLoweredItem(ItemType::plainText, u"🎉", 9, 0);
  EXPECT_EQ(lowered->id(), NodeID{0});
  EXPECT_EQ(lowered->range(), SourceRange::onLine(9, 0, 1));
  EXPECT_FALSE(lowered->isInBlock());
  EXPECT_FALSE(lowered->isExcludedFromFootnotes());
}

// Looks items up before and after a change of the children, so a lookup index built for the old
// list would be noticed.
TEST(DocumentNode, findsItemsByIdentifierAndRebuildsItsIndexOnChange) {
  auto first = task(u"a", 0, 1);
  auto inner = task(u"b", 2, 3);
  // Carries the same identifier as the first item and joins the document later on.
  auto duplicate = task(u"c", 4, 1);
  auto block = BlockNode::make({.id = NodeID{2},
                                .type = ItemType::task,
                                .openDelimiter = {1, 0},
                                .closeDelimiter = SourcePosition{3, 0},
                                .innerItems = {inner},
                                .range = {{1, 0}, {4, 0}}});
  // The allocator starts at 4, past the identifiers 1 to 3 used in this tree.
  DocumentNode document(DocumentID{u"d"}, {Node(first), Node(block)}, {}, NodeIDAllocator(4));
  EXPECT_EQ(document.item(NodeID{1}), first.get());
  EXPECT_EQ(document.item(NodeID{2}), nullptr);  // blocks are not items
  EXPECT_EQ(document.item(NodeID{3}), inner.get());
  // Counts the first item and the one inside the block; the block itself is not listed.
  EXPECT_EQ(document.flattenedItems().size(), 2u);

  int notifications = 0;
  document.childrenChanged().connect([&] { ++notifications; });
  // The new list holds the same nodes in the same order, so it counts as equal and nobody is told.
  document.setChildren({Node(first), Node(block)});
  EXPECT_EQ(notifications, 0);
  // Two items now have identifier 1. The lookup below must see the new list and return the one
  // added last.
  document.modifyChildren([&](std::vector<Node>& children) { children.emplace_back(duplicate); });
  EXPECT_EQ(notifications, 1);
  EXPECT_EQ(document.item(NodeID{1}), duplicate.get());  // the later one wins
}

TEST(DocumentNode, deepCopiesAreIndependent) {
  auto item = task(u"a");
  item->setCachedDirectiveWords(std::vector<kf::Text>{u"a"});
  DocumentNode document(DocumentID{u"d"}, {Node(item)}, {}, NodeIDAllocator(5));
  // This one blank line at the end is what puts the newline after "+ a" in the note text checked
  // below.
  document.setTrailingBlankLines(1);

  const auto copy = document.deepCopy();
  EXPECT_EQ(copy->id(), document.id());
  // The copy continues from the same next identifier, 5, but has an allocator of its own: taking 5
  // from it leaves the source's next one at 5.
  EXPECT_EQ(copy->allocator().allocate(), NodeID{5});
  EXPECT_EQ(document.allocator().next(), 5u);
  ItemNode* copied = copy->item(NodeID{1});
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, item.get());
  // As with a single clone, words cached on the source are not carried into a deep copy.
  EXPECT_EQ(copied->cachedDirectiveWords(), std::nullopt);
  EXPECT_EQ(copy->noteText(markup::PrefixMapping::defaultMapping()), u"+ a\n");

  const DocumentNode empty(DocumentID{u"e"});
  EXPECT_TRUE(empty.flattenedItems().empty());
  // In a document made without an allocator, identifiers start at 1, so 0 is never handed out to
  // its nodes.
  EXPECT_EQ(empty.deepCopy()->allocator().next(), 1u);
}

// A deep copy's items hold the line data they were copied with (type data, references, blank
// lines above), and a write on either side leaves the other's as it was.
TEST(DocumentNode, deepCopiesKeepTheLineDataOfTheirItemsApart) {
  auto item = task(u"a");
  // The second item gets no blank lines, so the copy is checked both for an item with line data
  // and for one without.
  item->setSourceBlankLinesBefore({u" ", u""});
  auto plain = task(u"b", 3, 2);
  DocumentNode document(DocumentID{u"d"}, {Node(item), Node(plain)}, {}, NodeIDAllocator(5));

  const auto copy = document.deepCopy();
  ItemNode* copied = copy->item(NodeID{1});
  ItemNode* copiedPlain = copy->item(NodeID{2});
  ASSERT_NE(copied, nullptr);
  ASSERT_NE(copiedPlain, nullptr);
  EXPECT_EQ(copied->sourceBlankLinesBefore(), (std::vector<kf::Text>{u" ", u""}));
  EXPECT_TRUE(copiedPlain->sourceBlankLinesBefore().empty());

  // The two writes go in opposite directions, first on the copy and then on the source, and each
  // side is checked for not having picked up the other's.
  copied->setSourceBlankLinesBefore({});
  item->setReferences({NodeRef{.kind = {NodeRef::Kind::MoveDestination{u"D"}}, .matchText = u"D"}});
  EXPECT_EQ(item->sourceBlankLinesBefore(), (std::vector<kf::Text>{u" ", u""}));
  EXPECT_TRUE(copied->sourceBlankLinesBefore().empty());
  EXPECT_TRUE(copied->references().empty());
}

// A deep copy's items share their contents with the tree copied, as the engine's copy of a
// loaded note does: every item of either tree holds its content once, a content changed on one
// side leaves the others theirs, and once both trees are gone none of their holds is left.
TEST(DocumentNode, aDeepCopySharesItsItemsContentsAndEachTreeLetsGoOfThem) {
  // This variable is itself one of the holders, so it counts as 1 in each of the use counts below.
  const formatting::SharedContent milk = formatting::InlineContent::shared(
      {.rawText = u"milk", .segments = {{formatting::InlineSegment::Literal{u"milk"}}}});
  // Items are made in place and handed straight to the tree, so no pointer left in the test keeps
  // them, and their holds on the content, alive.
  const auto make = [&](uint64_t id, int64_t line) {
    return ItemNode::make({.id = NodeID{id},
                           .type = ItemType::task,
                           .range = SourceRange::wholeLine(line),
                           .contentText = ItemNode::contentText(milk)});
  };
  auto block = BlockNode::make({.id = NodeID{2},
                                .type = ItemType::task,
                                .openDelimiter = {1, 0},
                                .closeDelimiter = SourcePosition{3, 0},
                                .innerItems = {make(3, 2)},
                                .range = {{1, 0}, {4, 0}}});
  // Held by pointer so that the tree can be destroyed halfway through the test. The block is moved
  // in, leaving the tree as its owner.
  auto loaded = std::make_unique<DocumentNode>(
      DocumentID{u"d"}, std::vector<Node>{Node(make(1, 0)), Node(std::move(block))}, SectionIndex{},
      NodeIDAllocator(4));
  // One for the variable plus one for each of the two items. An item holding the content twice
  // would already show up here.
  EXPECT_EQ(milk.use_count(), 3);

  auto copy = loaded->deepCopy();
  // The copy's two items add a hold each, 3 + 2 = 5, without making new contents.
  EXPECT_EQ(milk.use_count(), 5);
  for (const ItemNode* item : copy->flattenedItems()) {
    EXPECT_EQ(item->sharedContent(), milk);
    EXPECT_TRUE(item->sharedRawText().sharesWith(milk.rawText()));
  }
  // Takes two holds away again, so 3 are left: the variable and the copy's two items. The copy
  // must go on working without its source.
  loaded.reset();
  EXPECT_EQ(milk.use_count(), 3);

  ItemNode* changed = copy->item(NodeID{3});
  ASSERT_NE(changed, nullptr);
  changed->setContent({.rawText = u"oat milk"});
  const formatting::SharedContent oat = changed->sharedContent();
  // The changed item let go of the old content, leaving the variable and item 1. The new content
  // is held by that item and by `oat`.
  EXPECT_EQ(milk.use_count(), 2);
  EXPECT_EQ(oat.use_count(), 2);
  EXPECT_EQ(copy->item(NodeID{1})->content().rawText, u"milk");
  // Once the second tree is gone, just the test's two variables are left, so each content must be
  // back at 1.
  copy.reset();
  EXPECT_EQ(milk.use_count(), 1);
  EXPECT_EQ(oat.use_count(), 1);
  EXPECT_EQ(oat->rawText, u"oat milk");
}

TEST(DocumentID, codesAsAnObjectWithTheKeyRaw) {
  const auto decoded = kf::JsonDecode<DocumentID>::decode(toJson(DocumentID{u"x"}), "");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, DocumentID{u"x"});
  // The key has to be `raw`: an object with `id` in its place fails to decode and does not give an
  // empty identifier.
  EXPECT_FALSE(kf::JsonDecode<DocumentID>::decode(kf::JsonObject{{"id", "x"}}, ""));
}

TEST(NodeRef, referencesOfNewDirectivesFollowTheirType) {
  using Kind = NodeRef::Kind;
  // With no value for the third argument, the completion's reference is made for a task.
  const auto completion = referencesFor(ItemType::completion, u"a", std::nullopt, {}, {});
  ASSERT_EQ(completion.size(), 1u);
  EXPECT_EQ(completion[0].kind, Kind{Kind::Completion{ItemType::task}});

  const auto move = referencesFor(ItemType::move, u"a", std::nullopt, u"D", u"L");
  // The order matters to readers by position: the destination is at index 1 and the location at
  // index 2.
  ASSERT_EQ(move.size(), 3u);
  EXPECT_EQ(move[1], (NodeRef{.kind = {Kind::MoveDestination{u"D"}}, .matchText = u"D"}));
  EXPECT_EQ(move[2].kind, Kind{Kind::ScopeLocation{u"L"}});

  EXPECT_EQ(referencesFor(ItemType::writeTo, u"a", std::nullopt, u"D", u"L").size(), 2u);
  EXPECT_TRUE(referencesFor(ItemType::task, u"a", std::nullopt, {}, {}).empty());

  auto references = completion;
  // A completion has no destination reference, so there is nothing to set: the call returns false
  // and must leave the list as it was.
  EXPECT_FALSE(setDestinationTarget(references, {NodeRef::Resolution::Orphan{}}));
  EXPECT_EQ(references, completion);
  // The candidates of an ambiguous reference compare in order, so {1, 2} and {2, 1} are different
  // resolutions.
  EXPECT_NE((NodeRef::Resolution{NodeRef::Resolution::Ambiguous{{NodeID{1}, NodeID{2}}}}),
            (NodeRef::Resolution{NodeRef::Resolution::Ambiguous{{NodeID{2}, NodeID{1}}}}));
}

// An item reading its lines through an anchor: anchoring changes no line it reads, a write reads
// back as written, and moving the anchor moves its range (whole or not, or too far for the
// item's own field) and its heading's line, but not a copy made before nor an item that left.
TEST(ItemNode, readsItsLinesThroughItsAnchor) {
  // The rows differ in how the range has to be held: a whole line, part of a line, and a line
  // number of 2^40 that does not fit in 32 bits.
  struct Case {
    const char* name;
    SourceRange range;
    std::optional<int64_t> headingLine;
  };
  const std::vector<Case> cases{
      {"whole line", SourceRange::wholeLine(7), 3},
      {"part of a line", SourceRange::onLine(7, 2, 5), std::nullopt},
      {"a line past 32 bits", SourceRange::wholeLine(int64_t{1} << 40), 2},
  };
  // Shifts both ends and leaves the columns alone, which gives the range expected after a move.
  const auto movedBy = [](SourceRange range, int64_t delta) {
    range.start.line += delta;
    range.end.line += delta;
    return range;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto item = task(u"a");
    item->setRange(c.range);
    item->setCachedSectionHeadingLine(c.headingLine);
    // Taken before anchoring. The content hash covers the line, so it must come out equal for as
    // long as the item reads the same line.
    const uint64_t hash = contentHash(*item);
    // Starts far from the lines used by the first two rows, so an item that mixed up its own line
    // with its distance from the anchor would read a wrong one.
    LineAnchorRef anchor = LineAnchorRef::make(100);
    item->anchorLines(anchor);
    EXPECT_EQ(item->range(), c.range);
    EXPECT_EQ(item->cachedSectionHeadingLine(), c.headingLine);
    EXPECT_EQ(contentHash(*item), hash);
    // Cloned while the item is anchored, yet the clone must hold lines of its own and not follow
    // the anchor later.
    const auto copy = item->clone();
    const auto left = task(u"b");
    left->setRange(c.range);
    left->anchorLines(anchor);
    // An empty reference detaches the item. It has to keep the line it read at that moment and
    // ignore the move below.
    left->anchorLines({});

    anchor->move(-4);
    EXPECT_EQ(item->range(), movedBy(c.range, -4));
    EXPECT_EQ(item->lineNumber(), c.range.start.line - 4);
    EXPECT_EQ(item->cachedSectionHeadingLine(),
              c.headingLine ? std::optional<int64_t>(*c.headingLine - 4) : std::nullopt);
    EXPECT_EQ(copy->range(), c.range);
    EXPECT_EQ(copy->cachedSectionHeadingLine(), c.headingLine);
    EXPECT_EQ(left->range(), c.range);

    item->setRange(c.range);
    item->setCachedSectionHeadingLine(c.headingLine);
    EXPECT_EQ(item->range(), c.range);
    EXPECT_EQ(item->cachedSectionHeadingLine(), c.headingLine);
    EXPECT_EQ(contentHash(*item), hash);
    // Moved on its own by an edit below its heading: the heading stays.
    item->moveLines(5, c.headingLine.value_or(0));
    EXPECT_EQ(item->range(), movedBy(c.range, 5));
    EXPECT_EQ(item->cachedSectionHeadingLine(), c.headingLine);
  }
}

}  // namespace item_node_test
}  // namespace kestrow::document

namespace kestrow::document {
namespace {

// A snapshot's language hint comes from the block around the item, so an item outside any block
// has none, even with a hint of its own.
TEST(ItemSnapshot, takesTheEnclosingBlocksHintAndNotTheItemsOwn) {
  auto item = ItemNode::make({.id = NodeID{1},
                              .type = markup::ItemType::code,
                              .content = {.rawText = u"x"},
                              .range = SourceRange::wholeLine(3)});
  item->setOwnLanguageHint(u"sql");
  // Holds the values of this moment; the block fields set on the item below go into the second
  // snapshot. It is not const because a field of it is written at the end.
  ItemSnapshot top = ItemSnapshot::of(*item);
  EXPECT_EQ(top.languageHint, std::nullopt);
  EXPECT_FALSE(top.isBlock);
  EXPECT_EQ(top.lineNumber, 3);

  // The parent block's identifier is what makes the second snapshot count as part of a block. The
  // item has no group, so the snapshot's group stays empty.
  item->setParentBlockId(NodeID{2});
  item->setParentBlockName(u"demo");
  item->setParentBlockLanguageHint(u"swift");
  const ItemSnapshot inner = ItemSnapshot::of(*item);
  EXPECT_TRUE(inner.isBlock);
  EXPECT_EQ(inner.blockName, kf::Text(u"demo"));
  // The item's own hint is still "sql" at this point, and the block's "swift" is the one taken.
  EXPECT_EQ(inner.languageHint, kf::Text(u"swift"));
  EXPECT_EQ(inner.blockGroupId, std::nullopt);

  top.cachedMediaAspectRatio = 1.5;
  EXPECT_NE(top,
            ItemSnapshot::of(*item->clone({.parentBlockLanguageHint = std::optional<kf::Text>()})));
}

}  // namespace
}  // namespace kestrow::document
