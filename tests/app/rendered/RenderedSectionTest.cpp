/*
 * Checks the values that CategoryGroup and RenderedSection keep and the signals they send when one
 * changes. Most tests run a table of cases through the same steps: make an object, connect a
 * counter, set a value, then compare both the value read back and the count. A signal is expected
 * only when what is read differs from before, so setting an equal value must stay silent. Chunks
 * come from makeChunks, so the group tests rest on its grouping of items too.
 */
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "RenderedTestItems.h"
#include "app/rendered/Chunks.h"
#include "app/rendered/RenderedSection.h"

namespace kestrow::rendered {
namespace {

using markup::ItemType;
using markup::TableFormat;
using test::makeItem;

// Gives each item a line of its own, counted up from 1, with the indents in the order given; the
// indents are what tells one numbering from another.
std::vector<ChunkValue> numberedChunks(std::vector<int64_t> indents) {
  std::vector<ItemNodePtr> items;
  int64_t line = 1;
  for (const int64_t indent : indents) {
    items.push_back(makeItem({.type = ItemType::numbered, .line = line++, .indent = indent}));
  }
  return makeChunks(items, TableFormat::kestrow);
}

TEST(CategoryGroup, keepsItsRunIndexAndSourcePositionAsGiven) {
  const std::vector<std::optional<int64_t>> values = {std::nullopt, 0, 1, 50000,
                                                      std::numeric_limits<int32_t>::max()};
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Each run index beside a different position, so that neither reads the other's half.
    const auto runIndex = values[i];
    const auto position = values[values.size() - 1 - i];
    SCOPED_TRACE(::testing::Message() << "run index " << runIndex.value_or(-1) << ", position "
                                      << position.value_or(-1));
    CategoryGroup group({.id = u"g", .runIndex = runIndex, .sourcePosition = position});
    EXPECT_EQ(group.runIndex(), runIndex);
    EXPECT_EQ(group.sourcePosition(), position);

    int runIndexNotices = 0;
    int positionNotices = 0;
    group.runIndexChanged().connect([&] { ++runIndexNotices; });
    group.sourcePositionChanged().connect([&] { ++positionNotices; });
    // Both are first set to what they already hold, to show that the counters stay at 0 before a
    // real change is tried.
    group.setRunIndex(runIndex);
    group.setSourcePosition(position);
    EXPECT_EQ(runIndexNotices, 0) << "an equal value is no change";
    EXPECT_EQ(positionNotices, 0);

    // Each value moves on to the next in the list, wrapping at the end, so the new one always
    // differs from the old. For i = 0 the run index goes from none to 0 and the position from the
    // largest 32-bit value to none.
    const auto otherRunIndex = values[(i + 1) % values.size()];
    const auto otherPosition = values[(values.size() - i) % values.size()];
    group.setRunIndex(otherRunIndex);
    group.setSourcePosition(otherPosition);
    EXPECT_EQ(group.runIndex(), otherRunIndex);
    EXPECT_EQ(group.sourcePosition(), otherPosition);
    // Exactly one notice each: setting the run index must not announce the position, nor the other
    // way round.
    EXPECT_EQ(runIndexNotices, 1);
    EXPECT_EQ(positionNotices, 1);
  }
}

TEST(CategoryGroup, keepsItsCalloutIdBesideItsSignalsWhicheverComesFirst) {
  struct Case {
    const char* name;
    std::optional<kf::Text> made;
    // Whether an observer connects before the id is set, and what it is set to.
    bool observedFirst;
    std::optional<kf::Text> set;
  };
  const Case cases[] = {
      {.name = "none, set unobserved", .made = {}, .observedFirst = false, .set = u"c"},
      {.name = "none, set observed", .made = {}, .observedFirst = true, .set = u"c"},
      {.name = "made with one, set to none unobserved",
       .made = u"c",
       .observedFirst = false,
       .set = {}},
      {.name = "made with one, set to none observed",
       .made = u"c",
       .observedFirst = true,
       .set = {}},
      {.name = "made with one, set to another", .made = u"c", .observedFirst = true, .set = u"d"},
      {.name = "made with one, set to the same", .made = u"c", .observedFirst = true, .set = u"c"},
      {.name = "none, set to none", .made = {}, .observedFirst = true, .set = {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CategoryGroup group({.id = u"g",
                         .type = ItemType::callout,
                         .chunkNodes = numberedChunks({0, 0}),
                         .calloutId = c.made});
    EXPECT_EQ(group.calloutId(), c.made);
    // The id becomes part of the key: "callout:c" with the id c, plain "callout" without one.
    EXPECT_EQ(group.categoryKey(), c.made ? u"callout:" + *c.made : kf::Text(u"callout"));
    int notices = 0;
    // Called at one of two points in each case, either before the id is set or after it, so a
    // group never has more than one of these observers and each change is counted once.
    const auto observe = [&] { group.calloutIdChanged().connect([&] { ++notices; }); };
    if (c.observedFirst) observe();
    // A fresh stamp goes in first, so that the 0 read after the assignment shows that it was
    // cleared. This holds even where the id is set to the value it already had.
    group.setDerivedFact({.stamp = CategoryGroup::nextStamp(), .bit = true});
    group.setCalloutId(c.set);
    EXPECT_EQ(group.derivedFact().stamp, 0u) << "any assignment clears the derived fact";
    EXPECT_EQ(group.calloutId(), c.set);
    // A change made before the observer connects isn't told to it later.
    EXPECT_EQ(notices, c.observedFirst && c.made != c.set ? 1 : 0);
    if (!c.observedFirst) observe();
    // The signals made after the id keep it, and the numbering is read beside it.
    EXPECT_EQ(group.numbering().indexed.size(), 2u);
    // No case sets "e" before, so this is a change in each of them and adds one notice. For the
    // group made with "c" and set to "d" the count goes from 1 to 2.
    group.setCalloutId(u"e");
    EXPECT_EQ(group.calloutId(), u"e");
    EXPECT_EQ(notices, (c.observedFirst && c.made != c.set ? 1 : 0) + (c.set != u"e" ? 1 : 0));
  }
}

TEST(CategoryGroup, readsTheIdItWasMadeWithThroughAnyChangeOfTheFieldsItIsMadeFrom) {
  struct Case {
    const char* name;
    CategoryGroup::Init init;
    kf::Text id;
  };
  // The id is the type's name, then the callout id if there is one, then the run index if there is
  // one, joined by hyphens. The run index -25 keeps its own sign, which gives "task--25". An id
  // that is given wins over the one that would be made.
  const Case cases[] = {
      {.name = "a summary group", .init = {.type = ItemType::task}, .id = u"task"},
      {.name = "a run", .init = {.type = ItemType::task, .runIndex = 0}, .id = u"task-0"},
      {.name = "a long run index",
       .init = {.type = ItemType::plainText, .runIndex = 2147483647},
       .id = u"plainText-2147483647"},
      {.name = "a negative run index",
       .init = {.type = ItemType::task, .runIndex = -25},
       .id = u"task--25"},
      {.name = "a callout without an id", .init = {.type = ItemType::callout}, .id = u"callout"},
      {.name = "a callout run",
       .init = {.type = ItemType::callout, .runIndex = 3, .calloutId = u"n\u00e4-1"},
       .id = u"callout-n\u00e4-1-3"},
      {.name = "given the id it would make",
       .init = {.id = u"task-4", .type = ItemType::task, .runIndex = 4},
       .id = u"task-4"},
      {.name = "given another id",
       .init = {.id = u"g", .type = ItemType::task, .runIndex = 4},
       .id = u"g"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Builds a new group from a copy of the case's fields each time, since the constructor
    // consumes them. Each change below therefore starts from an untouched group and none builds on
    // another.
    const auto made = [&] {
      CategoryGroup::Init init = c.init;
      return std::make_unique<CategoryGroup>(std::move(init));
    };
    const auto group = made();
    EXPECT_EQ(group->id(), c.id);
    // Starts from a text that isn't empty, to show that the id is added behind it and doesn't
    // replace it.
    kf::Text appended = u"x|";
    group->appendID(appended);
    EXPECT_EQ(appended, u"x|" + c.id);

    // Each field the id is made from, changed alone, then all of them by an update from a group
    // of other fields: the id stays the one it was made with.
    using Change = void (*)(CategoryGroup&);
    // The run index is changed in both directions: a group that has one loses it, and a group
    // without one gets 7. The group passed to the update has other fields throughout, and none of
    // them may reach the id.
    const Change changes[] = {
        [](CategoryGroup& g) { g.setType(ItemType::quotation); },
        [](CategoryGroup& g) { g.setRunIndex(g.runIndex() ? std::nullopt : std::optional(7)); },
        [](CategoryGroup& g) { g.setCalloutId(u"other"); },
        [](CategoryGroup& g) {
          g.update(CategoryGroup({.type = ItemType::heading, .runIndex = 9, .calloutId = u"z"}));
        },
    };
    for (const Change change : changes) {
      const auto changed = made();
      change(*changed);
      EXPECT_EQ(changed->id(), c.id);
    }
    // Fields set to what they were change nothing.
    const auto same = made();
    same->update(*made());
    EXPECT_EQ(same->id(), c.id);
  }
}

TEST(RenderedSection, keepsItsHeadingNodeAndSerialApart) {
  // None and the id 0 must stay distinct, and the largest id fills all 64 bits, so no bit pattern
  // of the node id is left over to stand for "none".
  const std::optional<document::NodeID> ids[] = {
      std::nullopt, document::NodeID{0}, document::NodeID{1},
      document::NodeID{std::numeric_limits<uint64_t>::max()}};
  uint64_t lastSerial = 0;
  for (const auto& id : ids) {
    // The number 12345 only labels the case without an id in failure messages.
    SCOPED_TRACE(id ? id->raw : 12345);
    const RenderedSection section({.id = u"s", .headingNodeID = id});
    EXPECT_EQ(section.headingNodeID(), id);
    // Strictly greater, so no two sections made here share a serial, and as the comparison starts
    // from 0 the first serial is at least 1.
    EXPECT_GT(section.serial(), lastSerial) << "serials keep rising beside the heading node";
    lastSerial = section.serial();
  }
}

// A shown section reads its heading's words from the heading item's content, or keeps words given
// as such; it announces a heading (and counts a change) only when the words read otherwise.
TEST(RenderedSection, announcesItsHeadingOnlyWhenItsWordsChangeWhereverTheyAreKept) {
  // Makes a new item at each call, so two calls with the same words give two separate contents
  // that read alike.
  const auto headingOf = [](const char16_t* words) {
    return HeadingText(makeItem({.type = ItemType::heading, .text = words})->sharedContent());
  };
  struct Case {
    const char* name;
    HeadingText shown;
    HeadingText next;
    std::optional<kf::Text> words;  // what the section reads after
    bool announced;
  };
  const HeadingText launch = headingOf(u"Launch");
  // What counts is the words read, not where they are kept: going from the item's content to the
  // same words given as text is silent. An empty heading is still a heading, so going from empty
  // words to none is announced.
  const Case cases[] = {
      {"none to none", std::nullopt, std::nullopt, std::nullopt, false},
      {"none to words", std::nullopt, u"Launch", u"Launch", true},
      {"the item's words to none", launch, std::nullopt, std::nullopt, true},
      {"the same content", launch, launch, u"Launch", false},
      {"another content of the same words", launch, headingOf(u"Launch"), u"Launch", false},
      {"the item's words given as words", launch, u"Launch", u"Launch", false},
      {"given words to the item's", u"Launch", launch, u"Launch", false},
      {"another item's words", launch, headingOf(u"Landing"), u"Landing", true},
      {"empty words to none", u"", std::nullopt, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderedSection section({.id = u"s", .heading = c.shown});
    int notices = 0;
    section.headingChanged().connect([&] { ++notices; });
    // The counter belongs to the class and goes on from test to test, so only its difference
    // across the call means anything.
    const uint64_t changesBefore = RenderedSection::headingChanges();
    section.setHeading(c.next);
    EXPECT_EQ(section.heading(), c.words);
    // The fallback "?" occurs in no case, so a missing heading can't be mistaken for an empty one.
    EXPECT_EQ(section.heading().value_or(u"?"), c.words.value_or(u"?"));
    EXPECT_EQ(notices, c.announced ? 1 : 0);
    EXPECT_EQ(RenderedSection::headingChanges() - changesBefore, c.announced ? 1u : 0u);

    // Shown again from a section of the same words: nothing more to tell.
    section.update(RenderedSection({.id = u"s", .heading = c.words}));
    // The update brings the words as given text, even where the section had read them from an
    // item; what is read stays the same and the count doesn't move.
    EXPECT_EQ(section.heading(), c.words);
    EXPECT_EQ(notices, c.announced ? 1 : 0);
  }
}

TEST(RenderedSection, keepsItsLineNumberAnnouncingOnlyAnother) {
  const std::optional<int64_t> lines[] = {std::nullopt, 0, 1, 49'999,
                                          std::numeric_limits<int32_t>::max()};
  for (const auto& from : lines) {
    // Runs through every pair, 25 in all. In the 5 pairs of equal values the setter must be
    // silent, and in the other 20 it must tell once, also from none to 0.
    for (const auto& to : lines) {
      SCOPED_TRACE(testing::Message() << from.value_or(-1) << " to " << to.value_or(-1));
      RenderedSection section({.id = u"s", .sectionLineNumber = from});
      EXPECT_EQ(section.sectionLineNumber(), from);
      int notices = 0;
      section.sectionLineNumberChanged().connect([&] { ++notices; });
      section.setSectionLineNumber(to);
      EXPECT_EQ(section.sectionLineNumber(), to);
      EXPECT_EQ(notices, from == to ? 0 : 1);
    }
  }
}

TEST(CategoryGroup, numberingIsRecountedWhenTheChunksChangeAndNoticesStillReachLaterObservers) {
  // The two lists differ in length and in levels, so their numberings differ and a count left over
  // from the first list would show in the second.
  const auto flat = numberedChunks({0, 0, 0});
  const auto nested = numberedChunks({0, 1, 1, 0});
  CategoryGroup group({.id = u"g", .type = ItemType::numbered});
  group.setChunkNodes(flat);
  // Read before anyone observes the group.
  EXPECT_EQ(group.numbering(), computeNumbering(flat));

  int notices = 0;
  // The observer connects only after the numbering has been read once, so the group has to notice
  // the next change although it was already asked for its count.
  group.numberingChanged().connect([&] { ++notices; });
  group.setChunkNodes(nested);
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(group.numbering(), computeNumbering(nested));
  EXPECT_NE(group.numbering(), computeNumbering(flat));

  group.setChunkNodes(nested);
  EXPECT_EQ(notices, 1) << "equal chunks are no change";
  EXPECT_EQ(group.numbering(), computeNumbering(nested));
}

// Ids of the items, in the order they are read.
std::vector<uint64_t> idsOf(const GroupNodes& nodes) {
  std::vector<uint64_t> ids;
  for (const ItemNodePtr& node : nodes) ids.push_back(node->id().raw);
  return ids;
}

TEST(CategoryGroup, readsItsItemsInOrderFromItsChunks) {
  const auto loose = [](int64_t line, kf::Text text = u"x") {
    return makeItem({.line = line, .text = std::move(text)});
  };
  // The code items carry the same group id, by which makeChunks puts neighbours into one block;
  // the loose ones have none.
  const auto code = [](int64_t line) {
    return makeItem({.type = ItemType::code, .line = line, .group = u"c"});
  };
  struct Case {
    const char* name;
    std::vector<ItemNodePtr> items;
  };
  const Case cases[] = {
      {"no items", {}},
      {"one loose item", {loose(0)}},
      {"a block between loose items", {loose(0), code(1), code(2), code(3), loose(4)}},
      {"a block alone", {code(0), code(1)}},
      // A link preview chunk after each of them holds no items.
      {"previews between items",
       {loose(0, u"https://a.example"), loose(1, u"https://b.example"), loose(2)}},
      {"a preview last", {code(0), loose(1, u"https://a.example")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint64_t> wanted;
    // The expected order is taken from the items themselves, before they are cut into chunks, so
    // blocks and previews may neither reorder, drop nor repeat one.
    for (const ItemNodePtr& item : c.items) wanted.push_back(item->id().raw);
    const CategoryGroup group(
        {.id = u"g", .chunkNodes = makeChunks(c.items, TableFormat::kestrow)});
    const GroupNodes nodes = group.nodes();
    EXPECT_EQ(idsOf(nodes), wanted);
    EXPECT_EQ(nodes.size(), c.items.size());
    EXPECT_EQ(nodes.empty(), c.items.empty());
    EXPECT_EQ(nodes.copy(), c.items);
    // The front is asked for only when there are items, as an empty range has none.
    if (!c.items.empty()) {
      EXPECT_EQ(nodes.front(), c.items.front());
    }
  }
}

TEST(CategoryGroup, announcesItsItemsOnlyWhenTheChunksHoldOtherItems) {
  const std::vector<ItemNodePtr> items = {makeItem({.line = 0, .text = u"https://a.example"}),
                                          makeItem({.line = 1})};
  const std::vector<ChunkValue> chunks = makeChunks(items, TableFormat::kestrow);
  // The first item, the preview of its link and the second item. The changes below reach into the
  // chunks by these places, so the test stops if there aren't exactly three.
  ASSERT_EQ(chunks.size(), 3u);
  std::vector<ChunkValue> previewMoved = chunks;
  // Only the preview's line number moves. The chunks are then no longer equal, but they hold the
  // same items, so the chunk signal fires and the item signal doesn't.
  previewMoved[1].lineNumber += 5;
  std::vector<ChunkValue> itemSwapped = chunks;
  // The new item has the same line as the one it replaces but is another node, and that alone
  // counts as a change of the items.
  itemSwapped[2] = ChunkValue::makeLoose(makeItem({.line = 1}));
  std::vector<ChunkValue> itemDropped(chunks.begin(), chunks.end() - 1);
  struct Case {
    const char* name;
    std::vector<ChunkValue> next;
    int chunkNotices;
    int nodeNotices;
  };
  const Case cases[] = {
      {"equal chunks", chunks, 0, 0},
      {"a preview moved", previewMoved, 1, 0},
      {"an item made anew", itemSwapped, 1, 1},
      {"an item taken out", itemDropped, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CategoryGroup group({.id = u"g", .chunkNodes = chunks});
    int chunkNotices = 0;
    int nodeNotices = 0;
    group.chunkNodesChanged().connect([&] { ++chunkNotices; });
    // Reads the group from inside the handler: the items must already be the new ones when the
    // signal arrives, since an observer will lay out what it reads there.
    group.nodesChanged().connect([&] {
      ++nodeNotices;
      EXPECT_EQ(idsOf(group.nodes()), idsOf(GroupNodes(c.next))) << "told after the change";
    });
    group.setChunkNodes(c.next);
    EXPECT_EQ(chunkNotices, c.chunkNotices);
    EXPECT_EQ(nodeNotices, c.nodeNotices);
  }
}

}  // namespace
}  // namespace kestrow::rendered
